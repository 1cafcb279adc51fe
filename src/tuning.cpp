// SPDX-License-Identifier: MIT
#include "tuning.h"

#include <array>
#include <bit>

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

// The word loop reads the exponent and sign of each frequency, bits 40..48
// of its word, through two tables instead of testing them. kWordExponents
// (one half for each sign of 65536 / c) gives for each of the 512 values
// the index into kWordShifts, the sign of the word as a mask and what to
// add to the product's numerator v: 1 for an exponent of 1..239 (f * 65536
// in range), else 2^62, with an index whose shift is 0, so that the word is
// 2^31 or more and suspect whatever the product (a zero frequency has
// v = 0). kWordShifts[fe + ce] is the shift t = 281 - fe - ce where it is
// 8..63, else 0, which leaves v of 2^40 or more whole: suspect too.
struct WordExponent {
  std::uint64_t addend = 0;
  std::uint32_t index = 0;
  std::uint32_t negative = 0;  // 0 or all ones
};

constexpr std::uint32_t kNoShift = 512;

constexpr std::array<WordExponent, 1024> kWordExponents = [] {
  std::array<WordExponent, 1024> table{};
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const std::uint32_t exponent = i & 255;
    const std::uint32_t negative = ((i >> 8) ^ (i >> 9)) & 1;
    const bool plain = exponent >= 1 && exponent <= 239;
    table[i] = {plain ? 1 : std::uint64_t{1} << 62, plain ? exponent : kNoShift, 0 - negative};
  }
  return table;
}();

constexpr std::array<std::uint8_t, kNoShift + 256> kWordShifts = [] {
  std::array<std::uint8_t, kNoShift + 256> table{};
  for (std::uint32_t sum = 0; sum < kNoShift; ++sum) {
    const int shift = 281 - static_cast<int>(sum);
    table[sum] = static_cast<std::uint8_t>(shift >= 8 && shift <= 63 ? shift : 0);
  }
  return table;
}();

// The word loop of both builds. The words go by groups of 32 with no
// branch in between: every word's rounded magnitude doubled plus one, r,
// is or-ed together and the group is suspect when r reached 2^32 (a word
// of 2^31 or more, a suspect exponent). A group with a suspect word is done
// again, word by word, up to it.
[[gnu::always_inline]] inline WordsDone ComputeWords(Real per_hertz,
                                                     std::span<const Real> frequencies,
                                                     std::span<TuningWord> words) {
  // A zero 65536 / c (no clock gives one) leaves v below 2^40: every word
  // to the steps.
  if (per_hertz.exponent == 0) [[unlikely]]
    return {0};
  const std::uint64_t multiplier = std::uint64_t{per_hertz.significand} << 2;
  const WordExponent* const exponents = kWordExponents.data() + (per_hertz.negative ? 512 : 0);
  const std::uint8_t* const shifts = kWordShifts.data() + per_hertz.exponent;
  const auto step = [&](Real frequency, std::uint64_t& flags) {
    const auto x = std::bit_cast<std::uint64_t>(frequency);
    const WordExponent& entry = exponents[(x >> 40) & 511];
    // x << 24 is the significand times 2^24: the other fields shift out.
    const auto wide =
        static_cast<std::uint64_t>((static_cast<Uint128>(x << 24) * multiplier) >> 64);
    const std::uint64_t v = wide + (wide >> 41) + entry.addend;
    const std::uint64_t r = (v >> shifts[entry.index]) + 1;
    flags |= r;
    const auto magnitude = static_cast<std::uint32_t>(r >> 1);
    return static_cast<TuningWord>((magnitude ^ entry.negative) - entry.negative);
  };
  constexpr std::size_t kGroup = 32;
  std::size_t i = 0;
  for (; i + kGroup <= frequencies.size(); i += kGroup) {
    std::uint64_t flags = 0;
    for (std::size_t j = i; j < i + kGroup; ++j) words[j] = step(frequencies[j], flags);
    if ((flags >> 32) != 0) [[unlikely]]
      break;
  }
  for (; i < frequencies.size(); ++i) {
    std::uint64_t flags = 0;
    const TuningWord word = step(frequencies[i], flags);
    if ((flags >> 32) != 0) [[unlikely]]
      return {i};
    words[i] = word;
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

std::string FormatHex8(TuningWord word) {
  std::string text(8, '0');
  auto bits = static_cast<std::uint32_t>(word);
  for (std::size_t i = 8; i-- > 0; bits >>= 4) text[i] = kHexDigits[bits & 15];
  return text;
}

}  // namespace tunetab
