// SPDX-License-Identifier: MIT
// DDS tuning words: output = word * clock / 2^32, computed in Real in three
// rounded steps, and the word's 8-digit upper-case hex text.
#pragma once

#include <algorithm>
#include <bit>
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

// ComputeTuningWord(calculator, RealFromInteger(hertz)), the same word and
// the same fatal errors, for a sweep over integer frequencies: worked out on
// the integers for a positive frequency and per-hertz step whose word is in
// range, the rest by the Real steps.
inline TuningWord ComputeTuningWordOfInteger(TuningWordCalculator calculator, std::int32_t hertz) {
  const Real step = calculator.per_hertz;
  if (calculator.failure == 0 && hertz > 0 && !IsZero(step) && step.negative == 0) [[likely]] {
    // hertz * 65536 as a Real: the significand hertz * 2^k, the exponent
    // 168 - k + 16. Then the product's rounding, as in the multiply.
    const auto magnitude = static_cast<std::uint64_t>(hertz);
    const int k = std::countl_zero(magnitude) - 24;
    const auto wide = static_cast<std::uint64_t>(
        (static_cast<real_detail::Uint128>(magnitude << (k + 24)) * (step.significand << 2)) >> 64);
    const std::uint64_t high = wide >> 41;
    const std::uint64_t v = wide + 1 + high;
    const int exponent =
        184 - k + static_cast<int>(step.exponent) - 129 + static_cast<int>(v >> 41);
    // An exponent of 1..160 rounds to an integer without a fatal error.
    if (static_cast<unsigned>(exponent - 1) < 160) [[likely]] {
      const std::uint64_t significand =
          ((v >> (1 + high)) | real_detail::kHidden) & (real_detail::kCarry - 1);
      // Halves away from zero: (floor(2x) + 1) / 2.
      const int half_shift = std::min(167 - exponent, 63);
      const std::uint64_t word = ((significand >> half_shift) + 1) >> 1;
      if (word < (std::uint64_t{1} << 31)) [[likely]]
        return static_cast<TuningWord>(word);
    }
  }
  return ComputeTuningWord(calculator, RealFromInteger(hertz));
}

// Most significant digit first, zero-padded to 8; a negative word is fatal
// run-time error 201.
std::string FormatHex8(TuningWord word);

}  // namespace tunetab
