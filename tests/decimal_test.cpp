// SPDX-License-Identifier: MIT
// Decimal number reading: TimesTen, the powers of ten and the scaling
// against exact arithmetic; the ParseReal and ReadReal examples as tables;
// the precision rule (at most 12 significant digits, net exponent in
// -17..17: the nearest Real) on random and on adversarial texts; and a
// model of the whole reader, digit by digit in exact arithmetic, on random
// texts of any length.
//
// The oracle tests print their seed; TUNETAB_ORACLE_SEED draws others.
#include "decimal.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue.h"
#include "exact_real.h"
#include "failure.h"
#include "real.h"
#include "real_testing.h"
#include "scripted_lines.h"

namespace tunetab {
namespace {

// The reader's steps as results: ten times x, and x scaled by 10^n (empty
// on an overflow or an n outside -38..38).
RealResult TimesTen(Real x) { return real_detail::ToResult(decimal_detail::TimesTen(x)); }
RealResult ScaleByPowerOfTen(Real x, int n) {
  return real_detail::ToResult(decimal_detail::Scale(x, n));
}

using testing::ExactValue;
using testing::FastOracle;
using testing::kTwo39;
using testing::kTwo40;
using testing::MakeReal;
using testing::RealGenerator;
using testing::RealOf;
using testing::RoundExact;
using testing::TwoTo;
using testing::U128;

mpq_class TenTo(int n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n < 0 ? -n : n));
  return n >= 0 ? mpq_class(p) : mpq_class(mpz_class(1), p);
}

// Exact reference of the defined compositions, built on RoundExact only.
std::optional<Real> RefTimesTen(const Real& x) { return RoundExact(10 * ExactValue(x)); }

Real ComposePowerOfTen(int n) {
  std::optional<Real> p = RoundExact(TenTo(4 * (n / 4)));
  for (int k = 0; k < n % 4; ++k) p = RefTimesTen(*p);
  return *p;
}

// The nearest Real to 10^(4 (n div 4)), then (n mod 4) exact ten-times, each
// rounded.
Real RefPowerOfTen(int n) {
  static const std::vector<Real> table = [] {
    std::vector<Real> powers;
    for (int k = 0; k <= 38; ++k) powers.push_back(ComposePowerOfTen(k));
    return powers;
  }();
  return table.at(static_cast<std::size_t>(n));
}

// ScaleByPowerOfTen by the reference; empty on overflow or a bad n.
std::optional<Real> RefScale(const Real& x, int n) {
  if (n < -38 || n > 38) return std::nullopt;
  const mpq_class p = ExactValue(RefPowerOfTen(n < 0 ? -n : n));
  return RoundExact(n >= 0 ? mpq_class(ExactValue(x) * p) : mpq_class(ExactValue(x) / p));
}

// ---------------------------------------------------------------------------
// A model of the decimal reader in exact arithmetic: the digits accumulated
// one by one (ten times, then the digit added, each rounded to nearest), then
// the scaling of step 6 by the reference powers of ten. Empty on overflow.
// It rounds with the fast oracle, which the tests check against RoundExact.
FastOracle& Oracle() {
  static FastOracle oracle;
  return oracle;
}

std::optional<Real> ModelAccumulate(std::string_view digits, std::size_t* overflow_at = nullptr) {
  std::optional<Real> acc = Real{};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    acc = Oracle().TimesTen(*acc);
    if (acc) acc = Oracle().Add(*acc, *RoundExact(digits[i] - '0'));
    if (!acc) {
      if (overflow_at) *overflow_at = i;
      return std::nullopt;
    }
  }
  return acc;
}

std::optional<Real> ModelScaleOnce(const Real& x, int n) {
  if (n < -38 || n > 38) return std::nullopt;
  if (IsZero(x)) return Real{};
  const Real p = RefPowerOfTen(n < 0 ? -n : n);
  return n >= 0 ? Oracle().Multiply(x, p) : Oracle().Divide(x, p);
}

std::optional<Real> ModelScale(Real acc, long net) {
  if (net < -36) {
    const std::optional<Real> scaled = ModelScaleOnce(acc, -36);
    if (!scaled) return std::nullopt;
    acc = *scaled;
    net += 36;
  }
  return ModelScaleOnce(acc, static_cast<int>(net));
}

TEST(DecimalModel, FastRoundingAgreesWithRoundExact) {
  RealGenerator random(11);
  for (int i = 0; i < 20000; ++i) {
    const Real x = MakeReal(random.Significand(), random.Exponent());
    const int n = static_cast<int>(random.Uniform(-38, 38));
    EXPECT_EQ(ModelScaleOnce(x, n), RefScale(x, n)) << RealText(x) << " " << n;
    const Real digit = *RoundExact(static_cast<long>(random.Uniform(0, 9)));
    EXPECT_EQ(Oracle().Add(x, digit), RoundExact(ExactValue(x) + ExactValue(digit)));
    EXPECT_EQ(Oracle().TimesTen(x), RefTimesTen(x));
  }
}

// ---------------------------------------------------------------------------
// TimesTen

