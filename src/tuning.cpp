// SPDX-License-Identifier: MIT
#include "tuning.h"

namespace tunetab {
namespace {

constexpr Real k65536 = RealFromInteger(65536);

char HexDigit(std::int32_t value) {
  if (value < 0 || value > 15) RaiseFatalError(kRangeCheck);
  return kHexDigits[static_cast<std::size_t>(value)];
}

}  // namespace

TuningWordCalculator MakeTuningWordCalculator(Real clock) {
  if (IsZero(clock)) return {Real{}, kDivisionByZero};
  const real_detail::Rounded per_hertz =
      real_detail::DivideNonZero(k65536, clock, real_detail::ReciprocalOf(clock));
  if (per_hertz.overflow) return {Real{}, kFloatingPointOverflow};
  return {per_hertz.value, 0};
}

// The steps one by one, each with its check. The lines of the raises are
// the failure locations of the report (10 above, then 30, 35 and 38):
// moving them moves what a failing run reports.
namespace tuning_detail {
TuningWord SteppedTuningWord(const TuningWordCalculator& calculator, Real frequency) {
  if (calculator.failure != 0) [[unlikely]]
    RaiseFatalError(calculator.failure);
  // f * 65536 is exact: the same significand, the exponent 16 higher.
  Real scaled = frequency;
  if (!IsZero(frequency)) {
    if (frequency.exponent >= 256 - 16) [[unlikely]]
      RaiseFatalError(kFloatingPointOverflow);
    scaled.exponent = frequency.exponent + 16;
  }
  return RoundToInteger(RealMultiplyInRange(scaled, calculator.per_hertz));
}
}  // namespace tuning_detail

TuningWord ComputeTuningWord(Real frequency, Real clock) {
  return ComputeTuningWord(MakeTuningWordCalculator(clock), frequency);
}

namespace tuning_detail {
namespace {

// The word loop of both builds. The words go by groups of 32 with no
// branch in between; a group with a suspect word is done again up to it.
[[gnu::always_inline]] inline WordsDone ComputeWords(Real per_hertz,
                                                     std::span<const Real> frequencies,
                                                     std::span<TuningWord> words) {
  constexpr std::size_t kGroup = 32;
  std::size_t i = 0;
  for (; i + kGroup <= frequencies.size(); i += kGroup) {
    bool suspect = false;
    for (std::size_t j = i; j < i + kGroup; ++j) {
      const WordStep step = StepTuningWord(per_hertz, frequencies[j]);
      suspect |= step.suspect;
      words[j] = step.word;
    }
    if (suspect) [[unlikely]]
      break;
  }
  for (; i < frequencies.size(); ++i) {
    const WordStep step = StepTuningWord(per_hertz, frequencies[i]);
    if (step.suspect) [[unlikely]]
      return {i};
    words[i] = step.word;
  }
  return {frequencies.size()};
}

}  // namespace

WordsDone ComputeWordsPortable(Real per_hertz, std::span<const Real> frequencies,
                               std::span<TuningWord> words) {
  return ComputeWords(per_hertz, frequencies, words);
}

// GCC tells x86-64-v3 by name; other compilers get the portable loop twice.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target("arch=x86-64-v3")]] WordsDone ComputeWordsV3(Real per_hertz,
                                                           std::span<const Real> frequencies,
                                                           std::span<TuningWord> words) {
  return ComputeWords(per_hertz, frequencies, words);
}

bool HasWordsV3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("x86-64-v3") != 0;
}
#else
WordsDone ComputeWordsV3(Real per_hertz, std::span<const Real> frequencies,
                         std::span<TuningWord> words) {
  return ComputeWords(per_hertz, frequencies, words);
}

bool HasWordsV3() { return false; }
#endif

}  // namespace tuning_detail

void ComputeTuningWords(const TuningWordCalculator& calculator, std::span<const Real> frequencies,
                        std::span<TuningWord> words) {
  static const bool v3 = tuning_detail::HasWordsV3();
  std::size_t done = 0;
  while (done < frequencies.size()) {
    if (calculator.failure == 0) {
      const std::span<const Real> rest = frequencies.subspan(done);
      const std::span<TuningWord> out = words.subspan(done);
      done += v3 ? tuning_detail::ComputeWordsV3(calculator.per_hertz, rest, out).count
                 : tuning_detail::ComputeWordsPortable(calculator.per_hertz, rest, out).count;
      if (done == frequencies.size()) break;
    }
    // A suspect word: the steps raise its error, or it was a word after all.
    words[done] = tuning_detail::SteppedTuningWord(calculator, frequencies[done]);
    ++done;
  }
}

std::string FormatHex8(TuningWord word) {
  std::string text;
  // Digits from the least significant up, with division truncating toward
  // zero; a negative word yields a digit out of 0..15.
  do {
    text.insert(text.begin(), HexDigit(word % 16));
    word /= 16;
  } while (word >= 16);
  text.insert(text.begin(), HexDigit(word));
  if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
  return text;
}

}  // namespace tunetab
