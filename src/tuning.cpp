// SPDX-License-Identifier: MIT
#include "tuning.h"

#include "failure.h"

namespace tunetab {
namespace {

constexpr Real k65536 = RealFromInteger(65536);

}  // namespace

TuningWordCalculator MakeTuningWordCalculator(Real clock) {
  if (IsZero(clock)) return {Real{}, kDivisionByZero};
  const real_detail::Rounded per_hertz =
      real_detail::DivideNonZero(k65536, clock, real_detail::ReciprocalOf(clock));
  if (per_hertz.overflow) return {Real{}, kFloatingPointOverflow};
  return {per_hertz.value, 0};
}

namespace tuning_detail {
// The steps one by one, each with its check.
WordResult SteppedTuningWord(const TuningWordCalculator& calculator, Real frequency) {
  if (calculator.failure != 0) [[unlikely]]
    return {0, calculator.failure};
  // f * 65536 is exact: the same significand, the exponent 16 higher.
  Real scaled = frequency;
  if (!IsZero(frequency)) {
    if (frequency.exponent >= 256 - 16) [[unlikely]]
      return {0, kFloatingPointOverflow};
    scaled.exponent = frequency.exponent + 16;
  }
  const real_detail::Rounded product = real_detail::Multiply(scaled, calculator.per_hertz);
  if (product.overflow) [[unlikely]]
    return {0, kFloatingPointOverflow};
  const std::optional<std::int32_t> word = RoundToInteger(product.value);
  if (!word) [[unlikely]]
    return {0, kInvalidFloatingPointOperation};
  return {*word, 0};
}
}  // namespace tuning_detail

// The inline form's steps with one branch: through two, GCC joins the word
// and the stepped result in one return and packs the record field by field.
WordResult ComputeTuningWord(Real frequency, Real clock) {
  const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
  const tuning_detail::WordStep step =
      tuning_detail::StepTuningWord(calculator.per_hertz, frequency);
  if ((calculator.failure | static_cast<unsigned>(step.suspect)) == 0) [[likely]]
    return {step.word, 0};
  return tuning_detail::SteppedTuningWord(calculator, frequency);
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

WordsResult ComputeTuningWords(const TuningWordCalculator& calculator,
                               std::span<const Real> frequencies, std::span<TuningWord> words) {
  // A test of a flag the C run-time set at start-up: no cache needed.
  const bool v3 = tuning_detail::HasWordsV3();
  std::size_t done = 0;
  while (done < frequencies.size()) {
    if (calculator.failure == 0) {
      const std::span<const Real> rest = frequencies.subspan(done);
      const std::span<TuningWord> out = words.subspan(done);
      done += v3 ? tuning_detail::ComputeWordsV3(calculator.per_hertz, rest, out).count
                 : tuning_detail::ComputeWordsPortable(calculator.per_hertz, rest, out).count;
      if (done == frequencies.size()) break;
    }
    // A suspect word: it fails in the steps, or it was a word after all.
    const WordResult result = tuning_detail::SteppedTuningWord(calculator, frequencies[done]);
    if (result.failure != 0) return {done, result.failure};
    words[done] = result.word;
    ++done;
  }
  return {done, 0};
}

HexText FormatHex8(TuningWord word) {
  std::array<char, 8> digits{};
  auto bits = static_cast<std::uint32_t>(word);
  for (std::size_t i = 8; i-- > 0; bits >>= 4) digits[i] = kHexDigits[bits & 15];
  return {std::string_view(digits.data(), digits.size())};
}

}  // namespace tunetab