TEST(TimesTen, Examples) {
  EXPECT_EQ(TimesTen(Real{}), Real{});
  EXPECT_EQ(TimesTen(RealOf("81 00 00 00 00 00")), RealOf("84 00 00 00 00 20"));  // 1 -> 10
  EXPECT_EQ(TimesTen(RealOf("7D CD CC CC CC 4C")), RealOf("81 00 00 00 00 00"));  // 0.1 -> 1
  EXPECT_EQ(TimesTen(RealOf("FF FF FF FF FF 7F")), std::nullopt);                 // largest
  // 2^123 * 10 = 1.25 * 2^126 fits; 2^124 * 10 = 1.25 * 2^127 does not.
  EXPECT_EQ(TimesTen(RealOf("FC 00 00 00 00 00")), RealOf("FF 00 00 00 00 20"));
  EXPECT_EQ(TimesTen(RealOf("FD 00 00 00 00 00")), std::nullopt);
  // 1.7e37 * 10 still fits; (2^127 / 10 rounded up) * 10 does not.
  EXPECT_TRUE(TimesTen(*RoundExact(mpq_class(17) * TenTo(36))).has_value());
  EXPECT_EQ(TimesTen(*RoundExact(TwoTo(127) / 10 + TwoTo(127 - 42))), std::nullopt);
  // M = 2^39 + 2: 5M/4 = 5*2^37 + 2.5, a tie, rounds up.
  EXPECT_EQ(TimesTen(MakeReal(kTwo39 + 2, 129)), MakeReal(5 * (kTwo39 >> 2) + 3, 132));
  // All ones: 5M/8 = 5*2^37 - 5/8 rounds to 5*2^37 - 1.
  EXPECT_EQ(TimesTen(MakeReal(kTwo40 - 1, 129)), MakeReal(5 * (kTwo39 >> 2) - 1, 133));
  // M = 879609302220: 5M/4 = 2^40 - 1 exactly, the exponent grows by 3.
  EXPECT_EQ(TimesTen(MakeReal(879609302220ULL, 129)), MakeReal(kTwo40 - 1, 132));
  // M = 879609302221: 5M/4 = 2^40 + 1/4 reaches 2^40, so 5M/8 = 2^39 + 1/8
  // is rounded (down) and the exponent grows by 4.
  EXPECT_EQ(TimesTen(MakeReal(879609302221ULL, 129)), MakeReal(kTwo39, 133));
  EXPECT_EQ(TimesTen(MakeReal(879609302221ULL, 251)), MakeReal(kTwo39, 255));
  EXPECT_EQ(TimesTen(MakeReal(879609302221ULL, 252)), std::nullopt);
  EXPECT_EQ(TimesTen(MakeReal(879609302220ULL, 252)), MakeReal(kTwo40 - 1, 255));
}

