// SPDX-License-Identifier: MIT
// Real numbers: every byte form and edge case as a table, then an exact
// oracle for each operation over more than a million operands per run.
//
// The oracle tests print their seed; set TUNETAB_ORACLE_SEED to draw other
// operands and TUNETAB_ORACLE_COUNT to change how many.
#include "real.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "exact_real.h"
#include "failure.h"
#include "real_testing.h"

namespace tunetab {
namespace {

using testing::BytesOf;
using testing::ExactValue;
using testing::FastOracle;
using testing::kTwo39;
using testing::kTwo40;
using testing::MakeReal;
using testing::PowerOfTwo;
using testing::RealGenerator;
using testing::RealOf;
using testing::RoundExact;
using testing::TwoTo;
using testing::U128;

// Checks the arithmetic on Reals against exact rational numbers from GMP. A nonzero Real is M x
// 2^(e - 168), with the significand M in 2^39 <= M < 2^40 and the exponent field e in 1..255; e =
// 0 means zero. The table tests compare an operation with listed bytes, and mostly also with
// RoundExact of the exact result. In the oracle tests for multiplying, dividing and adding, a draw
// function aims operand pairs at the hard cases, and RunOracle compares the code with FastOracle
// and FastOracle with RoundExact on a sample. FastOracle keeps the outcome of its last operation,
// so that is read before the next one runs. The Coverage that comes back shows whether the hard
// cases were really hit.
const mpz_class kOne = 1;

// ---------------------------------------------------------------------------
// The oracle itself: RoundExact on simple values, and the fast oracle
// against RoundExact. Wrong references would make every later test moot.

TEST(ExactReference, RoundsByTheRule) {
  const mpq_class one = 1;
  // The step between neighbouring Reals from 1 up to 2: there e = 129, and one unit of M is worth
  // 2^(129 - 168) = 2^-39.
  const mpq_class ulp = TwoTo(-39);
  EXPECT_EQ(RoundExact(one), RealOf("81 00 00 00 00 00"));
  EXPECT_EQ(RoundExact(-one), RealOf("81 00 00 00 00 80"));
  EXPECT_EQ(RoundExact(0), Real{});
  // Halfway above 1 goes away from zero, just below halfway stays.
  EXPECT_EQ(RoundExact(one + ulp / 2), RealOf("81 01 00 00 00 00"));
  EXPECT_EQ(RoundExact(-(one + ulp / 2)), RealOf("81 01 00 00 00 80"));
  // The distance to the tie is far finer than 40 bits can hold, so a reference that rounded twice,
  // or went through floating point, would see a tie here and fail.
  EXPECT_EQ(RoundExact(one + ulp / 2 - TwoTo(-100)), RealOf("81 00 00 00 00 00"));
  // Just below 2: halfway between 2 - 2^-39 and 2 carries into the exponent.
  EXPECT_EQ(RoundExact(2 - ulp / 2), RealOf("82 00 00 00 00 00"));
  EXPECT_EQ(RoundExact(2 - ulp / 2 - TwoTo(-90)), RealOf("81 FF FF FF FF 7F"));
  // Underflow after rounding; overflow at 2^127.
  EXPECT_EQ(RoundExact(TwoTo(-128)), RealOf("01 00 00 00 00 00"));
  // Below 2^-128 the field e would be 0 and the unit 2^-168. Taking off 2^-169 is half a unit, a
  // tie that rounds up to 2^-128 and is representable again. Taking off a whole unit, as the next
  // line does, leaves a value with e = 0, which becomes zero. So underflow is decided after
  // rounding, not before.
  EXPECT_EQ(RoundExact(TwoTo(-128) - TwoTo(-169)), RealOf("01 00 00 00 00 00"));
  EXPECT_EQ(RoundExact(TwoTo(-128) - TwoTo(-168)), Real{});
  EXPECT_EQ(RoundExact(TwoTo(-129)), Real{});
  // In the top binade, e = 255, the unit is 2^87. 2^127 - 2^86 is therefore halfway between the
  // largest Real and 2^127, rounds up and overflows; 2^40 less, on the next line, falls back to
  // the largest Real.
  EXPECT_EQ(RoundExact(TwoTo(127) - TwoTo(86)), std::nullopt);
  EXPECT_EQ(RoundExact(TwoTo(127) - TwoTo(86) - TwoTo(40)), RealOf("FF FF FF FF FF 7F"));
  EXPECT_EQ(RoundExact(TwoTo(127)), std::nullopt);
  EXPECT_EQ(RoundExact(-TwoTo(127)), std::nullopt);
  // M = 2^41 / 3 = 733007751850.67, rounded up to the hexadecimal AAAAAAAAAB. The leading bit is
  // not stored, since its place holds the sign, so the last byte reads 2A and not AA.
  EXPECT_EQ(RoundExact(mpq_class(1, 3)), RealOf("7F AB AA AA AA 2A"));
}

TEST(ExactReference, ExactValueOfFields) {
  EXPECT_EQ(ExactValue(Real{}), 0);
  // With an exponent byte of 0 the other five bytes count for nothing, the sign bit included.
  EXPECT_EQ(ExactValue(RealOf("00 12 34 56 78 9A")), 0);
  // Byte 5 holds the sign in its top bit and below it the seven bits of M after the leading one.
  // 40 therefore adds half of the leading bit: M = 3 x 2^38, and with e = 129 the value is 1.5.
  EXPECT_EQ(ExactValue(RealOf("81 00 00 00 00 40")), mpq_class(3, 2));
  EXPECT_EQ(ExactValue(RealOf("FF FF FF FF FF 7F")), (2 - TwoTo(-39)) * TwoTo(126));
  EXPECT_EQ(ExactValue(RealOf("01 00 00 00 00 80")), -TwoTo(-128));
}

// ---------------------------------------------------------------------------
// Byte forms.

struct ByteForm {
  const char* name;
  // Kept as a fraction so that values such as 1/10, which no Real equals, can be listed exactly.
  mpq_class value;
  const char* bytes;
  // True when the bytes stand for the value itself, false when they are the nearest Real to it.
  bool exact;
};

// The bytes run from the exponent through M, lowest byte first. For 1,000,000 the exponent byte 94
// is 148, so M = 1,000,000 x 2^(168 - 148), hexadecimal F424000000. Written from the low end that
// is 00 00 00 24 F4, and clearing the leading bit for a positive sign turns F4 into 74.
std::vector<ByteForm> ByteForms() {
  return {
      {"65536", 65536, "91 00 00 00 00 00", true},
      {"1,000,000", 1000000, "94 00 00 00 24 74", true},
      {"1", 1, "81 00 00 00 00 00", true},
      {"-1", -1, "81 00 00 00 00 80", true},
      {"0.5", mpq_class(1, 2), "80 00 00 00 00 00", true},
      {"10", 10, "84 00 00 00 00 20", true},
      {"180,000,000", 180000000, "9C 00 00 50 A9 2B", true},
      {"2^31", TwoTo(31), "A0 00 00 00 00 00", true},
      {"-2^31", -TwoTo(31), "A0 00 00 00 00 80", true},
      {"0.1", mpq_class(1, 10), "7D CD CC CC CC 4C", false},
      {"8.9985", mpq_class(89985, 10000), "84 D1 22 DB F9 0F", false},
      {"largest", (2 - TwoTo(-39)) * TwoTo(126), "FF FF FF FF FF 7F", true},
      {"smallest", TwoTo(-128), "01 00 00 00 00 00", true},
      {"-largest", -(2 - TwoTo(-39)) * TwoTo(126), "FF FF FF FF FF FF", true},
      {"1 + 2^-39", 1 + TwoTo(-39), "81 01 00 00 00 00", true},
      {"1.5", mpq_class(3, 2), "81 00 00 00 00 40", true},
      {"2 - 2^-39", 2 - TwoTo(-39), "81 FF FF FF FF 7F", true},
      {"2^126", TwoTo(126), "FF 00 00 00 00 00", true},
      {"0", 0, "00 00 00 00 00 00", true},
  };
}

TEST(RealBytes, ValuesAndBytes) {
  for (const ByteForm& form : ByteForms()) {
    SCOPED_TRACE(form.name);
    const Real x = RealOf(form.bytes);
    EXPECT_EQ(BytesText(RealToBytes(x)), form.bytes);
    if (form.exact) {
      EXPECT_EQ(ExactValue(x), form.value);
    } else {
      // Also guards the table: an entry wrongly marked as inexact fails here instead of passing
      // unnoticed.
      EXPECT_NE(ExactValue(x), form.value);
    }
    // Exact or nearest: the reference rounding gives these bytes.
    const std::optional<Real> nearest = RoundExact(form.value);
    // Stops this test before the dereference below, should the reference report an overflow.
    ASSERT_TRUE(nearest.has_value());
    EXPECT_EQ(BytesText(RealToBytes(*nearest)), form.bytes);
  }
}

TEST(RealBytes, IntegersFromRealFromInteger) {
  const struct {
    // 64 bits wide so that the same number can serve the cast to 32 bits and the exact comparison.
    std::int64_t n;
    const char* bytes;
  } cases[] = {
      {65536, "91 00 00 00 00 00"},
      {1000000, "94 00 00 00 24 74"},
      {1, "81 00 00 00 00 00"},
      {-1, "81 00 00 00 00 80"},
      {10, "84 00 00 00 00 20"},
      {180000000, "9C 00 00 50 A9 2B"},
      {-2147483648LL, "A0 00 00 00 00 80"},
      {2147483647, "9F 00 FE FF FF 7F"},
      {0, "00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const Real x = RealFromInteger(static_cast<std::int32_t>(c.n));
    EXPECT_EQ(BytesText(RealToBytes(x)), c.bytes);
    EXPECT_EQ(x, RealOf(c.bytes));
    // The integer goes to GMP as text because mpz_class has no constructor from long long, which
    // is what int64_t is on some platforms.
    EXPECT_EQ(ExactValue(x), mpq_class(mpz_class(std::to_string(c.n))));
  }
}

TEST(RealBytes, MinimumInt32) {
  // The magnitude 2^31 is one more than the largest int32, so a conversion that negated the number
  // in 32 bits would overflow on this one input.
  const Real x = RealFromInteger(std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(BytesText(RealToBytes(x)), "A0 00 00 00 00 80");
  EXPECT_EQ(ExactValue(x), -TwoTo(31));
}

// Draws 10,000 random patterns from a fixed seed, so a failure comes back on the next run. For a
// nonzero exponent the bytes and the fields must map one to one, with the leading bit of M
// restored on reading and replaced by the sign on writing.
TEST(RealBytes, RoundTripOfEveryFieldPattern) {
  RealGenerator random(1);
  for (int i = 0; i < 10000; ++i) {
    RealBytes bytes{};
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random.Bits());
    // Patterns with exponent 0 do not survive the round trip: they are read as zero and written
    // back as six zero bytes. ExponentZeroIsZeroWhateverTheRest covers them.
    if (bytes[0] == 0) continue;
    const Real x = RealFromBytes(bytes);
    EXPECT_EQ(RealToBytes(x), bytes);
    EXPECT_GE(x.significand, kTwo39);
    EXPECT_LT(x.significand, kTwo40);
    EXPECT_EQ(x.negative, (bytes[5] & 0x80) != 0);
  }
}

TEST(RealBytes, ExponentZeroIsZeroWhateverTheRest) {
  for (const char* bytes :
       {"00 00 00 00 00 00", "00 12 34 56 78 9A", "00 00 00 00 00 80", "00 FF FF FF FF FF"}) {
    SCOPED_TRACE(bytes);
    const Real zero = RealOf(bytes);
    EXPECT_TRUE(IsZero(zero));
    EXPECT_EQ(zero, Real{});
    EXPECT_EQ(BytesText(RealToBytes(zero)), "00 00 00 00 00 00");
    const Real one = RealOf("81 00 00 00 00 00");
    // The partner is negative so that a product or quotient which took over its sign would show up
    // as a byte 80 instead of plain zero.
    const Real minus_two = RealOf("82 00 00 00 00 80");
    // Every operation reads it as zero and every zero it makes is 00 x 6.
    EXPECT_EQ(RealToBytes(*RealMultiply(zero, minus_two)), RealBytes{});
    EXPECT_EQ(RealToBytes(*RealMultiply(minus_two, zero)), RealBytes{});
    EXPECT_EQ(RealToBytes(*RealDivide(zero, minus_two)), RealBytes{});
    EXPECT_EQ(*RealAddMagnitudes(zero, one), one);
    EXPECT_EQ(*RealAddMagnitudes(one, zero), one);
    EXPECT_EQ(RealToBytes(*RealAddMagnitudes(zero, zero)), RealBytes{});
    EXPECT_EQ(RoundToInteger(zero), 0);
    // Zero written with leftover bytes must be recognised as a divisor too, and not divided by
    // through its fields.
    EXPECT_EQ(RealDivide(one, zero), std::nullopt);
  }
  // Also a zero struct that carries leftovers in its other fields.
  const Real odd_zero{0x8123456789ULL, 0, true};
  // Built field by field, so it skips whatever RealFromBytes does to a zero. The operations must
  // therefore look at the exponent themselves and not rely on cleared fields.
  EXPECT_EQ(RealToBytes(odd_zero), RealBytes{});
  EXPECT_EQ(*RealMultiply(odd_zero, RealOf("81 00 00 00 00 80")), Real{});
  EXPECT_EQ(RoundToInteger(odd_zero), 0);
  EXPECT_EQ(RealDivide(odd_zero, odd_zero), std::nullopt);
}

// ---------------------------------------------------------------------------
// Edge cases of the operations.

struct BinaryCase {
  // Passed to SCOPED_TRACE, so that a failure inside a helper names its table row.
  const char* name;
  const char* a;
  const char* b;
  const char* result;  // bytes, or nullptr for an overflow
};

// Compares bytes and not fields, so that a failure prints in the notation of the tables. The
// ASSERT leaves this helper alone; the calling loop goes on with its next check.
void ExpectResult(const RealResult& got, const char* expected) {
  if (expected == nullptr) {
    EXPECT_FALSE(got.has_value()) << "got " << ResultText(got);
  } else {
    ASSERT_TRUE(got.has_value()) << "overflow, expected " << expected;
    EXPECT_EQ(BytesText(RealToBytes(*got)), expected);
  }
}

// With P = Ma x Mb, a product below 2^79 drops 39 bits and gets the exponent ea + eb - 129; from
// 2^79 on it drops 40 bits and gets one more. First row: P = (2^39 + 1) x 3 x 2^38 lies below
// 2^79, and P / 2^39 = 3 x 2^38 + 1.5 is a tie that goes up to 3 x 2^38 + 2, hence the 02. For
// 2^71 x 2^56 the exponent is 200 + 185 - 129 = 256, one too many.
TEST(RealMultiply, EdgeCases) {
  const BinaryCase cases[] = {
      {"(1 + 2^-39) x 1.5, a tie", "81 01 00 00 00 00", "81 00 00 00 00 40", "81 02 00 00 00 40"},
      {"-(1 + 2^-39) x 1.5", "81 01 00 00 00 80", "81 00 00 00 00 40", "81 02 00 00 00 C0"},
      {"(1 + 2^-39) x -1.5", "81 01 00 00 00 00", "81 00 00 00 00 C0", "81 02 00 00 00 C0"},
      {"-(1 + 2^-39) x -1.5", "81 01 00 00 00 80", "81 00 00 00 00 C0", "81 02 00 00 00 40"},
      {"(2 - 2^-39)^2", "81 FF FF FF FF 7F", "81 FF FF FF FF 7F", "82 FE FF FF FF 7F"},
      {"2^-65 x 2^-64 underflows", "40 00 00 00 00 00", "41 00 00 00 00 00", "00 00 00 00 00 00"},
      {"2^-128 x 1", "01 00 00 00 00 00", "81 00 00 00 00 00", "01 00 00 00 00 00"},
      {"2^71 x 2^56 overflows", "C8 00 00 00 00 00", "B9 00 00 00 00 00", nullptr},
      {"2^71 x 2^55", "C8 00 00 00 00 00", "B8 00 00 00 00 00", "FF 00 00 00 00 00"},
      {"0 x -1", "00 00 00 00 00 00", "81 00 00 00 00 80", "00 00 00 00 00 00"},
      {"-1 x 0", "81 00 00 00 00 80", "00 00 00 00 00 00", "00 00 00 00 00 00"},
      {"-1 x -1", "81 00 00 00 00 80", "81 00 00 00 00 80", "81 00 00 00 00 00"},
      {"1,000,000 x 65536", "94 00 00 00 24 74", "91 00 00 00 00 00", "A4 00 00 00 24 74"},
      {"0.1 x 65536 is exact", "7D CD CC CC CC 4C", "91 00 00 00 00 00", "8D CD CC CC CC 4C"},
      {"largest x 65536 overflows", "FF FF FF FF FF 7F", "91 00 00 00 00 00", nullptr},
      {"2^110 x 65536", "EF 00 00 00 00 00", "91 00 00 00 00 00", "FF 00 00 00 00 00"},
      {"2^111 x 65536 overflows", "F0 00 00 00 00 00", "91 00 00 00 00 00", nullptr},
      {"largest x 1", "FF FF FF FF FF 7F", "81 00 00 00 00 00", "FF FF FF FF FF 7F"},
      {"largest x -1", "FF FF FF FF FF 7F", "81 00 00 00 00 80", "FF FF FF FF FF FF"},
      {"largest x 2 overflows", "FF FF FF FF FF 7F", "82 00 00 00 00 00", nullptr},
      {"-largest x 2 overflows", "FF FF FF FF FF FF", "82 00 00 00 00 00", nullptr},
      {"2^-128 x 0.5 underflows", "01 00 00 00 00 00", "80 00 00 00 00 00", "00 00 00 00 00 00"},
      {"-2^-128 x 0.5 underflows to +0", "01 00 00 00 00 80", "80 00 00 00 00 00",
       "00 00 00 00 00 00"},
      // Ma x Mb = 2^79 - 2: just below 2^79, S = 2^40 - 2^-38 rounds up to
      // 2^40 and carries: an exact result just below 2^-128 gives 2^-128.
      {"2^-128 - 2^-206 rounds up to 2^-128", "41 01 00 00 00 00", "40 FE FF FF FF 7F",
       "01 00 00 00 00 00"},
      {"-(2^-128 - 2^-206) rounds to -2^-128", "41 01 00 00 00 00", "40 FE FF FF FF FF",
       "01 00 00 00 00 80"},
      // Ma x Mb = 2^79 - 2^40 - 4: S rounds to 2^40 - 2 with e = 0.
      {"2^-128 - 2^-167 - 2^-205 underflows", "41 01 00 00 00 00", "40 FC FF FF FF 7F",
       "00 00 00 00 00 00"},
      // The same carry at the top: 2^127 - 2^49 rounds to 2^127.
      {"2^127 - 2^49 overflows", "C0 01 00 00 00 00", "C0 FE FF FF FF 7F", nullptr},
      {"just below: (2^79 - 2^40 - 4) 2^48", "C0 01 00 00 00 00", "C0 FC FF FF FF 7F",
       "FF FE FF FF FF 7F"},
      // (2^40 - 1)^2 = 2^80 - 2^41 + 1: S = 2^40 - 2 + 2^-40 rounds down.
      {"all ones squared", "81 FF FF FF FF 7F", "C0 FF FF FF FF 7F", "C1 FE FF FF FF 7F"},
      // 3 x (1 + 3*2^-39) = 3 + 4.5*2^-38: a tie with P < 2^79.
      {"tie below 2^79", "82 00 00 00 00 40", "81 03 00 00 00 00", "82 05 00 00 00 40"},
      // 1.5 x (1.5 + 2^-38) = 2.25 + 1.5*2^-38: a tie with P >= 2^79.
      {"tie above 2^79", "81 00 00 00 00 40", "81 02 00 00 00 40", "82 02 00 00 00 10"},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Real a = RealOf(c.a);
    const Real b = RealOf(c.b);
    ExpectResult(RealMultiply(a, b), c.result);
    ExpectResult(RealMultiply(b, a), c.result);  // the operand order never matters
    // And the reference agrees with every line of the table.
    ExpectResult(RoundExact(ExactValue(a) * ExactValue(b)), c.result);
  }
}

// 65536 has M = 2^39 and e = 145, so multiplying by it leaves the significand untouched and adds
// 145 - 129 = 16 to the exponent. No rounding takes part, and the result can be stated without an
// oracle.
TEST(RealMultiply, By65536AddsSixteenToTheExponent) {
  RealGenerator random(65536);
  const Real k65536 = RealFromInteger(65536);
  for (int i = 0; i < 10000; ++i) {
    const Real x = random.Any();
    const RealResult product = RealMultiply(x, k65536);
    // From an exponent of 240 on the product would need 256 or more and must come back empty.
    if (x.exponent + 16 > 255) {
      EXPECT_FALSE(product.has_value()) << RealText(x);
    } else {
      ASSERT_TRUE(product.has_value()) << RealText(x);
      EXPECT_EQ(*product, MakeReal(x.significand, x.exponent + 16, x.negative));
    }
  }
}

// With Q = Ma / Mb, a quotient from 1 on is scaled by 2^39 and gets the exponent ea - eb + 129;
// one below 1 is scaled by 2^40 and gets ea - eb + 128. For 1 / (2 - 2^-39) the scaled quotient is
// a hair above 2^39 + 1/2, so it rounds up to 2^39 + 1 and the bytes read 80 01.
TEST(RealDivide, EdgeCases) {
  const BinaryCase cases[] = {
      {"65536 / 180,000,000", "91 00 00 00 00 00", "9C 00 00 50 A9 2B", "75 05 F7 2E E3 3E"},
      {"65536 / 100,000,000", "91 00 00 00 00 00", "9B 00 00 20 BC 3E", "76 84 11 77 CC 2B"},
      {"65536 / 125,000,000", "91 00 00 00 00 00", "9B 00 00 28 6B 6E", "76 37 41 5F 70 09"},
      {"1 / (2 - 2^-39)", "81 00 00 00 00 00", "81 FF FF FF FF 7F", "80 01 00 00 00 00"},
      {"(2 - 2^-39) / 1", "81 FF FF FF FF 7F", "81 00 00 00 00 00", "81 FF FF FF FF 7F"},
      {"2^-128 / 2 underflows", "01 00 00 00 00 00", "82 00 00 00 00 00", "00 00 00 00 00 00"},
      {"-2^-128 / 2 underflows to +0", "01 00 00 00 00 80", "82 00 00 00 00 00",
       "00 00 00 00 00 00"},
      {"largest / 0.5 overflows", "FF FF FF FF FF 7F", "80 00 00 00 00 00", nullptr},
      {"largest / -0.5 overflows", "FF FF FF FF FF 7F", "80 00 00 00 00 80", nullptr},
      {"largest / 1", "FF FF FF FF FF 7F", "81 00 00 00 00 00", "FF FF FF FF FF 7F"},
      {"2^-128 / 1", "01 00 00 00 00 00", "81 00 00 00 00 00", "01 00 00 00 00 00"},
      {"2^-127 / 2", "02 00 00 00 00 00", "82 00 00 00 00 00", "01 00 00 00 00 00"},
      {"0 / -1", "00 00 00 00 00 00", "81 00 00 00 00 80", "00 00 00 00 00 00"},
      {"-1 / 2", "81 00 00 00 00 80", "82 00 00 00 00 00", "80 00 00 00 00 80"},
      {"1 / -2", "81 00 00 00 00 00", "82 00 00 00 00 80", "80 00 00 00 00 80"},
      {"-1 / -2", "81 00 00 00 00 80", "82 00 00 00 00 80", "80 00 00 00 00 00"},
      {"1 / 10", "81 00 00 00 00 00", "84 00 00 00 00 20", "7D CD CC CC CC 4C"},
      {"1 / 3", "81 00 00 00 00 00", "82 00 00 00 00 40", "7F AB AA AA AA 2A"},
      {"x / x", "9C 00 00 50 A9 2B", "9C 00 00 50 A9 2B", "81 00 00 00 00 00"},
      // Quotients just below 2 and just above 1/2, the ends of 1/2 < Q < 2.
      {"(2 - 2^-39) / (1 + 2^-39)", "81 FF FF FF FF 7F", "81 01 00 00 00 00", "81 FD FF FF FF 7F"},
      {"(1 + 2^-39) / (2 - 2^-39)", "81 01 00 00 00 00", "81 FF FF FF FF 7F", "80 02 00 00 00 00"},
      {"2^-64 / 2^64 = 2^-128", "41 00 00 00 00 00", "C1 00 00 00 00 00", "01 00 00 00 00 00"},
      {"2^-64 / 2^65 underflows", "41 00 00 00 00 00", "C2 00 00 00 00 00", "00 00 00 00 00 00"},
      {"2^63 / 2^-63 = 2^126", "C0 00 00 00 00 00", "42 00 00 00 00 00", "FF 00 00 00 00 00"},
      {"2^63 / 2^-64 overflows", "C0 00 00 00 00 00", "41 00 00 00 00 00", nullptr},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Real a = RealOf(c.a);
    const Real b = RealOf(c.b);
    ExpectResult(RealDivide(a, b), c.result);
    // The divisors in this table are all nonzero, as the exact division needs; zero divisors have
    // a test of their own below.
    ExpectResult(RoundExact(ExactValue(a) / ExactValue(b)), c.result);
  }
}

// The divisor must be tested before the dividend: 0 / 0 has to be empty too, although a zero
// dividend otherwise gives zero.
TEST(RealDivide, ByZeroIsEmptyWhateverTheDividend) {
  for (const char* dividend : {"81 00 00 00 00 00", "00 00 00 00 00 00", "FF FF FF FF FF FF",
                               "01 00 00 00 00 00", "00 12 34 56 78 9A"}) {
    for (const char* divisor : {"00 00 00 00 00 00", "00 00 00 00 00 80", "00 FF FF FF FF FF"}) {
      SCOPED_TRACE(std::string(dividend) + " / " + divisor);
      EXPECT_EQ(RealDivide(RealOf(dividend), RealOf(divisor)), std::nullopt);
    }
  }
}

// The d in the names is the distance of the exponents, by which the smaller significand is shifted
// right. At d = 40 it is worth at least 1/2 and less than 1 unit, so it can still lift the sum by
// one; from d = 41 on it is worth less than 1/2 and changes nothing. With equal exponents the sum
// of the significands reaches 2^40 and is halved: 2^39 + 1 plus 2^39 gives 2^39 + 1/2, a tie that
// rounds up to 2^39 + 1.
TEST(RealAddMagnitudes, EdgeCases) {
  const BinaryCase cases[] = {
      {"1 + 1", "81 00 00 00 00 00", "81 00 00 00 00 00", "82 00 00 00 00 00"},
      {"1 + 2^-40, a tie", "81 00 00 00 00 00", "59 00 00 00 00 00", "81 01 00 00 00 00"},
      {"2^-40 + 1, a tie", "59 00 00 00 00 00", "81 00 00 00 00 00", "81 01 00 00 00 00"},
      {"1 + (2^-40 - 2^-80), just below the tie", "81 00 00 00 00 00", "58 FF FF FF FF 7F",
       "81 00 00 00 00 00"},
      {"1 + (2^-40 + 2^-79), just above the tie", "81 00 00 00 00 00", "59 01 00 00 00 00",
       "81 01 00 00 00 00"},
      {"1 + (2^-39 - 2^-79), d = 40", "81 00 00 00 00 00", "59 FF FF FF FF 7F",
       "81 01 00 00 00 00"},
      {"1 + 2^-41, d = 41", "81 00 00 00 00 00", "58 00 00 00 00 00", "81 00 00 00 00 00"},
      {"1 + (2^-41 - 2^-81), d = 42", "81 00 00 00 00 00", "57 FF FF FF FF 7F",
       "81 00 00 00 00 00"},
      {"1 + 2^-100", "81 00 00 00 00 00", "1D 00 00 00 00 00", "81 00 00 00 00 00"},
      {"(1 + 2^-39) + 2^-40, a tie", "81 01 00 00 00 00", "59 00 00 00 00 00", "81 02 00 00 00 00"},
      {"(2 - 2^-39) + 2^-39 carries", "81 FF FF FF FF 7F", "5A 00 00 00 00 00",
       "82 00 00 00 00 00"},
      {"(2 - 2^-39) + 2^-40, tie at the carry", "81 FF FF FF FF 7F", "59 00 00 00 00 00",
       "82 00 00 00 00 00"},
      {"(2 - 2^-39) + (2^-40 - 2^-80)", "81 FF FF FF FF 7F", "58 FF FF FF FF 7F",
       "81 FF FF FF FF 7F"},
      {"(2 - 2^-39) + (2 - 2^-39)", "81 FF FF FF FF 7F", "81 FF FF FF FF 7F", "82 FF FF FF FF 7F"},
      // Equal exponents, sum >= 2^40: odd sums are halfway after the halving.
      {"(1 + 2^-39) + 1, halved tie", "81 01 00 00 00 00", "81 00 00 00 00 00",
       "82 01 00 00 00 00"},
      {"(1 + 3*2^-39) + 1", "81 03 00 00 00 00", "81 00 00 00 00 00", "82 02 00 00 00 00"},
      {"1.5 + 1.5", "81 00 00 00 00 40", "81 00 00 00 00 40", "82 00 00 00 00 40"},
      {"10 + 5", "84 00 00 00 00 20", "83 00 00 00 00 20", "84 00 00 00 00 70"},
      {"0 + 7", "00 00 00 00 00 00", "83 00 00 00 00 60", "83 00 00 00 00 60"},
      {"7 + 0", "83 00 00 00 00 60", "00 00 00 00 00 00", "83 00 00 00 00 60"},
      {"0 + 0", "00 00 00 00 00 00", "00 00 00 00 00 00", "00 00 00 00 00 00"},
      {"largest + largest overflows", "FF FF FF FF FF 7F", "FF FF FF FF FF 7F", nullptr},
      {"largest + half its ulp overflows", "FF FF FF FF FF 7F", "D7 00 00 00 00 00", nullptr},
      {"largest + just under half its ulp", "FF FF FF FF FF 7F", "D6 FF FF FF FF 7F",
       "FF FF FF FF FF 7F"},
      {"2^126 + 2^126 overflows", "FF 00 00 00 00 00", "FF 00 00 00 00 00", nullptr},
      {"2^125 + 2^125", "FE 00 00 00 00 00", "FE 00 00 00 00 00", "FF 00 00 00 00 00"},
      {"largest + 2^-128", "FF FF FF FF FF 7F", "01 00 00 00 00 00", "FF FF FF FF FF 7F"},
      {"2^-128 + 2^-128", "01 00 00 00 00 00", "01 00 00 00 00 00", "02 00 00 00 00 00"},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Real a = RealOf(c.a);
    const Real b = RealOf(c.b);
    ExpectResult(RealAddMagnitudes(a, b), c.result);
    // Which operand is the larger must be found out by the addition, so the swapped call has to
    // give the same bytes.
    ExpectResult(RealAddMagnitudes(b, a), c.result);
    ExpectResult(RoundExact(ExactValue(a) + ExactValue(b)), c.result);
  }
}

// The signs are never read: a negative operand adds its magnitude, also
// beside a zero, whose early return must not keep the sign either.
TEST(RealAddMagnitudes, SignsAreNotRead) {
  const BinaryCase cases[] = {
      {"-1 + 2", "81 00 00 00 00 80", "82 00 00 00 00 00", "82 00 00 00 00 40"},
      {"-1 + -1", "81 00 00 00 00 80", "81 00 00 00 00 80", "82 00 00 00 00 00"},
      {"-7 + 0", "83 00 00 00 00 E0", "00 00 00 00 00 00", "83 00 00 00 00 60"},
      {"-(largest) + largest overflows", "FF FF FF FF FF FF", "FF FF FF FF FF 7F", nullptr},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Real a = RealOf(c.a);
    const Real b = RealOf(c.b);
    ExpectResult(RealAddMagnitudes(a, b), c.result);
    ExpectResult(RealAddMagnitudes(b, a), c.result);
    // The reference adds the absolute values, not the signed ones: for -1 + 2 it expects 3, where
    // a signed sum would be 1.
    ExpectResult(RoundExact(abs(ExactValue(a)) + abs(ExactValue(b))), c.result);
  }
}

struct RoundCase {
  const char* name;
  // Must be a Real exactly; the test checks that before it rounds.
  mpq_class x;
  std::optional<std::int64_t> result;  // empty: out of range (the callers' error 207)
};

// Halves go away from zero, and the range is judged after rounding. It is not symmetric:
// 2,147,483,647.5 rounds to 2^31, which is one too large, while -2,147,483,647.5 rounds to -2^31,
// which still fits. On the negative side the first value refused is -2,147,483,648.5.
TEST(RoundToInteger, Table) {
  const RoundCase cases[] = {
      {"0.5", mpq_class(1, 2), 1},
      {"-0.5", mpq_class(-1, 2), -1},
      {"1.5", mpq_class(3, 2), 2},
      {"-1.5", mpq_class(-3, 2), -2},
      {"2.5", mpq_class(5, 2), 3},
      {"-2.5", mpq_class(-5, 2), -3},
      {"0.5 - 2^-40", mpq_class(1, 2) - TwoTo(-40), 0},
      {"-(0.5 - 2^-40)", TwoTo(-40) - mpq_class(1, 2), 0},
      {"0.25", mpq_class(1, 4), 0},
      {"2^-128", TwoTo(-128), 0},
      {"-2^-128", -TwoTo(-128), 0},
      {"0", 0, 0},
      {"1", 1, 1},
      {"-1", -1, -1},
      {"1.4999...", mpq_class(3, 2) - TwoTo(-39), 1},
      {"6,300,120.5", mpq_class(12600241, 2), 6300121},
      {"2,147,483,647", 2147483647, 2147483647},
      {"2,147,483,647.5 - 2^-9", mpq_class(4294967295L, 2) - TwoTo(-9), 2147483647},
      {"2,147,483,647.5", mpq_class(4294967295L, 2), std::nullopt},
      {"2^31", TwoTo(31), std::nullopt},
      {"2^32", TwoTo(32), std::nullopt},
      {"2^40", TwoTo(40), std::nullopt},
      {"largest", (2 - TwoTo(-39)) * TwoTo(126), std::nullopt},
      {"-2^31", -TwoTo(31), -2147483648LL},
      {"-2,147,483,647.5", -mpq_class(4294967295L, 2), -2147483648LL},
      {"-(2^31 + 2^-8)", -(TwoTo(31) + TwoTo(-8)), -2147483648LL},
      {"-2,147,483,648.5 + 2^-8", -mpq_class(4294967297L, 2) + TwoTo(-8), -2147483648LL},
      {"-2,147,483,648.5", -mpq_class(4294967297L, 2), std::nullopt},
      {"-2^31 - 1", -TwoTo(31) - 1, std::nullopt},
      {"-2^32", -TwoTo(32), std::nullopt},
      {"-largest", -(2 - TwoTo(-39)) * TwoTo(126), std::nullopt},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Real> x = RoundExact(c.x);
    ASSERT_TRUE(x.has_value());
    // Without this check RoundExact could quietly move x, and the row would test a number other
    // than the one it names. A half that had slipped to a neighbour would then prove nothing about
    // ties.
    ASSERT_EQ(ExactValue(*x), c.x) << "not a Real";
    const std::optional<std::int64_t> got = RoundToInteger(*x);
    EXPECT_EQ(got, c.result);
  }
}

TEST(RealMultiply, OverflowIsEmpty) {
  EXPECT_EQ(RealMultiply(RealOf("81 00 00 00 00 00"), RealOf("81 00 00 00 00 00")),
            RealOf("81 00 00 00 00 00"));
  EXPECT_EQ(RealMultiply(RealOf("C8 00 00 00 00 00"), RealOf("B9 00 00 00 00 00")), std::nullopt);
}

// The three steps of the tuning word in this arithmetic; empty where one
// of them fails.
std::optional<std::int32_t> Word(std::int32_t f, std::int32_t c) {
  const Real k65536 = RealFromInteger(65536);
  const RealResult t = RealDivide(k65536, RealFromInteger(c));
  const RealResult u = RealMultiply(RealFromInteger(f), k65536);
  // A zero c leaves t empty and a product out of range leaves u empty; both are looked at before
  // they are dereferenced below.
  if (!t || !u) return std::nullopt;
  const RealResult v = RealMultiply(*u, *t);
  if (!v) return std::nullopt;
  return RoundToInteger(*v);
}

// Pins down that rounding after each step is part of the result. The exact quotient 264035 x 2^32
// / 180,000,000 is about 6,300,120.499996 and would round to 6,300,120. The three Real steps end
// on exactly 6,300,120.5, which goes up to 6,300,121, hexadecimal 6021D9.
TEST(RealArithmetic, TuningWordSteps) {
  const Real k65536 = RealFromInteger(65536);
  const Real t = *RealDivide(k65536, RealFromInteger(180000000));
  const Real u = *RealMultiply(RealFromInteger(264035), k65536);
  const Real v = *RealMultiply(u, t);
  EXPECT_EQ(ExactValue(v), mpq_class(12600241, 2));  // 6,300,120.5 exactly
  EXPECT_EQ(RoundToInteger(v), 6300121);
  EXPECT_EQ(Word(264035, 180000000), 0x006021D9);
  EXPECT_EQ(Word(47432424, 100000000), 2037207098);
  EXPECT_EQ(Word(299046, 180000000), 0x006CE11C);
  EXPECT_EQ(Word(568432, 100000000), 0x01748711);
  EXPECT_EQ(Word(178495, 125000000), 0x005D9532);
  // The pair around the upper limit: 89,999,999 gives 2^31 - 23.86, which rounds to 2^31 - 24 and
  // fits, while 90,000,000 gives 2^31 itself, which is out of range.
  EXPECT_EQ(Word(89999999, 180000000), 0x7FFFFFE8);
  EXPECT_EQ(Word(90000000, 180000000), std::nullopt);
  EXPECT_EQ(Word(-1, 180000000), -24);
  EXPECT_EQ(Word(1, 0), std::nullopt);
}

// ---------------------------------------------------------------------------
// The exact oracle.

// Counts what the drawn operands hit, to show that the hard cases occur.
struct Coverage {
  long ties = 0;     // exact result halfway between two Reals
  long exact = 0;    // exact result representable
  long carries = 0;  // rounding reached 2^40
  // Nonzero operands or not, this counts what the oracle calls an underflow, not every zero
  // result.
  long underflows = 0;
  long rounded_up_to_smallest = 0;  // exact below 2^-128, result 2^-128
  long overflows = 0;
  long smallest = 0;  // result exponent 1
  long largest = 0;   // result exponent 255

  // Takes in the outcome of one operation; the flags add up as 0 or 1.
  void Count(const FastOracle::Outcome& o) {
    ties += o.tie;
    exact += o.exact;
    carries += o.carry;
    underflows += o.underflow;
    overflows += o.overflow;
    smallest += o.exponent == 1;
    largest += o.exponent == 255;
    // A carry that ends at exponent 1 started at exponent 0, so the value lay below 2^-128 before
    // rounding and was saved from becoming zero.
    rounded_up_to_smallest += o.carry && o.exponent == 1;
  }
};

// Whether the exact value lies halfway between two Reals, by mpq; for a
// result that is a nonzero Real.
bool IsHalfway(const mpq_class& exact, const Real& rounded) {
  // Works on magnitudes, since rounding treats both signs alike. Ties go away from zero, so at a
  // tie the result exceeds the exact magnitude by half a unit; a result that was rounded down
  // gives a negative difference and cannot match.
  const mpq_class magnitude = abs(exact);
  const mpq_class result = abs(ExactValue(rounded));
  // Half the unit of the exact value's binade: the result's, or half of
  // that when the rounding carried into the next binade.
  const bool carried = rounded.significand == kTwo39 && magnitude < result;
  // The unit at exponent e is 2^(e - 168), so half of it is 2^(e - 169), and 2^(e - 170) after a
  // carry. Example: 2 - 2^-40 rounds to 2, which has e = 130 and M = 2^39; the difference 2^-40
  // equals 2^(130 - 170), so it is a tie.
  return result - magnitude == TwoTo(rounded.exponent - 168 - (carried ? 2 : 1));
}

// Runs one oracle: draw(i) gives the operands, run(a, b) the code's result,
// fast(a, b) the fast oracle's, exact(a, b) the exact value for the slow mpq
// reference, which also checks every 31st draw (31: every kind of draw).
template <class Draw, class Run, class Fast, class Exact>
Coverage RunOracle(const char* name, const FastOracle& oracle, Draw draw, Run run, Fast fast,
                   Exact exact) {
  // The oracle argument must be the same object that fast calls, because the outcome is read back
  // from it through last().
  Coverage coverage;
  const long count = testing::OracleCount();
  long mismatches = 0;
  long oracle_mismatches = 0;
  long checked_by_reference = 0;
  for (long i = 0; i < count; ++i) {
    const auto [a, b] = draw(i);
    const RealResult got = run(a, b);
    const std::optional<Real> expected = fast(a, b);
    // Has to follow fast directly: last() describes the latest operation, and the sampled check
    // further down relies on the same state.
    coverage.Count(oracle.last());
    if (got != expected) {
      // Prints the first ten differences and counts the rest, so that a broken operation does not
      // flood the log with a million reports.
      if (++mismatches <= 10) {
        ADD_FAILURE() << name << " #" << i << ": " << RealText(a) << " , " << RealText(b)
                      << "\n  got      " << ResultText(got) << "\n  expected "
                      << ResultText(expected);
      }
    }
    // 31 shares no factor with the 8 kinds of draw, so the sample moves through them one after
    // another; a step of 32 would meet kind 0 over and over.
    if (i % 31 == 0) {
      ++checked_by_reference;
      const mpq_class value = exact(a, b);
      const std::optional<Real> reference = RoundExact(value);
      // The test for a tie needs a rounded neighbour to measure from, so it is left out for
      // overflows and zeros, where the results alone are compared.
      const bool nonzero = reference && !IsZero(*reference);
      const bool halfway = nonzero && IsHalfway(value, *reference);
      if ((reference != expected || (nonzero && halfway != oracle.last().tie)) &&
          ++oracle_mismatches <= 10) {
        ADD_FAILURE() << name << " fast oracle disagrees with RoundExact #" << i << ": "
                      << RealText(a) << " , " << RealText(b) << "\n  fast       "
                      << ResultText(expected) << " tie " << oracle.last().tie << "\n  RoundExact "
                      << ResultText(reference) << " tie " << halfway;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << name << ": mismatches out of " << count;
  EXPECT_EQ(oracle_mismatches, 0) << name;
  std::printf(
      "[ coverage ] %s: %ld operations (%ld also by mpq): exact %ld, ties %ld, "
      "carries %ld, underflows %ld, rounded up to 2^-128 %ld, smallest %ld, "
      "largest %ld, overflows %ld\n",
      name, count, checked_by_reference, coverage.exact, coverage.ties, coverage.carries,
      coverage.underflows, coverage.rounded_up_to_smallest, coverage.smallest, coverage.largest,
      coverage.overflows);
  std::fflush(stdout);
  return coverage;
}

// The least of each kind that a run must hit: a thousandth of the draws.
long AtLeast() { return testing::OracleCount() / 1000; }

// Exponent fields ea, eb, both in 1..255, with ea + eb = sum.
std::pair<int, int> ExponentsWithSum(RealGenerator& random, int sum) {
  // Limits ea so that eb = sum - ea stays in 1..255 as well; sum must lie in 2..510. For sum = 381
  // ea runs from 126 to 255 and eb from 255 down to 126; for sum = 126 both run between 1 and 125.
  const int lo = sum - 255 > 1 ? sum - 255 : 1;
  const int hi = sum - 1 < 255 ? sum - 1 : 255;
  const int ea = static_cast<int>(random.Uniform(lo, hi));
  return {ea, sum - ea};
}

// ea - eb = difference.
std::pair<int, int> ExponentsWithDifference(RealGenerator& random, int difference) {
  // The same for a fixed difference, which must lie in -254..254. For 126, ea runs from 127 to 255
  // and eb from 1 to 129; for -126 the two ranges change places.
  const int lo = difference + 1 > 1 ? difference + 1 : 1;
  const int hi = difference + 255 < 255 ? difference + 255 : 255;
  const int ea = static_cast<int>(random.Uniform(lo, hi));
  return {ea, ea - difference};
}

// Significands whose product lies near 2^79: Ma * Mb in 2^79 + [-w, w].
std::pair<std::uint64_t, std::uint64_t> ProductNear2To79(RealGenerator& random) {
  const U128 target = static_cast<U128>(1) << 79;
  for (;;) {
    const std::uint64_t mb =
        random.Chance(20) ? 0xB504F333F9ULL + random.Uniform(-50, 50) : random.Uniform40();
    const std::int64_t delta = random.Uniform(-3, 3);
    // The division rounds down, so delta = 0 gives a product less than one mb below 2^79 or equal
    // to it, and each step of delta moves it by a whole mb. A negative delta wraps when cast, and
    // the unsigned sum wraps back to the intended value.
    const auto ma = static_cast<std::uint64_t>(target / mb) + static_cast<std::uint64_t>(delta);
    // For mb near 2^39 the partner can come out at 2^40 or above, and for mb near 2^40 just below
    // 2^39; such pairs are drawn again. The order is then mixed so that neither operand is tied to
    // one role.
    if (ma >= kTwo39 && ma < kTwo40)
      return random.Chance(50) ? std::pair{ma, mb} : std::pair{mb, ma};
  }
}

// Significands with Ma * Mb in [2^79 - 2^38, 2^79): S rounds up to 2^40.
std::pair<std::uint64_t, std::uint64_t> ProductCarrying(RealGenerator& random) {
  // A product below 2^79 is divided by 2^39 for rounding. From 2^79 - 2^38 on that gives at least
  // 2^40 - 1/2, which rounds to 2^40, one more than a significand can hold, and so forces the
  // carry.
  const U128 target = static_cast<U128>(1) << 79;
  const U128 low = target - (static_cast<U128>(1) << 38);
  for (;;) {
    const std::uint64_t mb = random.Uniform40();
    const auto ma = static_cast<std::uint64_t>((low + mb - 1) / mb);  // ceil(low / mb)
    if (ma < kTwo39 || ma >= kTwo40) continue;
    // The smallest multiple of mb that reaches the window may jump over it: the window is 2^38
    // wide and mb at least 2^39. Many draws therefore fail this test, and the loop tries another
    // mb.
    if (static_cast<U128>(ma) * mb < target) {
      return random.Chance(50) ? std::pair{ma, mb} : std::pair{mb, ma};
    }
  }
}

TEST(RealOracle, Multiply) {
  RealGenerator random(testing::OracleSeed("RealOracle.Multiply"));
  // One object for the whole test: the lambda given as fast calls it by reference, and RunOracle
  // reads the outcome from it.
  FastOracle oracle;
  const auto draw = [&](long i) -> std::pair<Real, Real> {
    std::uint64_t ma = 0, mb = 0;
    int ea = 0, eb = 0;
    switch (i % 8) {
      case 0:  // uniform
        ma = random.Uniform40();
        mb = random.Uniform40();
        ea = random.Exponent();
        eb = random.Exponent();
        break;
      case 1:  // shaped significands, mid exponents
        ma = random.Significand();
        mb = random.Significand();
        // Sums from 150 to 360 put the result's exponent between 21 and 232, far from both ends,
        // so that the rounding is what gets tested here and not the range.
        std::tie(ea, eb) = ExponentsWithSum(random, static_cast<int>(random.Uniform(150, 360)));
        break;
      case 2:  // one operand with few bits: exact ties
        ma = random.Significand();
        // Few bits in one significand leave few nonzero bits below the rounding place, so the
        // dropped part is exactly one half far more often than with random operands.
        mb = random.FewBits(static_cast<int>(random.Uniform(1, 12)));
        if (random.Chance(50)) std::swap(ma, mb);
        std::tie(ea, eb) = ExponentsWithSum(random, static_cast<int>(random.Uniform(150, 360)));
        break;
      case 3:  // products just above and below 2^79
        std::tie(ma, mb) = ProductNear2To79(random);
        std::tie(ea, eb) = ExponentsWithSum(random, static_cast<int>(random.Uniform(150, 360)));
        break;
      case 4:  // products that round up to 2^40
        std::tie(ma, mb) = ProductCarrying(random);
        // These products carry, so the final exponent is the sum less 128. A sum of 129 starts at
        // exponent 0 and is lifted to 1, the smallest Real; 128 and below end as zero.
        std::tie(ea, eb) = ExponentsWithSum(random, static_cast<int>(random.Uniform(126, 132)));
        if (random.Chance(30)) {
          // The same carry at the top: a sum of 383 ends at exponent 255, and 384 starts at 255
          // and overflows because of the carry.
          std::tie(ea, eb) = ExponentsWithSum(random, static_cast<int>(random.Uniform(381, 386)));
        }
        break;
      case 5:  // the underflow edge: results around 2^-128
      case 6:  // the overflow edge: results around 2^127
      {
        switch (random.Uniform(0, 2)) {
          case 0:
            std::tie(ma, mb) = ProductNear2To79(random);
            break;
          case 1:
            std::tie(ma, mb) = ProductCarrying(random);
            break;
          default:
            ma = random.Significand();
            mb = random.Significand();
        }
        // The exponent of a product is the sum less 129 or 128, plus one for a carry. 125 to 132
        // therefore spreads results to both sides of exponent 1, and 381 to 387 to both sides of
        // 255.
        const int sum = i % 8 == 5 ? static_cast<int>(random.Uniform(125, 132))
                                   : static_cast<int>(random.Uniform(381, 387));
        std::tie(ea, eb) = ExponentsWithSum(random, sum);
        break;
      }
      default:  // all ones against anything
        ma = kTwo40 - 1 - static_cast<std::uint64_t>(random.Uniform(0, 2));
        mb = random.Chance(50) ? kTwo40 - 1 - static_cast<std::uint64_t>(random.Uniform(0, 2))
                               : random.Significand();
        // 2 to 510 is the full range two exponent fields can add up to, so results far outside the
        // range of a Real come up as well.
        std::tie(ea, eb) = ExponentsWithSum(random, static_cast<int>(random.Uniform(2, 510)));
        break;
    }
    return {MakeReal(ma, ea, random.Chance(50)), MakeReal(mb, eb, random.Chance(50))};
  };
  const Coverage coverage = RunOracle(
      "RealMultiply", oracle, draw,
      [](Real a, Real b) {
        const RealResult ab = RealMultiply(a, b);
        const RealResult ba = RealMultiply(b, a);
        // When the two orders disagree, neither product is passed on. A Real with exponent 0 and
        // significand 1, which is not a normal form, takes their place to make the comparison in
        // RunOracle fail.
        return ab == ba ? ab : RealResult{Real{1, 0, false}};  // order must not matter
      },
      [&](Real a, Real b) { return oracle.Multiply(a, b); },
      [](Real a, Real b) { return mpq_class(ExactValue(a) * ExactValue(b)); });
  // Ties need ten times the usual share, because the draws with few bits are there to produce them
  // in bulk.
  EXPECT_GT(coverage.ties, 10 * AtLeast());
  EXPECT_GT(coverage.carries, AtLeast());
  EXPECT_GT(coverage.underflows, AtLeast());
  EXPECT_GT(coverage.rounded_up_to_smallest, AtLeast());
  EXPECT_GT(coverage.smallest, AtLeast());
  EXPECT_GT(coverage.largest, AtLeast());
  EXPECT_GT(coverage.overflows, AtLeast());
}

// Mb odd; Ma with Ma * 2^s mod Mb = (Mb + offset) / 2: quotients within a
// hair of halfway (no exact tie exists).
std::pair<std::uint64_t, std::uint64_t> QuotientNearHalf(RealGenerator& random) {
  for (;;) {
    // mb must be odd, or 2 would have no inverse modulo mb and the equation for ma could not be
    // solved.
    const std::uint64_t mb = random.Uniform40() | 1;
    const int s = random.Chance(50) ? 40 : 39;
    // inverse of 2^s modulo mb: ((mb + 1) / 2)^s
    U128 inverse = 1, base = (mb + 1) / 2;
    // Raises the inverse of 2, which is (mb + 1) / 2, to the power s by repeated squaring. With mb
    // = 7 the inverse is 4, since 2 x 4 = 8 leaves 1. The factors stay below mb, so a product
    // stays below 2^80 and fits the 128 bits.
    for (int k = s; k > 0; k >>= 1) {
      if (k & 1) inverse = inverse * base % mb;
      base = base * base % mb;
    }
    const std::int64_t offset = random.Uniform(-3, 3) * 2 + 1;  // odd, so (mb + offset) is even
    // The remainder asked for is (mb + offset) / 2, which puts the fraction of the scaled quotient
    // at 1/2 + offset / (2 mb). With offset in -5..7 and mb at least 2^39, that is less than 2^-37
    // away from one half.
    const U128 target = static_cast<U128>((static_cast<std::int64_t>(mb) + offset) / 2) % mb;
    const auto c = static_cast<std::uint64_t>(target * inverse % mb);
    // s = 40 needs Ma < Mb (Q < 1); s = 39 needs Mb <= Ma.
    const std::uint64_t ma = s == 40 ? c : c + mb;
    // The solution is fixed by mb, s and offset and may not be a 40-bit significand; then new
    // values are drawn.
    if (ma >= kTwo39 && ma < kTwo40 && (s == 40) == (ma < mb)) return {ma, mb};
  }
}

TEST(RealOracle, Divide) {
  RealGenerator random(testing::OracleSeed("RealOracle.Divide"));
  FastOracle oracle;
  long zero_divisors = 0;
  const auto draw = [&](long i) -> std::pair<Real, Real> {
    std::uint64_t ma = 0, mb = 0;
    int ea = 0, eb = 0;
    switch (i % 8) {
      case 0:
        ma = random.Uniform40();
        mb = random.Uniform40();
        ea = random.Exponent();
        eb = random.Exponent();
        break;
      case 1:
        ma = random.Significand();
        mb = random.Significand();
        std::tie(ea, eb) =
            ExponentsWithDifference(random, static_cast<int>(random.Uniform(-100, 100)));
        break;
      case 2:  // quotients near 1, and exactly 1
      {
        ma = random.Significand();
        const std::int64_t delta = random.Uniform(-8, 8);
        mb = ma + static_cast<std::uint64_t>(delta);
        // A neighbour outside the range of significands is replaced by ma itself, which gives the
        // quotient exactly 1.
        if (mb < kTwo39 || mb >= kTwo40) mb = ma;
        std::tie(ea, eb) =
            ExponentsWithDifference(random, static_cast<int>(random.Uniform(-126, 126)));
        break;
      }
      case 3:  // within a hair of halfway
      case 4:
        // Two of the eight kinds go here because a quotient has no exact ties; these near misses
        // are the hardest test of its rounding.
        std::tie(ma, mb) = QuotientNearHalf(random);
        std::tie(ea, eb) =
            ExponentsWithDifference(random, static_cast<int>(random.Uniform(-120, 120)));
        break;
      case 5:  // the underflow edge
        ma = random.Significand();
        // An mb equal to ma or just above it keeps the quotient at 1 or a hair below. That is
        // where the exponent drops by one, so it decides between the smallest Real and zero.
        mb = random.Chance(30) ? ma + static_cast<std::uint64_t>(random.Uniform(0, 2))
                               : random.Significand();
        if (mb >= kTwo40) mb = ma;
        std::tie(ea, eb) =
            ExponentsWithDifference(random, static_cast<int>(random.Uniform(-131, -126)));
        break;
      case 6:  // the overflow edge
        ma = random.Significand();
        // Here mb is equal to ma or just below it, so the quotient is 1 or slightly more and takes
        // the higher exponent: a difference of 126 still gives 255, and 127 overflows.
        mb = random.Chance(30) ? ma - static_cast<std::uint64_t>(random.Uniform(0, 2))
                               : random.Significand();
        if (mb < kTwo39) mb = ma;
        std::tie(ea, eb) =
            ExponentsWithDifference(random, static_cast<int>(random.Uniform(124, 128)));
        break;
      default:  // all ones, 2^39
        ma = random.Chance(50) ? kTwo40 - 1 - static_cast<std::uint64_t>(random.Uniform(0, 2))
                               : kTwo39 + static_cast<std::uint64_t>(random.Uniform(0, 2));
        mb = random.Chance(50) ? kTwo40 - 1 - static_cast<std::uint64_t>(random.Uniform(0, 2))
                               : kTwo39 + static_cast<std::uint64_t>(random.Uniform(0, 2));
        if (random.Chance(50)) std::swap(ma, mb);
        std::tie(ea, eb) =
            ExponentsWithDifference(random, static_cast<int>(random.Uniform(-254, 254)));
        break;
    }
    Real a = MakeReal(ma, ea, random.Chance(50));
    // Zero is put in for the dividend alone. The reference divides by the exact value of b, and
    // GMP traps on a division by zero, so zero divisors wait for the loop after the oracle run.
    if (random.Uniform(0, 999) == 0) a = Real{};  // a zero dividend
    return {a, MakeReal(mb, eb, random.Chance(50))};
  };
  const Coverage coverage = RunOracle(
      "RealDivide", oracle, draw, [](Real a, Real b) { return RealDivide(a, b); },
      [&](Real a, Real b) { return oracle.Divide(a, b); },
      [](Real a, Real b) { return mpq_class(ExactValue(a) / ExactValue(b)); });
  // A tie would mean Ma x 2^(s + 1) = (2k + 1) x Mb with s = 39 or 40. The factor 2k + 1 is odd,
  // so 2^40 would have to divide Mb, which is nonzero and less than 2^40.
  EXPECT_EQ(coverage.ties, 0) << "a quotient of 40-bit significands is never halfway";
  // For Ma < Mb the scaled quotient is at most 2^40 - 2^40 / Mb, which is less than 2^40 - 1; for
  // Ma >= Mb it is at most 2^40 - 1. Neither comes within 1/2 of 2^40.
  EXPECT_EQ(coverage.carries, 0) << "nor does it round up to 2^40";
  EXPECT_GT(coverage.exact, AtLeast());
  EXPECT_GT(coverage.underflows, AtLeast());
  EXPECT_GT(coverage.smallest, AtLeast());
  EXPECT_GT(coverage.largest, AtLeast());
  EXPECT_GT(coverage.overflows, AtLeast());
  // Every zero divisor gives an empty result, whatever the dividend.
  for (int i = 0; i < 20000; ++i) {
    const Real a = random.Chance(10) ? Real{} : random.Any();
    // The divisor is zero by its exponent alone: random bits fill the significand and the sign may
    // be set, so a check of the whole word against zero would miss it.
    const Real zero{random.Bits() & (kTwo40 - 1), 0, random.Chance(50)};
    if (!RealDivide(a, zero)) ++zero_divisors;
  }
  EXPECT_EQ(zero_divisors, 20000);
}

TEST(RealOracle, NearHalfQuotientsAreNearHalf) {
  // Tests the generator, not the arithmetic: if QuotientNearHalf lost its aim, the division oracle
  // would still pass but with easy operands.
  RealGenerator random(7);
  for (int i = 0; i < 2000; ++i) {
    const auto [ma, mb] = QuotientNearHalf(random);
    const mpq_class q(mpz_class(std::to_string(ma)), mpz_class(std::to_string(mb)));
    const mpq_class s = q * TwoTo(q >= 1 ? 39 : 40);  // the exact significand before rounding
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), s.get_num_mpz_t(), s.get_den_mpz_t());
    const mpq_class distance = abs(s - whole - mpq_class(1, 2));
    // The fraction misses one half by |offset| / (2 mb), at most 7 / 2^40 and so below 8 / 2^40 =
    // 2^-37. It is not zero either, because offset is odd.
    EXPECT_LT(distance, TwoTo(-37)) << ma << " / " << mb;
    EXPECT_NE(distance, 0);
  }
}

TEST(RealOracle, AddNonNegative) {
  RealGenerator random(testing::OracleSeed("RealOracle.AddNonNegative"));
  FastOracle oracle;
  const auto draw = [&](long i) -> std::pair<Real, Real> {
    // The larger operand has significand ml and exponent el; the other has mt and an exponent
    // lower by d. Both are put together after the switch.
    std::uint64_t ml = 0, mt = 0;
    int el = 0, d = 0;
    switch (i % 8) {
      case 0: {  // uniform, both exponents
        const Real a = MakeReal(random.Uniform40(), random.Exponent());
        const Real b = MakeReal(random.Uniform40(), random.Exponent());
        return {a, b};
      }
      case 1:  // shaped, close exponents
        ml = random.Significand();
        mt = random.Significand();
        el = static_cast<int>(random.Uniform(50, 255));
        d = static_cast<int>(random.Uniform(0, 44));
        break;
      case 2:  // exact ties: the lowest set bit of T shifted just below the unit
      {
        d = static_cast<int>(random.Uniform(1, 40));
        ml = random.Significand();
        // Clears the low d bits, and the next line sets bit d - 1 alone, so that what the shift
        // drops is exactly half a unit. For d = 3 the significand ends in binary 100. If the sum
        // reaches 2^40 the unit doubles and the tie is lost, which the count of ties allows for.
        const std::uint64_t above = random.Uniform40() >> d << d;
        mt = above | (std::uint64_t{1} << (d - 1));
        if (mt < kTwo39) mt |= kTwo39;
        el = static_cast<int>(random.Uniform(50, 254));
        break;
      }
      case 3:  // sums just below 2^40 that round up to it, and near misses
      {
        d = static_cast<int>(random.Uniform(1, 40));
        // Bit d - 1 set means that at least half a unit is shifted out, so the sum is rounded up.
        mt = random.Significand() | (std::uint64_t{1} << (d - 1));
        // Makes ml plus the shifted mt equal to 2^40 - 1, 2 or 3. Rounding up takes the first of
        // these to 2^40 and a carry; the other two stop just short of it.
        ml = kTwo40 - 1 - (mt >> d) - static_cast<std::uint64_t>(random.Uniform(0, 2));
        if (ml < kTwo39) ml = kTwo39;
        // At exponent 255 the carry has nowhere to go and becomes an overflow.
        el = random.Chance(20) ? 255 : static_cast<int>(random.Uniform(50, 255));
        break;
      }
      case 4:  // d = 0: halved sums, odd ones halfway
        ml = random.Significand();
        mt = random.Significand();
        d = 0;
        // Two significands of 2^39 or more add up to at least 2^40, so the exponent grows by one
        // every time; stopping at 254 leaves room for that.
        el = static_cast<int>(random.Uniform(1, 254));
        break;
      case 5:  // the overflow edge
        ml = random.Chance(50) ? kTwo40 - 1 - static_cast<std::uint64_t>(random.Uniform(0, 3))
                               : random.Significand();
        mt = random.Significand();
        el = random.Chance(70) ? 255 : static_cast<int>(random.Uniform(253, 254));
        d = random.Chance(50) ? static_cast<int>(random.Uniform(0, 3))
                              : static_cast<int>(random.Uniform(0, 45));
        break;
      case 6:  // distance at the cut-off of the operand that has no effect
        ml = random.Significand();
        mt = random.Significand();
        el = static_cast<int>(random.Uniform(60, 255));
        // Spans the distance from which the smaller operand is lost: at 40 it still counts for
        // half a unit or more, at 41 for less than half.
        d = static_cast<int>(random.Uniform(38, 44));
        break;
      default:  // tiny operands, and zeros
        ml = random.Significand();
        mt = random.Significand();
        el = static_cast<int>(random.Uniform(1, 10));
        // At most el - 1, which keeps the exponent of the smaller operand at 1 or above; at 0 it
        // would turn into a zero.
        d = static_cast<int>(random.Uniform(0, el - 1));
        if (random.Chance(5)) return {Real{}, MakeReal(mt, el)};
        if (random.Chance(5)) return {MakeReal(ml, el), Real{}};
        if (random.Chance(2)) return {Real{}, Real{}};
        break;
    }
    if (el - d < 1) d = el - 1;
    const Real l = MakeReal(ml, el);
    const Real t = MakeReal(mt, el - d);
    // Swaps half the pairs or so, since the code must find the larger operand itself.
    return random.Chance(50) ? std::pair{l, t} : std::pair{t, l};
  };
  const Coverage coverage = RunOracle(
      "RealAddMagnitudes", oracle, draw,
      [](Real a, Real b) {
        const RealResult ab = RealAddMagnitudes(a, b);
        const RealResult ba = RealAddMagnitudes(b, a);
        // As for the product: two orders that disagree give a Real that is not in normal form
        // instead of a sum, to make the comparison fail.
        return ab == ba ? ab : RealResult{Real{1, 0, false}};  // symmetric
      },
      [&](Real a, Real b) { return oracle.Add(a, b); },
      [](Real a, Real b) { return mpq_class(ExactValue(a) + ExactValue(b)); });
  EXPECT_GT(coverage.ties, 10 * AtLeast());
  EXPECT_GT(coverage.carries, 10 * AtLeast());
  EXPECT_GT(coverage.largest, AtLeast());
  EXPECT_GT(coverage.overflows, AtLeast());
}

TEST(RealOracle, FromInteger) {
  RealGenerator random(testing::OracleSeed("RealOracle.FromInteger"));
  long mismatches = 0;
  const auto check = [&](std::int64_t n) {
    const Real x = RealFromInteger(static_cast<std::int32_t>(n));
    bool ok = true;
    if (n == 0) {
      ok = x == Real{};
    } else {
      // n has 64 bits, so negating -2^31 does not overflow.
      const std::uint64_t magnitude = static_cast<std::uint64_t>(n < 0 ? -n : n);
      // An integer of magnitude 2^k has the exponent 129 + k, so 1 gives a shift of 39 and 2^31 a
      // shift of 8.
      const int shift = 168 - x.exponent;  // M = |n| * 2^shift
      // The order of the conditions matters: the exponent is held to 129..160 first, which keeps
      // the shift in 8..39 before it is applied. The last condition demands equality, since 40
      // bits hold an int32 without rounding.
      ok = x.negative == (n < 0) && x.exponent >= 129 && x.exponent <= 160 &&
           x.significand >= kTwo39 && x.significand < kTwo40 &&
           (magnitude << shift) == x.significand;
    }
    if (!ok && ++mismatches <= 10)
      ADD_FAILURE() << "RealFromInteger(" << n << ") = " << RealText(x);
  };
  // Every integer of magnitude up to 2^20, and all powers of two with neighbours.
  for (std::int64_t n = -(1 << 20); n <= (1 << 20); ++n) check(n);
  for (int p = 0; p <= 31; ++p) {
    for (std::int64_t d = -3; d <= 3; ++d) {
      for (const std::int64_t n : {(std::int64_t{1} << p) + d, -(std::int64_t{1} << p) + d}) {
        // Drops the neighbours beyond int32, such as 2^31 itself, while -2^31 stays in.
        if (n >= INT32_MIN && n <= INT32_MAX) check(n);
      }
    }
  }
  const long count = testing::OracleCount();
  for (long i = 0; i < count; ++i) {
    std::int64_t n = 0;
    if (i % 2 == 0) {
      n = static_cast<std::int32_t>(static_cast<std::uint32_t>(random.Bits()));
    } else {  // a random bit length
      const int bits = static_cast<int>(random.Uniform(1, 31));
      // The mask keeps the low bits and the OR sets the top one, so n has exactly the drawn
      // length. Plain random words would hardly ever give short numbers.
      n = static_cast<std::int64_t>((random.Bits() & ((std::uint64_t{1} << bits) - 1)) |
                                    (std::uint64_t{1} << (bits - 1)));
      if (random.Chance(50)) n = -n;
    }
    check(n);
    if (i % 63 == 0) {
      EXPECT_EQ(ExactValue(RealFromInteger(static_cast<std::int32_t>(n))),
                mpq_class(mpz_class(std::to_string(n))));
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(RealOracle, RoundToInteger) {
  RealGenerator random(testing::OracleSeed("RealOracle.RoundToInteger"));
  long mismatches = 0, failures = 0, halves = 0;
  mpz_class m, r;
  // 2^31: the result's magnitude may reach it when x is negative but not when x is positive.
  const mpz_class limit = mpz_class(1) << 31;
  const long count = testing::OracleCount();
  for (long i = 0; i < count; ++i) {
    Real x;
    switch (i % 4) {
      case 0:  // anything from below 1/4 up to beyond 2^32
        x = MakeReal(random.Significand(), static_cast<int>(random.Uniform(120, 162)),
                     random.Chance(50));
        break;
      case 1: {  // k + 1/2: exact halves, and a few ulps off
        const int bits = static_cast<int>(random.Uniform(1, 33));  // of 2k + 1
        const std::uint64_t odd = (random.Bits() & ((std::uint64_t{1} << bits) - 1)) |
                                  (std::uint64_t{1} << (bits - 1)) | 1;
        // Moves the odd number 2k + 1 up until its top bit is the leading bit of M. With the
        // exponent 127 + bits the value is (2k + 1) / 2. For 5, which has 3 bits, M = 5 x 2^37 and
        // the exponent is 130, which gives 2.5.
        std::uint64_t mx = odd << (40 - bits);
        if (random.Chance(30)) mx += static_cast<std::uint64_t>(random.Uniform(-2, 2));
        // A step that leaves the range of significands is taken back, and the exact half is used.
        if (mx < kTwo39 || mx >= kTwo40) mx = odd << (40 - bits);
        x = MakeReal(mx, 127 + bits, random.Chance(50));
        break;
      }
      case 2: {  // around the limits: 2^31 - 1/2, 2^31, 2^31 + 1/2
        // Holds twice the three centres, so that 2^31 - 1/2 and 2^31 + 1/2 are whole numbers.
        const std::uint64_t centre[] = {(std::uint64_t{1} << 32) - 1, std::uint64_t{1} << 32,
                                        (std::uint64_t{1} << 32) + 1};
        const std::uint64_t twice = centre[random.Uniform(0, 2)];  // 2x
        // x = twice / 2 as a Real, moved by a few ulps.
        const int bits = twice >> 32 ? 33 : 32;
        std::uint64_t mx = twice << (40 - bits);
        mx += static_cast<std::uint64_t>(random.Uniform(-4, 4));
        int ex = 127 + bits;
        // Past 2^40 the significand is halved and the exponent raised; the bit that falls out does
        // not matter, as x only has to lie near the limit.
        if (mx >= kTwo40) {
          mx >>= 1;
          ++ex;
        }
        if (mx < kTwo39) {
          // A step below 2^39 goes on in the binade beneath, where units are half as large. For
          // 2^39 - 3 this gives 2^40 - 6 with the exponent one lower, which is the same value.
          mx = kTwo40 - (kTwo39 - mx) * 2;
          --ex;
        }
        x = MakeReal(mx, ex, random.Chance(50));
        break;
      }
      default:  // integers and near-integers of every size up to 2^31
        x = RealFromInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(random.Bits())));
        // Leaves the switch and keeps the zero; changing its significand below would only make a
        // zero with leftovers.
        if (IsZero(x)) break;
        x.significand += static_cast<std::uint64_t>(random.Uniform(-1, 1));
        if (x.significand < kTwo39 || x.significand >= kTwo40) x.significand = kTwo39;
        break;
    }
    // Oracle: r = floor(|x| + 1/2) = floor((2M + 2^shift) / 2^(shift + 1)).
    mpz_set_ui(m.get_mpz_t(), static_cast<unsigned long>(x.significand));
    if (IsZero(x)) {
      r = 0;
    } else if (x.exponent >= 168) {
      r = m << (x.exponent - 168);
    } else {
      const int shift = 168 - x.exponent;
      // For 2.5, M = 5 x 2^37 and the shift is 38: (5 x 2^38 + 2^38) / 2^39 = 3. Working in whole
      // numbers leaves nothing to round in the oracle itself.
      r = (2 * m + (mpz_class(1) << shift)) >> (shift + 1);
    }
    // Judged on the rounded magnitude, so -2,147,483,647.5 fits as -2^31 while its positive twin
    // does not.
    const bool fits = x.negative ? r <= limit : r < limit;
    const std::optional<std::int64_t> got = RoundToInteger(x);
    bool ok = false;
    if (fits) {
      const std::int64_t expected = (x.negative ? -1 : 1) * r.get_si();
      ok = got == expected;
    } else {
      ++failures;
      ok = !got;
    }
    if (!ok && ++mismatches <= 10) {
      std::ostringstream message;
      message << "RoundToInteger(" << RealText(x) << "): expected ";
      if (fits) {
        message << (x.negative ? "-" : "") << r;
      } else {
        message << "out of range";
      }
      message << ", got ";
      if (got) {
        message << *got;
      } else {
        message << "out of range";
      }
      ADD_FAILURE() << message.str();
    }
    if (i % 31 == 0) {  // the oracle against mpq
      const mpq_class v = abs(ExactValue(x));
      mpz_class rq;
      const mpq_class shifted = v + mpq_class(1, 2);
      // Rounds |x| + 1/2 down on the exact fraction, without using M or the shift, so a slip in
      // the formula above would show.
      mpz_fdiv_q(rq.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
      EXPECT_EQ(rq, r) << RealText(x);
      // If |x| + 1/2 is a whole number, x was an exact half. Only the sampled draws are looked at,
      // so this counts a small part of the halves.
      if (v + mpq_class(1, 2) == mpq_class(rq)) ++halves;
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::printf(
      "[ coverage ] RoundToInteger: %ld operands, %ld out of range, %ld exact halves "
      "among those checked by mpq\n",
      count, failures, halves);
  // Fixed numbers here, not shares of the count as AtLeast gives, so a run with a much smaller
  // TUNETAB_ORACLE_COUNT may fall short of them.
  EXPECT_GT(failures, 1000);
  EXPECT_GT(halves, 100);
}

}  // namespace
}  // namespace tunetab
