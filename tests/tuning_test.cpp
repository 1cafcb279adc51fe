// SPDX-License-Identifier: MIT
// Tuning words: known words of three clocks, the failures, and an exact
// rational evaluation of the three Real steps as oracle.
#include "tuning.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "bounded_printing.h"
#include "exact_real.h"
#include "exact_text.h"
#include "failure.h"
#include "real_testing.h"

namespace tunetab {
namespace {

using testing::ExactValue;
using testing::RoundExact;

constexpr std::int32_t kClocks[] = {180'000'000, 100'000'000, 125'000'000};

Real Hz(std::int32_t n) { return RealFromInteger(n); }

// The word of a result that must be a word.
TuningWord WordOf(const WordResult& result) {
  EXPECT_EQ(result.failure, 0) << "word " << result.word;
  return result.word;
}

TEST(TuningWord, WorkedValuesOfThreeClocks) {
  struct Row {
    std::int32_t frequency;
    const char* words[3];  // for the clocks 180, 100 and 125 MHz
  };
  const Row rows[] = {
      {10, {"000000EF", "000001AD", "00000158"}},
      {100, {"00000952", "000010C7", "00000D6C"}},
      {1000, {"00005D35", "0000A7C6", "00008638"}},
      {10000, {"0003A411", "00068DB9", "00053E2D"}},
      {100000, {"002468AD", "00418937", "00346DC6"}},
      {1000000, {"016C16C1", "028F5C29", "020C49BA"}},
      {10000000, {"0E38E38E", "1999999A", "147AE148"}},
      {455000, {"00A5A913", "012A3055", "00EE8D11"}},
      {8998500, {"0CCC40FD", "170941C8", "126DCE3A"}},
      {10700000, {"0F37C049", "1B645A1D", "15E9E1B1"}},
  };
  for (const Row& row : rows) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(FormatHex8(WordOf(ComputeTuningWord(Hz(row.frequency), Hz(kClocks[i])))),
                row.words[i])
          << "f = " << row.frequency << ", c = " << kClocks[i];
    }
  }
}