TEST(TimesTen, ExactOracle) {
  RealGenerator random(testing::OracleSeed("TimesTen.ExactOracle"));
  FastOracle oracle;
  const long count = testing::OracleCount();
  long mismatches = 0, ties = 0, carries = 0, overflows = 0;
  for (long i = 0; i < count; ++i) {
    std::uint64_t m = 0;
    int e = 0;
    switch (i % 4) {
      case 0:
        m = random.Uniform40();
        e = random.Exponent();
        break;
      case 1:
        m = random.Significand();
        e = random.Exponent();
        break;
      case 2:  // near overflow
        m = random.Significand();
        e = static_cast<int>(random.Uniform(248, 255));
        break;
      default:  // near (4/5) 2^40, where 5M/4 reaches 2^40, and near the ends
      {
        const std::uint64_t centres[] = {879609302221ULL, kTwo40 - 21, kTwo39 + 20};
        m = centres[random.Uniform(0, 2)] + static_cast<std::uint64_t>(random.Uniform(-20, 20));
        e = random.Chance(20) ? static_cast<int>(random.Uniform(250, 253)) : random.Exponent();
        break;
      }
    }
    const Real x = MakeReal(m, e);
    const RealResult got = TimesTen(x);
    const std::optional<Real> expected = oracle.TimesTen(x);
    ties += oracle.last().tie;
    carries += oracle.last().carry;
    overflows += oracle.last().overflow;
    if (got != expected && ++mismatches <= 10) {
      ADD_FAILURE() << "TimesTen(" << RealText(x) << ") = " << ResultText(got) << ", expected "
                    << ResultText(expected);
    }
    if (i % 31 == 0) {
      EXPECT_EQ(RefTimesTen(x), expected) << "fast oracle, " << RealText(x);
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::printf("[ coverage ] TimesTen: %ld values: ties %ld, carries %ld, overflows %ld\n", count,
              ties, carries, overflows);
  EXPECT_GT(ties, count / 100);
  // Neither 5M/4 nor 5M/8 of a 40-bit M lies within 1/2 below 2^40.
  EXPECT_EQ(carries, 0);
  EXPECT_GT(overflows, count / 100);
}

// ---------------------------------------------------------------------------
// Powers of ten and scaling

TEST(PowerOfTen, PowersOfTenThousandAreTheNearestReals) {
  for (int j = 0; j < 10; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(PowerOfTen(4 * j), RoundExact(TenTo(4 * j)));
    EXPECT_EQ(ExactValue(PowerOfTen(4 * j)) == TenTo(4 * j), j <= 4) << "exact up to 10^16";
  }
}

// Entry n div 4 of the table, then (n mod 4) rounded ten-times: checked
// against exact arithmetic alone, and from 10^18 on, where it is rounded,
// against its bytes.
TEST(PowerOfTen, IsTheDefinedComposition) {
  constexpr std::string_view kRounded[] = {
      "BC 76 3A 6B 0B 5E", "C0 8A 04 23 C7 0A", "C3 AC C5 EB 78 2D", "C6 17 B7 26 D7 58",
      "CA 6E 32 78 86 07", "CD 0A 3F 16 68 29", "D0 CD CE 1B C2 53", "D4 40 61 51 59 04",
      "D7 90 B9 A5 6F 25", "DA F4 27 8F CB 4E", "DE F9 78 39 3F 01", "E1 37 D7 07 8F 21",
      "E4 05 CD C9 F2 49", "E7 46 40 7C 6F 7C", "EB 2B A8 AD C5 1D", "EE 36 12 19 37 45",
      "F1 C4 56 DF 84 76", "F5 3B 96 0B 13 1A", "F8 C9 7B CE 97 40", "FB BB 1A C2 BD 70",
      "FF B5 50 99 76 16",
  };  // 10^18 to 10^38
  for (int n = 0; n <= 38; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(PowerOfTen(n), ComposePowerOfTen(n));
    // Exact up to 17, inexact from 18 on (5^18 has 42 bits).
    EXPECT_EQ(ExactValue(PowerOfTen(n)) == TenTo(n), n <= 17);
    if (n >= 18) {
      EXPECT_EQ(PowerOfTen(n), RealOf(kRounded[n - 18]));
    }
    // Rounding more than once misses the nearest Real three times.
    EXPECT_EQ(PowerOfTen(n) != RoundExact(TenTo(n)), n == 22 || n == 30 || n == 35);
  }
  // 10^38: 10^36 then two TimesTen steps, each rounded.
  EXPECT_EQ(PowerOfTen(38),
            *RoundExact(10 * ExactValue(*RoundExact(10 * ExactValue(*RoundExact(TenTo(36)))))));
}

TEST(ScaleByPowerOfTen, RangeOverflowAndUnderflow) {
  const Real one = RealOf("81 00 00 00 00 00");
  const Real two = RealOf("82 00 00 00 00 00");
  for (const int n : {-39, 39, -40, 40, -74, 74, -1000, 1000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ScaleByPowerOfTen(one, n), std::nullopt);
    EXPECT_EQ(ScaleByPowerOfTen(Real{}, n), std::nullopt);
  }
  EXPECT_EQ(ScaleByPowerOfTen(one, 38), PowerOfTen(38));
  EXPECT_EQ(ScaleByPowerOfTen(one, -38), RealDivide(one, PowerOfTen(38)));
  EXPECT_EQ(ScaleByPowerOfTen(one, 0), one);
  EXPECT_EQ(ScaleByPowerOfTen(Real{}, 38), Real{});
  EXPECT_EQ(ScaleByPowerOfTen(Real{}, -38), Real{});
  EXPECT_EQ(ScaleByPowerOfTen(two, 38), std::nullopt);  // 2e38: overflow, reported
  EXPECT_EQ(ScaleByPowerOfTen(RealOf("FF FF FF FF FF 7F"), 1), std::nullopt);
  EXPECT_EQ(ScaleByPowerOfTen(RealOf("01 00 00 00 00 00"), -1), Real{});  // underflow: 0
  EXPECT_EQ(ScaleByPowerOfTen(RealOf("FF FF FF FF FF 7F"), -38).has_value(), true);
  const Real minus_three = RealOf("82 00 00 00 00 C0");
  EXPECT_EQ(ScaleByPowerOfTen(minus_three, 2), RealOf("89 00 00 00 00 96"));  // -300
}

TEST(ScaleByPowerOfTen, OneRoundedMultiplicationOrDivision) {
  RealGenerator random(testing::OracleSeed("ScaleByPowerOfTen.OneRounded"));
  long mismatches = 0;
  for (int i = 0; i < 100000; ++i) {
    const int n = static_cast<int>(random.Uniform(-38, 38));
    Real x = random.Any();
    if (i % 5 == 0) {  // near the ends of the range for this n
      const int e = n > 0 ? static_cast<int>(random.Uniform(255 - 4 * n, 255 - 3 * n))
                          : static_cast<int>(random.Uniform(1 - 3 * n, 1 - 4 * n + 4));
      x = MakeReal(x.significand, e < 1 ? 1 : (e > 255 ? 255 : e), x.negative);
    }
    const RealResult got = ScaleByPowerOfTen(x, n);
    const RealResult by_pieces =
        n >= 0 ? RealMultiply(x, PowerOfTen(n)) : RealDivide(x, PowerOfTen(-n));
    const std::optional<Real> expected = i % 16 == 0 ? RefScale(x, n) : ModelScaleOnce(x, n);
    if ((got != expected || got != by_pieces) && ++mismatches <= 10) {
      ADD_FAILURE() << "ScaleByPowerOfTen(" << RealText(x) << ", " << n << ") = " << ResultText(got)
                    << ", expected " << ResultText(expected);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// ParseReal

struct ParseCase {
  std::string text;
  std::optional<Real> value;  // on success
  std::size_t position;       // 0 on success
  const char* note = "";
};

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

Real Nearest(const mpq_class& q) { return *RoundExact(q); }

// Plain numbers, the exponent forms, failures and where they lie, and the
// limits of range, digits and exponent.
std::vector<ParseCase> FormsLimitsAndFailures() {
  const Real seventeen_e37 = *ModelScale(Nearest(17), 37);
  const Real three_e_39 = *ModelScale(Nearest(3), -39);
  return {
      {"80.000000", Nearest(80), 0},
      {"  8.998500", RealOf("84 D1 22 DB F9 0F"), 0, "nearest to 8.9985"},
      {"10", Nearest(10), 0},
      {"-3", Nearest(-3), 0},
      {"1E6", Nearest(1000000), 0},
      {"1e+06", Nearest(1000000), 0},
      {"1E$10", Nearest(TenTo(16)), 0},
      {".5", Nearest(mpq_class(1, 2)), 0},
      {"5.", Nearest(5), 0},
      {".", Real{}, 0},
      {"12abc", std::nullopt, 3},
      {"1,5", std::nullopt, 2},
      {"", std::nullopt, 1},
      {"   ", std::nullopt, 4},
      {"\t5", std::nullopt, 1},
      {"8.998500 ", std::nullopt, 9, "a trailing blank"},
      {"-", std::nullopt, 2},
      {"1E", std::nullopt, 3},
      {"1E+", std::nullopt, 4},
      {"1Ex", std::nullopt, 3},
      {"1E63", std::nullopt, 5, "net exponent above 38"},
      {"1E64", std::nullopt, 5, "exponent outside -63..63"},
      {"1.7E38", seventeen_e37, 0},
      {"1.8E38", std::nullopt, 7, "overflow"},
      {"3E-39", three_e_39, 0, "above 0"},
      {"2.9E-39", Real{}, 0, "below the smallest Real"},
      {"1E-63", Real{}, 0, "below the smallest Real"},
      {"0." + Repeat("0", 73) + "1", Real{}, 0, "74 fraction digits"},
      {"0." + Repeat("0", 74) + "1", std::nullopt, 78, "75 fraction digits"},
      {"0." + Repeat("0", 219) + "1", std::nullopt, 223, "220 fraction digits"},
      {Repeat("1234567890", 4), std::nullopt, 41, "forty digits"},
      {"1." + Repeat("0", 39), std::nullopt, 42, "value 1, forty digits"},
      {"1." + Repeat("0", 38), RealOf("81 01 00 00 00 00"), 0, "1 + 2^-39, not 1"},
  };
}

// More cases that follow from the reader's rules.
std::vector<ParseCase> FurtherCases() {
  const Real tenth = RealOf("7D CD CC CC CC 4C");
  return {
      {"+5", Nearest(5), 0},
      {"-0", Real{}, 0, "a zero result is never negative"},
      {"-.0", Real{}, 0},
      {"-0.000E5", Real{}, 0},
      {"+.5", Nearest(mpq_class(1, 2)), 0},
      {"-.5", Nearest(mpq_class(-1, 2)), 0},
      {".E1", Real{}, 0, "'.' alone is a number"},
      {"5.E1", Nearest(50), 0},
      {"  -3", Nearest(-3), 0},
      {"0.1", tenth, 0},
      {"1E-1", tenth, 0},
      {"1e$FFFFFFFF", tenth, 0, "hex exponent as 32-bit two's complement: -1"},
      {"1E-$FFFFFFFF", Nearest(10), 0, "the sign applies last"},
      {"1E$a", Nearest(TenTo(10)), 0},
      {"1E+$A", Nearest(TenTo(10)), 0},
      {"1E$FFFFFFC1", Real{}, 0, "-63"},
      {"1E$3F", std::nullopt, 6, "63: net exponent above 38"},
      {"1E$40", std::nullopt, 6, "64"},
      {"1E-64", std::nullopt, 6, "exponent outside -63..63"},
      {"1E-$40", std::nullopt, 7, "-64"},
      {"1E+64", std::nullopt, 6},
      {"1E-$3F", Real{}, 0},
      {"1E0000000000000000001", Nearest(10), 0, "leading zeros of the exponent"},
      {"1E268435456", std::nullopt, 12, "2^28: read, then outside -63..63"},
      {"1E2684354550", std::nullopt, 13, "the tenth digit arrives below 2^28"},
      {"1E2684354560", std::nullopt, 12, "a digit that arrives at 2^28 fails there"},
      {"1E$10000000", std::nullopt, 12, "hex 2^28"},
      {"1E$100000000", std::nullopt, 12, "hex digit at 2^28"},
      {"1E$FFFFFFFF0", std::nullopt, 12},
      {"1E$", std::nullopt, 4},
      {"1E$G", std::nullopt, 4},
      {"1E-", std::nullopt, 4},
      {"1.5E", std::nullopt, 5},
      {"1.5E-x", std::nullopt, 6},
      {"1E-74", std::nullopt, 6, "X outside -63..63"},
      {"0.00000000001E-63", Real{}, 0, "net exponent -74"},
      {"0.000000000001E-63", std::nullopt, 19, "net exponent -75"},
      {"1" + Repeat("0", 38), *ModelAccumulate("1" + Repeat("0", 38)), 0, "39 digits"},
      {"17" + Repeat("0", 37), *ModelAccumulate("17" + Repeat("0", 37)), 0},
      {"18" + Repeat("0", 37), std::nullopt, 40, "overflow at the 39th digit"},
      {"2" + Repeat("0", 38), std::nullopt, 40},
      {"1" + Repeat("0", 39) + "E-60", std::nullopt, 41, "digits overflow before the exponent"},
      {"0E63", std::nullopt, 5, "net exponent above 38, even for 0"},
      {"0E38", Real{}, 0},
      {"0." + Repeat("0", 74), Real{}, 0, "zero with 74 fraction digits"},
      {"0." + Repeat("0", 75), std::nullopt, 78, "zero with 75 fraction digits"},
      {"1E38", PowerOfTen(38), 0},
      {"10E37", *ModelScale(Nearest(10), 37), 0},
      {"1E-38", *ModelScale(Nearest(1), -38), 0},
      {"E5", std::nullopt, 1},
      {"--5", std::nullopt, 2},
      {"+-5", std::nullopt, 2},
      {"1.2.3", std::nullopt, 4},
      {"1 ", std::nullopt, 2},
      {" \t5", std::nullopt, 2},
      {"5\t", std::nullopt, 2},
      {"0x10", std::nullopt, 2},
      {"1e5", Nearest(100000), 0},
      {"123456789012", Nearest(123456789012L), 0},
      {"1099511627775", Nearest(1099511627775L), 0, "2^40 - 1"},
      {"1099511627777", Nearest(1099511627778L), 0, "2^40 + 1: the last digit ties, up"},
      {"1099511627779", Nearest(1099511627780L), 0, "2^40 + 3: the last digit ties, up"},
      {"-1099511627777", Nearest(-1099511627778L), 0},
      {"219902325557E1", Nearest(2199023255572L), 0, "2^41 + 18: the scaling ties, up"},
      {"   .", Real{}, 0},
      {"+", std::nullopt, 2},
      {"+.", Real{}, 0},
      {"-.", Real{}, 0},
      {"-E5", std::nullopt, 2},
      {".e", std::nullopt, 3},
      {std::string(65535, '0') + "x", std::nullopt, 65536,
       "a failure past 65535 characters is no success"},
  };
}

void CheckParse(const ParseCase& c) {
  SCOPED_TRACE("text \"" + c.text + "\" (" + std::to_string(c.text.size()) + " characters) " +
               c.note);
  const ParsedReal parsed = ParseReal(c.text);
  EXPECT_EQ(parsed.error_position, c.position);
  if (c.position == 0) {
    ASSERT_TRUE(c.value.has_value());
    EXPECT_EQ(parsed.value, *c.value);
  } else {
    EXPECT_EQ(parsed.value, Real{}) << "a failure gives 0";
  }
  EXPECT_FALSE(parsed.value.negative && IsZero(parsed.value));
}

TEST(ParseReal, FormsLimitsAndFailurePositions) {
  for (const ParseCase& c : FormsLimitsAndFailures()) CheckParse(c);
  // The values named in the cases, in exact arithmetic.
  EXPECT_GT(ExactValue(ParseReal("3E-39").value), 0);
  EXPECT_EQ(ParseReal("  8.998500").value, RoundExact(mpq_class(89985, 10000)));
  EXPECT_EQ(ParseReal("1." + Repeat("0", 38)).value, RoundExact(1 + TwoTo(-39)));
  EXPECT_LT(abs(ExactValue(ParseReal("1.7E38").value) / (17 * TenTo(37)) - 1), TwoTo(-37));
}

TEST(ParseReal, FurtherCases) {
  for (const ParseCase& c : FurtherCases()) CheckParse(c);
}

TEST(ParseReal, NeverFatalOnAnyText) {
  RealGenerator random(99);
  const std::string alphabet = "0123456789+-.eE$AaFfx ,\t";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    const int length = static_cast<int>(random.Uniform(0, 20));
    for (int k = 0; k < length; ++k) {
      text += alphabet[static_cast<std::size_t>(random.Uniform(0, alphabet.size() - 1))];
    }
    ParsedReal parsed;
    EXPECT_NO_THROW(parsed = ParseReal(text)) << text;
    EXPECT_LE(parsed.error_position, text.size() + 1) << text;
    if (parsed.error_position != 0) {
      EXPECT_EQ(parsed.value, Real{}) << text;
    }
  }
}

// ---------------------------------------------------------------------------
// The precision rule: at most 12 significant digits (the digit integer below
// 2^40) and a net exponent in -17..17 give the Real nearest to the value.

struct DecimalText {
  std::string text;
  mpq_class value;
};

std::string ExponentText(RealGenerator& random, long x) {
  std::string text = random.Chance(50) ? "E" : "e";
  const bool negative = x < 0 || (x == 0 && random.Chance(30));
  const long magnitude = x < 0 ? -x : x;
  if (negative) {
    text += "-";
  } else if (random.Chance(30)) {
    text += "+";
  }
  if (random.Chance(20)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, random.Chance(50) ? "%lX" : "%lx", magnitude);
    return text + "$" + std::string(static_cast<std::size_t>(random.Uniform(0, 2)), '0') + hex;
  }
  return text + std::string(static_cast<std::size_t>(random.Uniform(0, 2)), '0') +
         std::to_string(magnitude);
}

// The digits of d (no leading zeros; "" for 0) written with the net exponent
// n: the point at a random place, leading zeros, an exponent when needed.
DecimalText WriteDecimal(RealGenerator& random, const std::string& digits, long n) {
  // fraction digits F and exponent X with X - F = n, X in -63..63
  const long len = static_cast<long>(digits.size());
  long f = 0;
  switch (random.Uniform(0, 3)) {
    case 0:
      f = 0;
      break;  // no point, or "ddd."
    case 1:
      f = random.Uniform(0, len);
      break;  // point among the digits
    case 2:
      f = len + random.Uniform(0, 6);
      break;  // "0.000ddd"
    default:
      f = -n;
      break;  // no exponent if it fits
  }
  if (f < 0) f = 0;
  long x = n + f;
  if (x > 63) {
    f -= x - 63;
    x = 63;
  }
  if (x < -63) {
    f += -63 - x;
    x = -63;
  }
  std::string body = digits;
  std::string integer, fraction;
  if (f >= len) {
    integer = random.Chance(50) ? "0" : "";
    fraction = std::string(static_cast<std::size_t>(f - len), '0') + body;
  } else {
    integer = body.substr(0, static_cast<std::size_t>(len - f));
    fraction = body.substr(static_cast<std::size_t>(len - f));
  }
  if (random.Chance(10))
    integer = std::string(static_cast<std::size_t>(random.Uniform(1, 3)), '0') + integer;
  std::string text = integer;
  if (!fraction.empty() || random.Chance(30) || integer.empty()) text += "." + fraction;
  if (x != 0 || random.Chance(10)) text += ExponentText(random, x);
  return {text, mpq_class(mpz_class(digits.empty() ? "0" : digits)) * TenTo(static_cast<int>(n))};
}

DecimalText Signed(RealGenerator& random, DecimalText t) {
  switch (random.Uniform(0, 3)) {
    case 0:
      t.text = "-" + t.text;
      t.value = -t.value;
      break;
    case 1:
      t.text = "+" + t.text;
      break;
    default:
      break;
  }
  if (random.Chance(10))
    t.text = std::string(static_cast<std::size_t>(random.Uniform(1, 3)), ' ') + t.text;
  return t;
}

std::string RandomDigits(RealGenerator& random, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) {
    digits += static_cast<char>('0' + random.Uniform(i == 0 ? 1 : 0, 9));
  }
  return digits;
}

struct PrecisionCounts {
  long texts = 0, mismatches = 0, ties = 0;
};

void CheckNearest(const DecimalText& t, PrecisionCounts& counts, bool also_console = false);

void CheckNearest(const DecimalText& t, PrecisionCounts& counts, bool also_console) {
  ++counts.texts;
  const std::optional<Real> nearest = RoundExact(t.value);
  const ParsedReal parsed = ParseReal(t.text);
  bool ok = nearest && parsed.error_position == 0 && parsed.value == *nearest;
  if (also_console && ok && t.text.size() <= 64 && t.text.front() != ' ') {
    // The console's reader over a one-line script, for the same texts.
    testing::ScriptedLines lines({t.text});
    ConsoleInput input{.source = &lines};
    const TokenReading token = ReadReal(input);
    ok = token.is_number && token.value == *nearest;
  }
  if (!ok && ++counts.mismatches <= 10) {
    ADD_FAILURE() << "\"" << t.text << "\": got " << RealText(parsed.value) << " position "
                  << parsed.error_position << ", nearest " << ResultText(nearest);
  }
}

TEST(DecimalPrecision, RandomTextsGiveTheNearestReal) {
  RealGenerator random(testing::OracleSeed("DecimalPrecision.RandomTexts"));
  PrecisionCounts counts;
  for (int i = 0; i < 200000; ++i) {
    // 1 to 12 significant digits, some with trailing zeros that still keep
    // the digit integer below 2^40; now and then 13 digits below 2^40.
    std::string digits;
    if (i % 50 == 0) {
      digits =
          std::to_string(random.Uniform(1000000000000LL, static_cast<std::int64_t>(kTwo40) - 1));
    } else {
      digits = RandomDigits(random, static_cast<int>(random.Uniform(1, 12)));
      if (random.Chance(10) && digits.size() < 12) {
        digits += std::string(static_cast<std::size_t>(random.Uniform(1, 12 - digits.size())), '0');
      }
    }
    const long n = random.Uniform(-17, 17);
    CheckNearest(Signed(random, WriteDecimal(random, digits, n)), counts, i % 8 == 0);
  }
  EXPECT_EQ(counts.mismatches, 0) << "of " << counts.texts;
}

TEST(DecimalPrecision, EveryShortIntegerAndFraction) {
  PrecisionCounts counts;
  RealGenerator random(5);
  for (int d = 0; d <= 20000; ++d) {
    const std::string digits = d == 0 ? "" : std::to_string(d);
    for (const long n : {-17L, -9L, -4L, -1L, 0L, 3L, 17L}) {
      CheckNearest(WriteDecimal(random, digits, n), counts);
    }
  }
  EXPECT_EQ(counts.mismatches, 0) << "of " << counts.texts;
}

// 5^n modulo 2^bits, and its inverse.
std::uint64_t InverseOdd(std::uint64_t odd, int bits) {
  // Newton: x = x (2 - a x) doubles the correct low bits.
  std::uint64_t x = odd;  // correct to 3 bits
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return bits >= 64 ? x : x & ((std::uint64_t{1} << bits) - 1);
}

std::uint64_t PowerOfFive(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 5;
  return p;
}

// D * 10^n with n >= 0 halfway between two Reals (offset 0), or within
// offset units of the 2^r place of halfway: D * 5^n has r + 41 bits whose
// low r + 1 bits are 2^r + offset.
std::optional<std::uint64_t> TieDigits(RealGenerator& random, int n, int r, std::int64_t offset) {
  const std::uint64_t five = PowerOfFive(n);
  const int bits = r + 1;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  const std::uint64_t low =
      ((std::uint64_t{1} << r) + static_cast<std::uint64_t>(offset)) * InverseOdd(five, 64) & mask;
  // D in [2^(r+40) / 5^n, 2^(r+41) / 5^n), D = low mod 2^bits, D < 2^40
  const U128 lo = ((static_cast<U128>(1) << (r + 40)) + five - 1) / five;
  U128 hi = (static_cast<U128>(1) << (r + 41)) / five;  // exclusive, about
  if (hi > kTwo40) hi = kTwo40;
  if (lo >= hi) return std::nullopt;
  const U128 first = lo + ((low - static_cast<std::uint64_t>(lo & mask)) & mask);
  if (first >= hi) return std::nullopt;
  const U128 steps = (hi - 1 - first) >> bits;
  const U128 d =
      first + (static_cast<U128>(random.Uniform(0, static_cast<std::int64_t>(steps))) << bits);
  const U128 product = d * five;
  int product_bits = 0;
  while ((product >> product_bits) != 0) ++product_bits;
  if (product_bits != r + 41) return std::nullopt;
  return static_cast<std::uint64_t>(d);
}

// D / 10^n within |offset| / (2 * 5^n) units of halfway (offset odd).
std::optional<std::uint64_t> NearTieQuotientDigits(RealGenerator& random, int n, int j,
                                                   std::int64_t offset) {
  // S = D 2^j / 5^n in [2^39, 2^40); D 2^(j+1) = 5^n (2q + 1) + offset.
  const std::uint64_t five = PowerOfFive(n);
  // D = offset * inverse(2^(j+1)) mod 5^n; the inverse of 2 is (5^n + 1) / 2.
  U128 inverse = 1, base = (five + 1) / 2;
  for (int k = j + 1; k > 0; k >>= 1) {
    if (k & 1) inverse = inverse * base % five;
    base = base * base % five;
  }
  const std::int64_t reduced =
      ((offset % static_cast<std::int64_t>(five)) + static_cast<std::int64_t>(five)) %
      static_cast<std::int64_t>(five);
  const auto residue = static_cast<std::uint64_t>(static_cast<U128>(reduced) * inverse % five);
  const U128 lo = ((static_cast<U128>(five) << 39) + (static_cast<U128>(1) << j) - 1) >> j;
  U128 hi = (static_cast<U128>(five) << 40) >> j;
  if (hi > kTwo40) hi = kTwo40;
  const U128 first = lo + (residue + five - static_cast<std::uint64_t>(lo % five)) % five;
  if (first >= hi) return std::nullopt;
  const U128 steps = (hi - 1 - first) / five;
  return static_cast<std::uint64_t>(
      first + static_cast<U128>(random.Uniform(0, static_cast<std::int64_t>(steps))) * five);
}

// Distance of the exact value from the nearest midpoint, in units of the
// last place of its binade.
mpq_class DistanceFromHalfway(const mpq_class& value) {
  mpq_class m = abs(value);
  while (m >= TwoTo(40)) m /= 2;
  while (m < TwoTo(39)) m *= 2;
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), m.get_num_mpz_t(), m.get_den_mpz_t());
  return abs(m - whole - mpq_class(1, 2));
}

