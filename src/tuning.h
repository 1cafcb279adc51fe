// SPDX-License-Identifier: MIT
// DDS tuning words: output = word * clock / 2^32, computed in Real in three
// rounded steps, and the word's 8-digit upper-case hex text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "real.h"

namespace tunetab {

using TuningWord = std::int32_t;

inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

// (f * 65536) * (65536 / c), rounded to an integer: fatal run-time error
// 200 for c = 0, 205 on overflow, 207 outside the signed 32-bit range.
TuningWord ComputeTuningWord(Real frequency, Real clock);

// 65536 / c, divided once for all the words of one clock. A zero clock or
// an overflowing quotient is kept, and raised by each word as
// ComputeTuningWord would raise it.
struct TuningWordCalculator {
  Real per_hertz{};
  std::uint16_t failure = 0;  // the fatal error code of every word, or 0
};

TuningWordCalculator MakeTuningWordCalculator(Real clock);

// The same word as ComputeTuningWord(frequency, clock) for the calculator's
// clock, with the same fatal errors.
TuningWord ComputeTuningWord(const TuningWordCalculator& calculator, Real frequency);

// Most significant digit first, zero-padded to 8; a negative word is fatal
// run-time error 201.
std::string FormatHex8(TuningWord word);

}  // namespace tunetab