// f * 2^32 / c rounded to nearest, halves up, for f >= 0.
std::int64_t CorrectlyRounded(const mpq_class& exact_ratio) {
  const mpq_class shifted = exact_ratio + mpq_class(1, 2);
  mpz_class rounded;
  mpz_fdiv_q(rounded.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
  return rounded.get_si();
}

mpq_class ExactRatio(Real frequency, Real clock) {
  mpq_class ratio = ExactValue(frequency) / ExactValue(clock);
  mpq_mul_2exp(ratio.get_mpq_t(), ratio.get_mpq_t(), 32);
  return ratio;
}

TEST(TuningWord, RealRoundingDiffersFromCorrectRounding) {
  struct Row {
    std::int32_t clock;
    std::int32_t frequency;
    std::int64_t word;
    std::int64_t correctly_rounded;
  };
  const Row rows[] = {
      {180'000'000, 264'035, 0x006021D9, 0x006021D8},
      {180'000'000, 299'046, 0x006CE11C, 0x006CE11B},
      {100'000'000, 568'432, 0x01748711, 0x01748710},
      {125'000'000, 178'495, 0x005D9532, 0x005D9531},
      {100'000'000, 47'432'424, 0x796D503A, 0x796D503B},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "f = " << row.frequency << ", c = " << row.clock);
    EXPECT_EQ(WordOf(ComputeTuningWord(Hz(row.frequency), Hz(row.clock))), row.word);
    EXPECT_EQ(CorrectlyRounded(ExactRatio(Hz(row.frequency), Hz(row.clock))),
              row.correctly_rounded);
  }
}

TEST(TuningWord, HighestWordJustBelowHalfTheClock) {
  struct Row {
    std::int32_t clock;
    std::int32_t highest_frequency;
    const char* word;
  };
  const Row rows[] = {
      {180'000'000, 89'999'999, "7FFFFFE8"},
      {100'000'000, 49'999'999, "7FFFFFD5"},
      {125'000'000, 62'499'999, "7FFFFFDE"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FormatHex8(WordOf(ComputeTuningWord(Hz(row.highest_frequency), Hz(row.clock)))),
              row.word);
    EXPECT_EQ(ComputeTuningWord(Hz(row.clock / 2), Hz(row.clock)),
              (WordResult{0, kInvalidFloatingPointOperation}))
        << "f = c / 2 = " << row.clock / 2;
  }
}

TEST(TuningWord, Failures) {
  const Real largest{(std::uint64_t{1} << 40) - 1, 255, false};
  const Real smallest{std::uint64_t{1} << 39, 1, false};
  const Real two_to_100{std::uint64_t{1} << 39, 229, false};
  const Real two_to_minus_20{std::uint64_t{1} << 39, 109, false};
  struct Row {
    const char* what;
    Real frequency;
    Real clock;
    std::uint16_t code;
  };
  const Row rows[] = {
      {"zero clock", Hz(1000), Real{}, kDivisionByZero},
      {"zero clock and frequency", Real{}, Real{}, kDivisionByZero},
      {"65536 / c overflows", Hz(1000), smallest, kFloatingPointOverflow},
      {"f * 65536 overflows", largest, Hz(180'000'000), kFloatingPointOverflow},
      {"the product overflows", two_to_100, two_to_minus_20, kFloatingPointOverflow},
      {"far beyond c / 2", Hz(180'000'000), Hz(180'000'000), kInvalidFloatingPointOperation},
      {"below -c / 2", Hz(-90'000'001), Hz(180'000'000), kInvalidFloatingPointOperation},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ComputeTuningWord(row.frequency, row.clock), (WordResult{0, row.code})) << row.what;
  }
}

// A negative word is a word; its callers refuse it (see the word failures).
TEST(TuningWord, NegativeWordsAreWords) {
  EXPECT_EQ(ComputeTuningWord(Hz(-1), Hz(180'000'000)), (WordResult{-24, 0}));
  // -c / 2 itself still rounds into range: -2^31.
  EXPECT_EQ(ComputeTuningWord(Hz(-90'000'000), Hz(180'000'000)),
            (WordResult{std::numeric_limits<std::int32_t>::min(), 0}));
  EXPECT_EQ(ComputeTuningWord(Hz(1000), Hz(-180'000'000)), (WordResult{-0x5D35, 0}));
}

TEST(FormatHex8, EightUpperCaseDigits) {
  struct Row {
    TuningWord word;
    const char* text;
  };
  const Row rows[] = {
      {0, "00000000"},        {15, "0000000F"},         {16, "00000010"},         {255, "000000FF"},
      {0xABCDEF, "00ABCDEF"}, {0x12345678, "12345678"}, {0x7FFFFFFF, "7FFFFFFF"},
  };
  for (const Row& row : rows) EXPECT_EQ(FormatHex8(row.word), row.text) << row.word;
  EXPECT_EQ(ComputeTuningWord(Real{}, Hz(180'000'000)), (WordResult{0, 0}));
}

// The word or the fatal error code.
using WordOrError = std::variant<std::int64_t, std::uint16_t>;

// 65536 / c, f * 65536, their product, each rounded to a Real, then to an
// integer, all in exact rational arithmetic.
WordOrError ExactTuningWord(Real frequency, Real clock) {
  if (IsZero(clock)) return kDivisionByZero;
  const auto per_hertz = RoundExact(mpq_class(65536) / ExactValue(clock));
  const auto scaled = RoundExact(ExactValue(frequency) * 65536);
  if (!per_hertz || !scaled) return kFloatingPointOverflow;
  const auto product = RoundExact(ExactValue(*scaled) * ExactValue(*per_hertz));
  if (!product) return kFloatingPointOverflow;
  const mpq_class value = ExactValue(*product);
  const mpq_class shifted = abs(value) + mpq_class(1, 2);
  mpz_class magnitude;
  mpz_fdiv_q(magnitude.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
  const mpz_class limit = sgn(value) < 0 ? mpz_class(2147483648UL) : mpz_class(2147483647UL);
  if (magnitude > limit) return kInvalidFloatingPointOperation;
  return sgn(value) < 0 ? -magnitude.get_si() : magnitude.get_si();
}

WordOrError OutcomeOf(const WordResult& result) {
  if (result.failure != 0) {
    EXPECT_EQ(result.word, 0) << "a failure carries no word";
    return result.failure;
  }
  return std::int64_t{result.word};
}

WordOrError TuningWordUnderTest(Real frequency, Real clock) {
  return OutcomeOf(ComputeTuningWord(frequency, clock));
}

Real RandomSignificandReal(std::mt19937_64& random, int exponent) {
  const std::uint64_t hidden = std::uint64_t{1} << 39;
  return Real{hidden | (random() & (hidden - 1)), static_cast<std::uint8_t>(exponent), false};
}

// The Real `steps` units in the last place away from x (x positive).
Real Nudge(Real x, int steps) {
  mpq_class unit(1);
  const int power = x.exponent - 168;
  if (power >= 0) {
    mpq_mul_2exp(unit.get_mpq_t(), unit.get_mpq_t(), static_cast<unsigned>(power));
  } else {
    mpq_div_2exp(unit.get_mpq_t(), unit.get_mpq_t(), static_cast<unsigned>(-power));
  }
  return *RoundExact(ExactValue(x) + steps * unit);
}

// Clocks: the three of the tool, integers from 1 MHz up, and 40-bit Reals
// from 2^20 (about 1 MHz) to 2^44 (about 17.6 GHz).
Real RandomClock(std::mt19937_64& random) {
  switch (random() % 4) {
    case 0:
      return Hz(kClocks[random() % 3]);
    case 1:
      return Hz(static_cast<std::int32_t>(1'000'000 + random() % 1'000'000'000));
    case 2:
      return Hz(static_cast<std::int32_t>(1'000'000 + random() % 2'146'483'647));
    default:
      return RandomSignificandReal(random, 149 + static_cast<int>(random() % 24));
  }
}

// A frequency from 0 to c / 2: an integer or a 40-bit fraction.
Real RandomFrequency(std::mt19937_64& random, Real clock) {
  const mpq_class fraction(mpz_class(static_cast<unsigned long>(random() >> 24)),
                           mpz_class(1) << 41);  // 0 .. 1/2
  const mpq_class exact = fraction * ExactValue(clock);
  if (random() % 2 == 0) return *RoundExact(exact);
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), exact.get_num_mpz_t(), exact.get_den_mpz_t());
  return RoundExact(mpq_class(whole)).value();
}

struct OracleCounts {
  int pairs = 0;
  int differing_from_correct_rounding = 0;
};

// The word is the exact model's. Where it is not f * 2^32 / c correctly
// rounded, it is one off, and only because that ratio r lies within the
// error of the two roundings (each at most 2^-40 relative) of a half:
// |r - (k + 1/2)| <= r * (2^-39 + 2^-80).
void ExpectMatchesOracle(Real frequency, Real clock, OracleCounts& counts) {
  const WordOrError expected = ExactTuningWord(frequency, clock);
  ASSERT_EQ(TuningWordUnderTest(frequency, clock), expected)
      << "f = " << ExactValue(frequency).get_d() << " (" << ExactValue(frequency) << ")"
      << ", c = " << ExactValue(clock) << " (" << ExactValue(clock).get_d() << ")";
  ++counts.pairs;
  const auto* word = std::get_if<std::int64_t>(&expected);
  if (word == nullptr) return;
  const mpq_class ratio = ExactRatio(frequency, clock);
  const std::int64_t correct = CorrectlyRounded(ratio);
  if (*word == correct) return;
  ++counts.differing_from_correct_rounding;
  const std::int64_t between = std::min(*word, correct);  // the half lies above it
  const mpq_class distance = abs(ratio - (mpq_class(between) + mpq_class(1, 2)));
  const mpq_class bound = abs(ratio) * (testing::TwoTo(-39) + testing::TwoTo(-80));
  EXPECT_EQ(std::abs(*word - correct), 1)
      << "f = " << ExactValue(frequency) << ", c = " << ExactValue(clock);
  EXPECT_LE(distance, bound) << "f = " << ExactValue(frequency) << ", c = " << ExactValue(clock);
}

TEST(TuningWordOracle, RandomPairs) {
  std::mt19937_64 random(20240601);
  OracleCounts counts;
  for (int i = 0; i < 10000; ++i) {
    const Real clock = RandomClock(random);
    ExpectMatchesOracle(RandomFrequency(random, clock), clock, counts);
    if (HasFatalFailure()) return;
  }
  // Few random pairs come that close to a half (6 of these 10,000).
  EXPECT_GT(counts.differing_from_correct_rounding, 0);
}

TEST(TuningWordOracle, PairsCloseToAHalf) {
  // Exact f * 2^32 / c within 2^-8 of k + 1/2.
  std::mt19937_64 random(7);
  OracleCounts counts;
  int near_half = 0;
  const mpq_class tolerance(1, 256);

  // Fractional frequencies: the Real nearest to (k + 1/2) * c / 2^32 and a
  // few of its neighbours.
  for (int i = 0; i < 4000; ++i) {
    const Real clock = RandomClock(random);
    // Words of every size, most of them large.
    const int bits = 31 - static_cast<int>(random() % 8) * static_cast<int>(random() % 4);
    const auto k = static_cast<long>(random() % ((std::uint64_t{1} << bits) - 1));
    mpq_class target = (mpq_class(k) + mpq_class(1, 2)) * ExactValue(clock);
    mpq_div_2exp(target.get_mpq_t(), target.get_mpq_t(), 32);
    const Real nearest = *RoundExact(target);
    for (int steps = -2; steps <= 2; ++steps) {
      const Real frequency = Nudge(nearest, steps);
      const mpq_class ratio = ExactRatio(frequency, clock);
      if (abs(ratio - (mpq_class(k) + mpq_class(1, 2))) < tolerance) ++near_half;
      ExpectMatchesOracle(frequency, clock, counts);
      if (HasFatalFailure()) return;
    }
  }

  // Integer frequencies of integer clocks, kept when f * 2^32 mod c lies
  // within c / 256 of c / 2.
  for (int found = 0; found < 4000;) {
    const std::uint64_t clock =
        random() % 3 == 0 ? kClocks[random() % 3] : 1'000'000 + random() % 2'146'483'647;
    const std::uint64_t frequency = random() % (clock / 2);
    const std::uint64_t twice_remainder = 2 * ((frequency << 32) % clock);
    const std::uint64_t twice_distance =
        twice_remainder > clock ? twice_remainder - clock : clock - twice_remainder;
    if (twice_distance * 128 >= clock) continue;
    ++found;
    ++near_half;
    ExpectMatchesOracle(Hz(static_cast<std::int32_t>(frequency)),
                        Hz(static_cast<std::int32_t>(clock)), counts);
    if (HasFatalFailure()) return;
  }

  EXPECT_GT(near_half, counts.pairs / 2);
  // These are the pairs where the two roundings of the Real steps decide
  // the word; a good share of them must really differ.
  EXPECT_GT(counts.differing_from_correct_rounding, counts.pairs / 100)
      << counts.differing_from_correct_rounding << " of " << counts.pairs;
}

WordOrError CalculatedWordUnderTest(const TuningWordCalculator& calculator, Real frequency) {
  return OutcomeOf(ComputeTuningWord(frequency, calculator));
}

// The per-clock calculator against the word computed from scratch: the
// same word or the same fatal error, for every kind of clock, frequencies
// near the words' halves, and failing pairs.
TEST(TuningWordCalculator, SameWordsAndFailuresAsComputedFromScratch) {
  std::mt19937_64 random(11);
  const Real largest{(std::uint64_t{1} << 40) - 1, 255, false};
  const Real smallest{std::uint64_t{1} << 39, 1, false};
  std::vector<Real> clocks = {Real{}, smallest, largest, Hz(1), Hz(-180'000'000)};
  for (int i = 0; i < 200; ++i) clocks.push_back(RandomClock(random));
  int words = 0;
  for (const Real clock : clocks) {
    const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
    std::vector<Real> frequencies = {Real{}, largest, Hz(1), Hz(-1), Hz(-90'000'001)};
    for (int i = 0; i < 500; ++i) {
      const Real frequency = IsZero(clock) ? Hz(static_cast<std::int32_t>(random() % 1000))
                                           : RandomFrequency(random, clock);
      frequencies.push_back(frequency);
      if (!IsZero(frequency)) frequencies.push_back(Nudge(frequency, 1));
    }
    for (const Real frequency : frequencies) {
      const WordOrError expected = TuningWordUnderTest(frequency, clock);
      ASSERT_EQ(CalculatedWordUnderTest(calculator, frequency), expected)
          << "f = " << ExactValue(frequency) << ", c = " << ExactValue(clock);
      if (std::holds_alternative<std::int64_t>(expected)) ++words;
    }
  }
  EXPECT_GT(words, 100'000);
}

// Every 7th integer frequency up to half of the 180 MHz clock.
TEST(TuningWordCalculator, SweepOfTheExampleClock) {
  const Real clock = Hz(180'000'000);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
  for (std::int32_t f = 0; f < 90'000'000; f += 7) {
    ASSERT_EQ(ComputeTuningWord(Hz(f), calculator), ComputeTuningWord(Hz(f), clock)) << f;
  }
}

// A word, or the code of the fatal error that ends it.
struct WordOutcome {
  std::int64_t word = 0;
  std::uint16_t code = 0;

  friend bool operator==(const WordOutcome&, const WordOutcome&) = default;
  friend std::ostream& operator<<(std::ostream& out, const WordOutcome& o) {
    return out << "word " << o.word << ", error " << o.code;
  }
};

WordOutcome WordOutcomeOf(const WordResult& result) { return {result.word, result.failure}; }

// The steps one by one: the reference of every faster form.
WordOutcome SteppedOutcome(const TuningWordCalculator& calculator, Real frequency) {
  return WordOutcomeOf(tuning_detail::StepwiseTuningWord(frequency, calculator));
}

using WordLoop = tuning_detail::WordsDone (*)(Real, std::span<const Real>, std::span<TuningWord>);

// Runs a word loop over the frequencies as ComputeTuningWords does, each
// suspect word left to the reference: every word it computes itself must be
// the reference's word, and no word that fails may pass as computed.
// Returns the number of suspect words.
std::size_t ExpectLoopMatchesSteps(WordLoop loop, const TuningWordCalculator& calculator,
                                   std::span<const Real> frequencies,
                                   std::span<const WordOutcome> expected) {
  std::vector<TuningWord> words(frequencies.size());
  std::size_t suspect = 0;
  for (std::size_t done = 0; done < frequencies.size(); ++done) {
    const std::size_t count =
        loop(calculator.per_hertz, frequencies.subspan(done), std::span(words).subspan(done)).count;
    for (std::size_t i = done; i < done + count; ++i) {
      // Compared plainly, as the sweeps hold hundreds of millions of words.
      if (WordOutcome{words[i], 0} == expected[i]) continue;
      ADD_FAILURE() << "word " << words[i] << ", expected " << expected[i]
                    << ", f = " << ExactValue(frequencies[i])
                    << ", 65536 / c = " << ExactValue(calculator.per_hertz);
      return suspect;
    }
    done += count;
    if (done < frequencies.size()) ++suspect;
  }
  return suspect;
}

struct WordForm {
  const char* name;
  WordLoop loop;
};

// The word loops this processor runs; the x86-64-v3 one only where it has
// BMI2 and LZCNT, the AVX-512 IFMA one only where it has that too (and the
// build has it), and the test says when one is left out.
std::vector<WordForm> WordForms() {
  std::vector<WordForm> forms = {{"portable", &tuning_detail::ComputeWordsPortable}};
  if (tuning_detail::HasWordsV3()) {
    forms.push_back({"x86-64-v3", &tuning_detail::ComputeWordsV3});
  } else {
    std::cerr << "note: this processor lacks x86-64-v3; only the portable word loop is tested\n";
  }
  if (tuning_detail::HasWordsIfma()) {
    forms.push_back({"avx512ifma", &tuning_detail::ComputeWordsIfma});
  } else {
    std::cerr
        << "note: this processor or build lacks the AVX-512 IFMA word loop; it is not tested\n";
  }
  return forms;
}

// Every form of the word against the steps one by one: the word loops,
// ComputeTuningWords (whole blocks, stopping at the first failure) and the
// inline ComputeTuningWord. Returns the number of suspect words.
std::size_t ExpectFormsMatchSteps(const TuningWordCalculator& calculator,
                                  std::span<const Real> frequencies) {
  std::vector<WordOutcome> expected;
  expected.reserve(frequencies.size());
  std::size_t first_failure = frequencies.size();
  for (const Real f : frequencies) {
    expected.push_back(SteppedOutcome(calculator, f));
    if (expected.back().code != 0 && first_failure == frequencies.size()) {
      first_failure = expected.size() - 1;
    }
  }
  std::size_t suspect = 0;
  // The loops are for calculators without failure.
  for (const WordForm& form : calculator.failure == 0 ? WordForms() : std::vector<WordForm>{}) {
    SCOPED_TRACE(form.name);
    suspect = ExpectLoopMatchesSteps(form.loop, calculator, frequencies, expected);
    if (::testing::Test::HasFailure()) return suspect;
  }
  std::vector<TuningWord> words(frequencies.size(), -1);
  const WordsResult block = ComputeTuningWords(calculator, frequencies, words);
  EXPECT_EQ(block.count, first_failure);
  EXPECT_EQ(block.failure,
            first_failure < frequencies.size() ? expected[first_failure].code : std::uint16_t{0});
  for (std::size_t i = 0; i < first_failure; ++i) {
    if (WordOutcome{words[i], 0} == expected[i]) continue;
    ADD_FAILURE() << "ComputeTuningWords: word " << words[i] << ", expected " << expected[i]
                  << ", f = " << ExactValue(frequencies[i]);
    return suspect;
  }
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const WordOutcome outcome = WordOutcomeOf(ComputeTuningWord(frequencies[i], calculator));
    if (outcome == expected[i]) continue;
    ADD_FAILURE() << "ComputeTuningWord: " << outcome << ", expected " << expected[i]
                  << ", f = " << ExactValue(frequencies[i]);
    return suspect;
  }
  return suspect;
}

// The sweep of every integer frequency from 0 to a little past half of the
// clock, where the words reach 2^31 and fail with 207; in the sanitizer
// build every 101st frequency and the last ones.
class TuningWordSweep : public ::testing::TestWithParam<Real> {};

TEST_P(TuningWordSweep, EveryFormGivesTheStepsWordsAndFailures) {
  const Real clock = GetParam();
  const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
  mpz_class half;
  const mpq_class exact_half = ExactValue(clock) / 2;
  mpz_fdiv_q(half.get_mpz_t(), exact_half.get_num_mpz_t(), exact_half.get_den_mpz_t());
  const std::int64_t end = half.get_si() + 1024;
#ifdef NDEBUG
  constexpr std::int64_t kStride = 1;
#else
  constexpr std::int64_t kStride = 101;
#endif
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<Real> frequencies;
  std::size_t words = 0;
  std::size_t suspect = 0;
  for (std::int64_t f = 0; f < end;) {
    frequencies.clear();
    for (; f < end && frequencies.size() < kBlock; f += f + 4096 < end ? kStride : 1) {
      frequencies.push_back(Hz(static_cast<std::int32_t>(f)));
    }
    suspect += ExpectFormsMatchSteps(calculator, frequencies);
    if (HasFailure()) return;
    words += frequencies.size();
  }
  // The words past half the clock and a few near it are suspect, no more:
  // the loops compute the sweep themselves.
  EXPECT_LE(suspect, 1024 + 2 + words / 100000) << words << " words";
  EXPECT_GE(suspect, 1000U);
}

// The three example clocks and 40 random ones from 1 to 200 MHz, integers
// and 40-bit fractions.
std::vector<Real> SweepClocks() {
  std::vector<Real> clocks;
  for (const std::int32_t c : kClocks) clocks.push_back(Hz(c));
  std::mt19937_64 random(20261225);
  while (clocks.size() < 43) {
    if (clocks.size() % 2 == 0) {
      clocks.push_back(Hz(static_cast<std::int32_t>(1'000'000 + random() % 199'000'000)));
      continue;
    }
    const Real clock = RandomSignificandReal(random, 148 + static_cast<int>(random() % 8));
    if (ExactValue(clock) >= 1'000'000 && ExactValue(clock) <= 200'000'000) clocks.push_back(clock);
  }
  return clocks;
}

// "180MHz", "12345678Hz", or the exact value to the micro-hertz with "p" for
// its point and the clock's index: "123456789p123456Hz_7".
std::string ClockName(const ::testing::TestParamInfo<Real>& info) {
  std::string text(ExactHertzText(info.param).View());
  const std::string::size_type point = text.find('.');
  if (text.compare(point, std::string::npos, ".000000") == 0) {
    text.erase(point);
    if (text.size() > 6 && text.compare(text.size() - 6, 6, "000000") == 0) {
      return text.substr(0, text.size() - 6) + "MHz";
    }
    return text + "Hz";
  }
  text[point] = 'p';
  return text + "Hz_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Clocks, TuningWordSweep, ::testing::ValuesIn(SweepClocks()), ClockName);

// Random Reals of every exponent and sign, zero, and the edges of the
// suspect range, against 65536 / c of every exponent: the loops flag every
// failure and compute every other word as the steps do.
TEST(TuningWordLoops, RandomOperandsOfEveryExponent) {
  std::mt19937_64 random(5);
  const auto random_real = [&](int low, int high) {
    Real x = RandomSignificandReal(random, low + static_cast<int>(random() % (high - low + 1)));
    x.negative = random() % 2;
    if (random() % 8 == 0) x.significand = (std::uint64_t{1} << 40) - 1 - random() % 4;
    if (random() % 8 == 0) x.significand = (std::uint64_t{1} << 39) + random() % 4;
    return x;
  };
  std::size_t suspect = 0;
  std::size_t words = 0;
  for (int round = 0; round < 400; ++round) {
    const Real per_hertz = random() % 4 == 0 ? random_real(1, 255) : random_real(100, 130);
    const TuningWordCalculator calculator{per_hertz, 0};
    std::vector<Real> frequencies;
    for (int i = 0; i < 2000; ++i) {
      // Mostly the exponents around the edges of the words' range.
      const int sum_low = 100 - static_cast<int>(per_hertz.exponent);
      const int sum_high = 290 - static_cast<int>(per_hertz.exponent);
      frequencies.push_back(random() % 16 == 0  ? Real{}
                            : random() % 4 == 0 ? random_real(1, 255)
                                                : random_real(std::clamp(sum_low, 1, 255),
                                                              std::clamp(sum_high, 1, 255)));
    }
    suspect += ExpectFormsMatchSteps(calculator, frequencies);
    if (HasFailure()) return;
    words += frequencies.size();
  }
  // Both kinds are there in numbers.
  EXPECT_GT(suspect, words / 10);
  EXPECT_LT(suspect, words * 9 / 10);
}

// A failing calculator: every word fails with its error, in every form.
TEST(TuningWordLoops, FailingCalculator) {
  const Real frequencies[] = {Real{}, Hz(1), Hz(1000)};
  for (const Real clock : {Real{}, Real{std::uint64_t{1} << 39, 1, false}}) {
    const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
    ASSERT_NE(calculator.failure, 0);
    ExpectFormsMatchSteps(calculator, frequencies);
  }
}

}  // namespace
}  // namespace tunetab