TEST(DecimalPrecision, HalfwayAndNearlyHalfwayTexts) {
  RealGenerator random(testing::OracleSeed("DecimalPrecision.Halfway"));
  PrecisionCounts counts;
  long exact_ties = 0, hairs = 0;
  for (int i = 0; i < 40000; ++i) {
    std::optional<std::uint64_t> d;
    long net = 0;
    std::int64_t offset = 0;
    if (i % 2 == 0) {  // n >= 0: exact ties (offset 0) and their neighbours
      const int n = static_cast<int>(random.Uniform(1, 17));
      int max_r = 0;
      while ((std::uint64_t{1} << (max_r + 2)) <= PowerOfFive(n)) ++max_r;  // 2^(r+1) < 5^n
      const int r = static_cast<int>(random.Uniform(0, max_r));
      offset = random.Chance(50) ? 0 : random.Uniform(-3, 3);
      if (r < 3) offset = 0;
      d = TieDigits(random, n, r, offset);
      net = n;
    } else {  // n < 0: quotients within a hair of halfway
      const int n = static_cast<int>(random.Uniform(1, 16));
      int min_j = 0;
      while ((std::uint64_t{1} << min_j) <= PowerOfFive(n)) ++min_j;
      const int j = static_cast<int>(random.Uniform(min_j, 39));
      offset = random.Uniform(-2, 1) * 2 + 1;
      d = NearTieQuotientDigits(random, n, j, offset);
      net = -n;
    }
    if (!d) continue;
    const DecimalText t = Signed(random, WriteDecimal(random, std::to_string(*d), net));
    const mpq_class distance = DistanceFromHalfway(t.value);
    if (distance == 0) ++exact_ties;
    if (distance != 0 && distance < TwoTo(-20)) ++hairs;
    if (i % 2 == 0 && offset == 0) {
      EXPECT_EQ(distance, 0) << t.text;
    }
    CheckNearest(t, counts, i % 16 < 2);
  }
  EXPECT_EQ(counts.mismatches, 0) << "of " << counts.texts;
  std::printf(
      "[ coverage ] halfway texts: %ld checked, %ld exactly halfway, %ld within 2^-20 "
      "of a unit from halfway\n",
      counts.texts, exact_ties, hairs);
  EXPECT_GT(exact_ties, 5000);
  EXPECT_GT(hairs, 5000);
}

