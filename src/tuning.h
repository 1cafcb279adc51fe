// SPDX-License-Identifier: MIT
// DDS tuning words: output = word * clock / 2^32, computed in Real in three
// rounded steps, and the word's 8-digit upper-case hex text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bounded.h"
#include "digits.h"
#include "real.h"

namespace tunetab {

using TuningWord = std::int32_t;

// A word, or the code of the fatal run-time error that ends its run: 200
// for a zero clock, 205 on overflow, 207 outside the signed 32-bit range;
// 0 for a word. A negative word is a word: its caller refuses it (201).
struct WordResult {
  TuningWord word = 0;
  std::uint16_t failure = 0;

  friend constexpr bool operator==(const WordResult&, const WordResult&) = default;
};

// (f * 65536) * (65536 / c), rounded to an integer.
WordResult ComputeTuningWord(Real frequency, Real clock);

// 65536 / c, divided once for all the words of one clock. A zero clock or
// an overflowing quotient is kept, and is the failure of each word, as
// ComputeTuningWord would give it.
struct TuningWordCalculator {
  Real per_hertz{};
  std::uint16_t failure = 0;  // the failure of every word, or 0
};

TuningWordCalculator MakeTuningWordCalculator(Real clock);

namespace tuning_detail {

// A word and whether it may fail. `suspect` is set for every word that
// fails and for a few that do not (an underflowing product, a word of
// exactly -2^31); such a word is worked out again, step by step, by
// StepwiseTuningWord, which fails where the steps fail.
struct FusedWord {
  TuningWord word = 0;
  bool suspect = false;
};

// The three steps at once, for a calculator without failure, ending in the
// integer rounding of real_detail::RoundHalfUp; it and the block loops built
// on it are tested bit for bit against StepwiseTuningWord. The product P
// of the significands rounds to m = (v / 2) or (v / 4) (see
// real_detail::RoundAndPack), and the word is m / 2^s rounded half up; as
// floor(floor(v / 2^k) / 2^j) = floor(v / 2^(k + j)), the word is
// (v / 2^t + 1) / 2 with t depending on the exponents alone: the carry of m
// and the higher exponent of a large P cancel in it. With e = fe + ce - 113
// (fe, ce the exponent fields) and h = P >= 2^79, m carries the exponent
// e + h and rounds at bit 168 - (e + h): t = (1 + h) + (168 - (e + h) - 1)
// = 281 - fe - ce.
constexpr FusedWord FusedTuningWord(Real frequency, Real per_hertz) {
  const int frequency_exponent = static_cast<int>(frequency.exponent);
  const int per_hertz_exponent = static_cast<int>(per_hertz.exponent);
  const auto wide =
      static_cast<std::uint64_t>((static_cast<Uint128>(std::uint64_t{frequency.significand} << 24) *
                                  (std::uint64_t{per_hertz.significand} << 2)) >>
                                 64);
  const std::uint64_t v = wide + 1 + (wide >> 41);
  const int shift = 281 - per_hertz_exponent - frequency_exponent;
  const std::uint64_t magnitude = real_detail::RoundHalfUp(v >> (shift & 63));
  // 0 or all ones.
  const std::uint64_t negative =
      0 - static_cast<std::uint64_t>(frequency.negative ^ per_hertz.negative);
  // Not suspect: a shift of 8..63 (the product's exponent e + h within
  // 105..161: no underflow, and a word of 2^31 or more from 160 up), f *
  // 65536 in range, the word below 2^31. Smaller words (below about 2^-24)
  // and zero frequencies are suspect too.
  // fe <= 239 is shift >= 42 - ce.
  const int lowest = std::max(8, 42 - per_hertz_exponent);
  // Both checks without a branch between them.
  const bool out_of_shifts =
      static_cast<unsigned>(shift - lowest) > static_cast<unsigned>(63 - lowest);
  const bool suspect = ((magnitude >> 31) | static_cast<std::uint64_t>(out_of_shifts)) != 0;
  return {static_cast<TuningWord>((magnitude ^ negative) - negative), suspect};
}

// The word step by step, each step with its own check.
WordResult StepwiseTuningWord(Real frequency, const TuningWordCalculator& calculator);

// The first `count` words were computed; the one at `count`, if any, is
// suspect and left to StepwiseTuningWord.
struct WordsDone {
  std::size_t count = 0;
};

// ComputeTuningWords for plain x86-64 and for x86-64-v3 (BMI2, LZCNT).
WordsDone ComputeWordsPortable(Real per_hertz, std::span<const Real> frequencies,
                               std::span<TuningWord> words);
WordsDone ComputeWordsV3(Real per_hertz, std::span<const Real> frequencies,
                         std::span<TuningWord> words);
// Whether ComputeWordsV3 runs on this processor.
bool HasWordsV3();
// The same eight words at a time for AVX-512 IFMA (with x86-64-v3), which
// ComputeTuningWords takes where the processor has it; the x86-64-v3 loop
// where the build has no such loop (Windows, other compilers).
WordsDone ComputeWordsIfma(Real per_hertz, std::span<const Real> frequencies,
                           std::span<TuningWord> words);
bool HasWordsIfma();

}  // namespace tuning_detail

// The same word as ComputeTuningWord(frequency, clock) for the calculator's
// clock, with the same failures.
inline WordResult ComputeTuningWord(Real frequency, const TuningWordCalculator& calculator) {
  if (calculator.failure == 0) [[likely]] {
    const tuning_detail::FusedWord step =
        tuning_detail::FusedTuningWord(frequency, calculator.per_hertz);
    if (!step.suspect) [[likely]]
      return {step.word, 0};
  }
  return tuning_detail::StepwiseTuningWord(frequency, calculator);
}

// Where ComputeTuningWords stopped: words[0..count) are computed, and the
// word at count, if count is short of the frequencies, failed with
// `failure`; failure is 0 when every word was computed.
struct WordsResult {
  std::size_t count = 0;
  std::uint16_t failure = 0;
};

// words[i] = ComputeTuningWord(frequencies[i], calculator).word in order,
// up to the first failing word; words.size() must be at least
// frequencies.size(). Compiled for x86-64-v3 and AVX-512 IFMA as well,
// chosen at run time.
WordsResult ComputeTuningWords(const TuningWordCalculator& calculator,
                               std::span<const Real> frequencies, std::span<TuningWord> words);

// Most significant digit first, zero-padded to 8, upper case. For a word
// of 0 or more: a negative word has no text (its caller fails with 201).
using HexText = BoundedText<8>;
HexText FormatHex8(TuningWord word);

}  // namespace tunetab
