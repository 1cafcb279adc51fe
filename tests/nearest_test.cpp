// SPDX-License-Identifier: MIT
// Correctly rounded words against GMP rationals, on random operands and on
// quotients at and next to halves; the failures of the word.
#include "nearest.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "decimal.h"
#include "failure.h"
#include "real_testing.h"
#include "report_oracle.h"

namespace tunetab::testing {
namespace {

// round(f * 2^32 / c), or nothing when its magnitude reaches 2^32.
std::optional<std::int64_t> OracleRatio(Real f, Real c) {
  const mpz_class rounded = OracleRound(ExactValue(f) * TwoTo(32) / ExactValue(c));
  if (abs(rounded) >= mpz_class(1) << 32) return std::nullopt;
  return rounded.get_si();
}

TEST(RoundedRatio, IsTheExactQuotientRoundedOnRandomAndHalfwayOperands) {
  RealGenerator random(OracleSeed("RoundedRatio"));
  const long count = OracleCount() / 8;
  long halves = 0;
  for (long i = 0; i < count; ++i) {
    const Real c = random.Any();
    Real f;
    switch (random.Uniform(0, 3)) {
      case 0:  // any Real at all
        f = random.Any();
        break;
      case 1: {  // a quotient near the top of the word range and beyond, or below 1
        const int e =
            static_cast<int>(c.exponent) +
            static_cast<int>(random.Chance(50) ? random.Uniform(-3, 2) : random.Uniform(-36, -31));
        f = e < 1 || e > 255 ? Real{} : MakeReal(random.Significand(), e, random.Chance(50));
        break;
      }
      default: {  // the Real nearest to (k + 1/2) c / 2^32, and its neighbours
        const mpq_class half =
            mpq_class(random.Uniform(-(1LL << 32), (1LL << 32))) + mpq_class(1, 2);
        const std::optional<Real> near = RoundExact(half * ExactValue(c) / TwoTo(32));
        if (!near) continue;
        f = *near;
        if (random.Chance(50) && !IsZero(f)) f.significand = f.significand ^ 1U;
        const mpq_class quotient = ExactValue(f) * TwoTo(32) / ExactValue(c);
        halves += quotient.get_den() == 2;
        break;
      }
    }
    ASSERT_EQ(RoundedRatio(f, c), OracleRatio(f, c)) << RealText(f) << " / " << RealText(c);
  }
  EXPECT_GT(halves, count / 100) << "exact halves were not reached";
  EXPECT_EQ(RoundedRatio(RealFromInteger(1), Real{}), std::nullopt);
  EXPECT_EQ(RoundedRatio(Real{}, RealFromInteger(1)), 0);
}

TEST(NearestTuningWord, IsCorrectlyRoundedWhereTheSixByteWordIsOneOff) {
  struct Case {
    std::int32_t clock;
    std::int32_t frequency;
    TuningWord legacy;
    TuningWord nearest;
  };
  for (const Case& c : {Case{180'000'000, 264'035, 0x006021D9, 0x006021D8},
                        Case{180'000'000, 299'046, 0x006CE11C, 0x006CE11B},
                        Case{100'000'000, 568'432, 0x01748711, 0x01748710},
                        Case{125'000'000, 178'495, 0x005D9532, 0x005D9531},
                        Case{100'000'000, 47'432'424, 0x796D503A, 0x796D503B},
                        Case{180'000'000, 89'999'999, 0x7FFFFFE8, 0x7FFFFFE8}}) {
    const Real clock = RealFromInteger(c.clock);
    const Real f = RealFromInteger(c.frequency);
    EXPECT_EQ(ComputeTuningWord(f, clock), (WordResult{c.legacy, 0})) << c.frequency;
    EXPECT_EQ(NearestTuningWord(f, clock), (WordResult{c.nearest, 0})) << c.frequency;
  }
}

// The fatal error code of a word in a table: the arithmetic's, 201 for a
// negative word (which has no hex text), or 0.
std::uint16_t TableFailureOf(const WordResult& result) {
  if (result.failure != 0) {
    EXPECT_EQ(result.word, 0) << "a failure carries no word";
    return result.failure;
  }
  return result.word < 0 ? std::uint16_t{kRangeCheck} : std::uint16_t{0};
}

TEST(NearestTuningWord, FailsWithTheCodesOfTheSixByteWords) {
  const Real c180 = RealFromInteger(180'000'000);
  struct Case {
    const char* name;
    Real frequency;
    Real clock;
    std::uint16_t code;
  };
  for (const Case& c : {
           Case{"ZeroClock", RealFromInteger(10), Real{}, kDivisionByZero},
           Case{"ZeroClockZeroFrequency", Real{}, Real{}, kDivisionByZero},
           Case{"HalfTheClock", RealFromInteger(90'000'000), c180, kInvalidFloatingPointOperation},
           Case{"JustBelowHalfTheClock", RealFromInteger(89'999'999), c180, 0},
           Case{"FarBeyondTheClock", PowerOfTwo(100), c180, kInvalidFloatingPointOperation},
           Case{"MinusHalfTheClock", RealFromInteger(-90'000'001), c180,
                kInvalidFloatingPointOperation},
           Case{"NegativeWord", RealFromInteger(-1), c180, kRangeCheck},
           Case{"NegativeClock", RealFromInteger(10), Negate(c180), kRangeCheck},
           Case{"FrequencyTimes65536Overflows", PowerOfTwo(112), c180, kFloatingPointOverflow},
           Case{"TinyClock", Real{}, PowerOfTwo(-120), kFloatingPointOverflow},
       }) {
    const std::uint16_t code = TableFailureOf(NearestTuningWord(c.frequency, c.clock));
    EXPECT_EQ(code, c.code) << c.name;
    // The same code as the six-byte word.
    EXPECT_EQ(code, TableFailureOf(ComputeTuningWord(c.frequency, c.clock))) << c.name;
  }
}

}  // namespace
}  // namespace tunetab::testing