TEST(DecimalPrecision, KnownHalfwayTexts) {
  PrecisionCounts counts;
  // (2^40 + 9) / 5 = 219902325557; times 10 it is 2^41 + 18, halfway
  // between 2^41 + 16 and 2^41 + 20: the tie goes up.
  const mpq_class value = 2199023255570L;
  const Real up = *RoundExact(mpq_class(2199023255572L));
  EXPECT_EQ(DistanceFromHalfway(value), 0);
  for (const char* text : {"219902325557E1", "21990232555.7e2", "0.219902325557E13",
                           "219902325557E$1", "+2199023255.57E3", "000219902325557.0E+1"}) {
    CheckNearest({text, value}, counts, true);
    EXPECT_EQ(ParseReal(text).value, up) << text;
  }
  CheckNearest({"-219902325557E+1", -value}, counts, true);
  EXPECT_EQ(ParseReal("-219902325557E+1").value, Negate(up));
  EXPECT_EQ(counts.mismatches, 0);
}

// ParseReal reads the plain texts of the list file (sign, up to 12 digits,
// a point, no exponent) in a first stage of its own, and hands any other
// text on to the general stage where the first one stopped: on short random
// texts of every form, plain or not, it must give what the general stage
// alone gives, value and error position.
TEST(ParseReal, AgreesWithTheGeneralStageOnShortTexts) {
  RealGenerator random(testing::OracleSeed("ParseReal.Reader"));
  constexpr std::string_view kOther = "..+-eE $";
  long plain = 0;
  for (int i = 0; i < 300000; ++i) {
    std::string text(static_cast<std::size_t>(random.Uniform(0, 3)), ' ');
    if (random.Chance(25)) text += random.Chance(50) ? '-' : '+';
    const int length = static_cast<int>(random.Uniform(0, 15));
    for (int k = 0; k < length; ++k) {
      text += random.Chance(8) ? kOther[static_cast<std::size_t>(random.Uniform(0, 7))]
                               : static_cast<char>('0' + random.Uniform(0, 9));
    }
    if (random.Chance(40) && !text.empty()) {
      text.insert(
          static_cast<std::size_t>(random.Uniform(0, static_cast<std::int64_t>(text.size()) - 1)),
          ".");
    }
    const ParsedReal general = decimal_detail::ParseWithoutPlainStage(text);
    if (general.error_position == 0 && text.find_first_of("eE") == std::string::npos) ++plain;
    const ParsedReal parsed = ParseReal(text);
    ASSERT_EQ(parsed.value, general.value) << '"' << text << '"';
    ASSERT_EQ(parsed.error_position, general.error_position) << '"' << text << '"';
  }
  EXPECT_GT(plain, 50000);
}

// ---------------------------------------------------------------------------
// The whole reader against its model, on random texts of any length and
// net exponent: the value digit by digit and the error positions.

TEST(DecimalReader, MatchesTheModelOnLongTexts) {
  RealGenerator random(testing::OracleSeed("DecimalReader.Model"));
  long mismatches = 0, overflows = 0, scale_failures = 0, zeros = 0;
  for (int i = 0; i < 20000; ++i) {
    const int count = static_cast<int>(random.Uniform(1, 45));
    std::string digits = RandomDigits(random, count);
    if (random.Chance(20)) {  // runs of nines and zeros round and carry
      for (char& c : digits) {
        if (random.Chance(70)) c = random.Chance(50) ? '9' : '0';
      }
      digits[0] = '9';
    }
    const long n = random.Uniform(-80, 40);
    const DecimalText t = Signed(random, WriteDecimal(random, digits, n));
    // Where the digits lie in the text.
    std::vector<std::size_t> digit_at;
    std::string all_digits;
    std::size_t k = 0;
    while (k < t.text.size() && t.text[k] == ' ') ++k;
    long fraction_digits = 0, exponent = 0;
    bool point = false;
    for (; k < t.text.size(); ++k) {
      const char c = t.text[k];
      if (c >= '0' && c <= '9') {
        digit_at.push_back(k);
        all_digits += c;
        if (point) ++fraction_digits;
      } else if (c == '.') {
        point = true;
      } else if (c == 'e' || c == 'E') {
        const std::string rest = t.text.substr(k + 1);
        const bool minus = rest[0] == '-';
        const std::size_t start = (rest[0] == '-' || rest[0] == '+') ? 1 : 0;
        exponent = rest[start] == '$' ? std::strtol(rest.c_str() + start + 1, nullptr, 16)
                                      : std::strtol(rest.c_str() + start, nullptr, 10);
        if (minus) exponent = -exponent;
        break;
      }
    }
    const long net = exponent - fraction_digits;
    std::size_t overflow_digit = 0;
    const std::optional<Real> acc = ModelAccumulate(all_digits, &overflow_digit);
    std::optional<Real> expected;
    std::uint16_t position = 0;
    if (!acc) {
      ++overflows;
      position = static_cast<std::uint16_t>(digit_at[overflow_digit] + 2);
    } else if (net < -74 || net > 38) {
      ++scale_failures;
      position = static_cast<std::uint16_t>(t.text.size() + 1);
    } else {
      expected = ModelScale(*acc, net);
      if (!expected) {
        ++scale_failures;
        position = static_cast<std::uint16_t>(t.text.size() + 1);
      } else if (t.value < 0 && !IsZero(*expected)) {
        expected = Negate(*expected);
      }
      if (expected && IsZero(*expected)) ++zeros;
    }
    const ParsedReal parsed = ParseReal(t.text);
    const bool ok =
        parsed.error_position == position && parsed.value == (position == 0 ? *expected : Real{});
    if (!ok && ++mismatches <= 10) {
      ADD_FAILURE() << "\"" << t.text << "\": got " << RealText(parsed.value) << " position "
                    << parsed.error_position << ", model " << ResultText(expected) << " position "
                    << position;
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::printf(
      "[ coverage ] reader model: 20000 texts, %ld overflow in the digits, %ld fail "
      "in the scaling, %ld give 0\n",
      overflows, scale_failures, zeros);
  EXPECT_GT(overflows, 500);
  EXPECT_GT(scale_failures, 500);
  EXPECT_GT(zeros, 500);
}

}  // namespace
}  // namespace tunetab
