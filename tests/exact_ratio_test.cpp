// SPDX-License-Identifier: MIT
// The fixed-limb naturals and ratios against GMP: random and edge operands
// (zero, one limb, all ones, the full capacity), every operation exact
// where it fits and lost, never cut, where it does not; the ratios of Reals
// from the smallest to the largest, and the calibration's values at their
// largest rounded to decimals.
#include "exact_ratio.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bounded_printing.h"
#include "real_testing.h"
#include "report_oracle.h"

namespace tunetab::testing {
namespace {

constexpr int kCapacityBits = static_cast<int>(kNaturalLimbs) * 32;

mpz_class ToMpz(const Natural& a) {
  mpz_class z;
  if (!a.empty()) mpz_import(z.get_mpz_t(), a.size(), -1, sizeof(std::uint32_t), 0, 0, a.begin());
  return z;
}

mpq_class ToMpq(const Ratio& r) {
  mpq_class q(ToMpz(r.numerator), ToMpz(r.denominator));
  q.canonicalize();
  return q;
}

mpq_class TenTo(int n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n));
  return mpq_class(p);
}

bool Fits(const mpz_class& z) {
  return static_cast<int>(mpz_sizeinbase(z.get_mpz_t(), 2)) <= kCapacityBits;
}

// The result of an operation: the exact value where it fits, else lost.
void ExpectExactOrLost(const Natural& got, const mpz_class& exact, const std::string& what) {
  if (Fits(exact)) {
    EXPECT_FALSE(got.lost()) << what;
    EXPECT_EQ(ToMpz(got), exact) << what;
    EXPECT_TRUE(got.empty() || got.back() != 0) << what << ": a leading zero limb";
  } else {
    EXPECT_TRUE(got.lost()) << what << " = " << exact.get_str(16);
  }
}

// Naturals of every length up to the capacity, with limbs that carry and
// borrow: zeros, ones, all-ones and random.
Natural RandomNatural(RealGenerator& random) {
  const auto size = static_cast<std::size_t>(random.Uniform(0, kNaturalLimbs));
  std::vector<std::uint32_t> limbs(size);
  const int kind = static_cast<int>(random.Uniform(0, 3));
  for (std::uint32_t& limb : limbs) {
    switch (kind == 3 ? random.Uniform(0, 2) : kind) {
      case 0:
        limb = 0xFFFF'FFFFU;
        break;
      case 1:
        limb = static_cast<std::uint32_t>(random.Bits());
        break;
      default:
        limb = random.Chance(50) ? 0U : static_cast<std::uint32_t>(random.Uniform(0, 2));
        break;
    }
  }
  if (!limbs.empty() && random.Chance(30)) limbs.back() = 1;
  return Natural::OfLimbs(limbs);
}

TEST(Natural, AgreesWithGmpOnRandomAndEdgeOperands) {
  RealGenerator random(OracleSeed("Natural"));
  int lost = 0;
  for (int i = 0; i < 200'000; ++i) {
    const Natural a = RandomNatural(random);
    const Natural b = RandomNatural(random);
    const mpz_class za = ToMpz(a);
    const mpz_class zb = ToMpz(b);
    ASSERT_FALSE(a.lost());
    const auto factor = static_cast<std::uint32_t>(
        random.Chance(20) ? 0xFFFF'FFFFU : random.Uniform(0, 0xFFFF'FFFF));
    const int bits = static_cast<int>(random.Uniform(0, kCapacityBits + 40));
    const std::string what = za.get_str(16) + ", " + zb.get_str(16);
    ExpectExactOrLost(Times(a, factor), za * factor, what + " times " + std::to_string(factor));
    const Natural shifted = ShiftedLeft(a, bits);
    ExpectExactOrLost(shifted, za << static_cast<mp_bitcnt_t>(bits),
                      what + " << " + std::to_string(bits));
    lost += shifted.lost() ? 1 : 0;
    ExpectExactOrLost(ShiftedRight(a, bits), za >> static_cast<mp_bitcnt_t>(bits),
                      what + " >> " + std::to_string(bits));
    ExpectExactOrLost(Plus(a, b), za + zb, what + " plus");
    if (za >= zb) {
      ExpectExactOrLost(Minus(a, b), za - zb, what + " minus");
    } else {
      EXPECT_TRUE(Minus(a, b).lost()) << what;
    }
    EXPECT_EQ(Compare(a, b), cmp(za, zb) < 0 ? -1 : cmp(za, zb) > 0 ? 1 : 0) << what;
    EXPECT_EQ(BitLength(a), za == 0 ? 0 : static_cast<int>(mpz_sizeinbase(za.get_mpz_t(), 2)));
  }
  EXPECT_GT(lost, 1000) << "no shift went past the capacity";
}

// The boundary of the capacity, and a lost value through every operation.
TEST(Natural, WhatDoesNotFitIsLostAndStaysLost) {
  const Natural one = NaturalOf(1);
  const Natural top = ShiftedLeft(one, kCapacityBits - 1);  // 2^639
  ASSERT_FALSE(top.lost());
  EXPECT_EQ(top.size(), kNaturalLimbs);
  const Natural full = Minus(Plus(Minus(top, one), top), NaturalOf(0));  // 2^640 - 1
  ASSERT_FALSE(full.lost());
  EXPECT_EQ(BitLength(full), kCapacityBits);
  const Natural lost = ShiftedLeft(one, kCapacityBits);
  std::vector<std::uint32_t> limbs_of_2_640(kNaturalLimbs + 1, 0U);
  limbs_of_2_640.back() = 1;
  struct Case {
    const char* name;
    Natural value;
  };
  for (const Case& c : {
           Case{"2^640 by a shift", lost},
           Case{"2^640 by a carry", Plus(full, one)},
           Case{"2^639 times 2", Times(top, 2)},
           Case{"a shift by 2^31 - 1 bits", ShiftedLeft(one, INT32_MAX)},
           Case{"1 - 2", Minus(one, NaturalOf(2))},
           Case{"lost plus 1", Plus(lost, one)},
           Case{"1 plus lost", Plus(one, lost)},
           Case{"lost minus 0", Minus(lost, Natural{})},
           Case{"lost times 1", Times(lost, 1)},
           Case{"lost shifted by 0", ShiftedLeft(lost, 0)},
           Case{"lost shifted right", ShiftedRight(lost, 1)},
           Case{"the limbs of 2^640", Natural::OfLimbs(limbs_of_2_640)},
       }) {
    EXPECT_TRUE(c.value.lost()) << c.name;
    EXPECT_GT(Compare(c.value, full), 0) << c.name;
    EXPECT_LT(Compare(full, c.value), 0) << c.name;
    EXPECT_EQ(DigitsText(c.value, 6), "") << c.name;
  }
  // Leading zero limbs beyond the capacity are no value.
  std::vector<std::uint32_t> padded(kNaturalLimbs + 5, 0U);
  padded[0] = 7;
  EXPECT_EQ(ToMpz(Natural::OfLimbs(padded)), 7);
  // A lost part loses the ratio and whatever is made of it.
  const Ratio big{full, one};
  const Ratio square = Product(big, big);
  EXPECT_TRUE(Lost(square));
  EXPECT_TRUE(Lost(Sum(square, big)));
  EXPECT_TRUE(Lost(Quotient(big, square)));
  EXPECT_TRUE(RoundedDigits(square, 0).lost());
  EXPECT_EQ(DecimalText(square, 0), "");
  std::uint64_t rounded = 12345;
  EXPECT_FALSE(RoundedInteger(square, rounded));
  EXPECT_FALSE(Lost(Product(big, Ratio{one, full})));
}

TEST(Natural, DecimalTextOfTheLargestAndWithEveryPlace) {
  const Natural full = Minus(ShiftedLeft(NaturalOf(1), kCapacityBits - 1), NaturalOf(1));
  const Natural largest = Plus(full, ShiftedLeft(NaturalOf(1), kCapacityBits - 1));
  const std::string digits = ToMpz(largest).get_str();
  ASSERT_EQ(digits.size(), kNaturalDigits);
  struct Case {
    Natural value;
    int decimals;
    std::string text;
  };
  for (const Case& c : {
           Case{largest, 0, digits},
           Case{largest, 15, digits.substr(0, digits.size() - 15) + "." + digits.substr(178)},
           Case{largest, 192, digits.substr(0, 1) + "." + digits.substr(1)},
           Case{Natural{}, 0, "0"},
           Case{Natural{}, 6, "0.000000"},
           Case{NaturalOf(7), 3, "0.007"},
           Case{NaturalOf(1'000'000'000), 0, "1000000000"},
           Case{NaturalOf(1'000'000'000), 9, "1.000000000"},
           Case{NaturalOf(1'000'000'000), 10, "0.1000000000"},
           Case{NaturalOf(UINT64_MAX), 0, "18446744073709551615"},
           Case{NaturalOf(1'000'000'000'000'000'001ULL), 18, "1.000000000000000001"},
           Case{NaturalOf(1), 192, "0." + std::string(191, '0') + "1"},
       }) {
    const DecimalDigits text = DigitsText(c.value, c.decimals);
    EXPECT_EQ(text, c.text) << c.decimals;
    EXPECT_FALSE(text.truncated());
  }
}

// floor(value + 1/2) and its range: below 2^63 only.
TEST(Natural, RoundedIntegerUpTo63Bits) {
  const Natural two63 = ShiftedLeft(NaturalOf(1), 63);
  struct Case {
    Ratio value;
    bool fits;
    std::uint64_t rounded;
  };
  for (const Case& c : {
           Case{{Minus(two63, NaturalOf(1)), NaturalOf(1)}, true, INT64_MAX},
           Case{{two63, NaturalOf(1)}, false, 0},
           Case{{Minus(ShiftedLeft(two63, 1), NaturalOf(1)), NaturalOf(2)}, false, 0},
           Case{{Minus(ShiftedLeft(two63, 1), NaturalOf(3)), NaturalOf(2)}, true, INT64_MAX},
           Case{{NaturalOf(5), NaturalOf(2)}, true, 3},
           Case{{NaturalOf(3), NaturalOf(2)}, true, 2},
           Case{{NaturalOf(1), NaturalOf(3)}, true, 0},
           Case{{Natural{}, NaturalOf(3)}, true, 0},
       }) {
    std::uint64_t rounded = 99;
    EXPECT_EQ(RoundedInteger(c.value, rounded), c.fits) << ToMpq(c.value).get_str();
    if (c.fits) {
      EXPECT_EQ(rounded, c.rounded) << ToMpq(c.value).get_str();
    }
  }
}

// Reals from the smallest to the largest magnitude.
Real ExtremeOrRandom(RealGenerator& random) {
  switch (random.Uniform(0, 5)) {
    case 0:
      return MakeReal(kTwo40 - 1, 255, false);  // the largest
    case 1:
      return MakeReal(kTwo39, 1, false);  // the smallest
    case 2:
      return MakeReal(random.Significand(), random.Chance(50) ? 255 : 1, false);
    default:
      return random.Any(false);
  }
}

TEST(Ratio, AgreesWithGmpOnRealsOfEveryMagnitude) {
  RealGenerator random(OracleSeed("Ratio"));
  for (int i = 0; i < 50'000; ++i) {
    const Real x = ExtremeOrRandom(random);
    const Real y = ExtremeOrRandom(random);
    const Ratio a = RatioOf(x);
    const Ratio b = RatioOf(y);
    const mpq_class qa = ExactValue(x);
    const mpq_class qb = ExactValue(y);
    SCOPED_TRACE(qa.get_str() + " and " + qb.get_str());
    ASSERT_EQ(ToMpq(a), qa);
    EXPECT_LT(BitLength(a.numerator), 128);
    EXPECT_LE(BitLength(a.denominator), 168);
    EXPECT_EQ(ToMpq(Product(a, b)), qa * qb);
    EXPECT_EQ(ToMpq(Quotient(a, b)), qa / qb);
    EXPECT_EQ(ToMpq(Sum(a, b)), qa + qb);
    bool a_smaller = false;
    EXPECT_EQ(ToMpq(Distance(a, b, a_smaller)), abs(qa - qb));
    EXPECT_EQ(a_smaller, qa < qb);
    const int decimals = static_cast<int>(random.Uniform(0, 15));
    const Ratio mhz = Quotient(a, {NaturalOf(1'000'000), NaturalOf(1)});
    EXPECT_EQ(DecimalText(mhz, decimals), OracleFixed(qa / 1'000'000, decimals));
    EXPECT_EQ(ToMpz(RoundedDigits(a, decimals)), OracleRound(qa * TenTo(decimals)));
  }
}

// The calibration's values at their largest: the measured frequency and
// the word and the nums.txt clock at the ends of their ranges, through the
// steps the calibration takes, rounded to 6 and 15 decimals.
TEST(Ratio, TheCalibrationsLargestValuesFitAndRoundExactly) {
  const std::vector<Real> hertz = {MakeReal(kTwo40 - 1, 255, false), MakeReal(kTwo39, 1, false),
                                   RealFromInteger(8'998'512)};
  const std::vector<std::uint32_t> words = {1, 0x7FFF'FFFF, 0x0CCC'40FD};
  const std::vector<Real> clocks = {MakeReal(kTwo39, 1, false), MakeReal(kTwo40 - 1, 255, false),
                                    MakeReal(kTwo39 + 1, 1, true), RealFromInteger(180'000'000)};
  int largest = 0;
  for (const Real hz : hertz) {
    for (const std::uint32_t word : words) {
      for (const Real nums : clocks) {
        const mpq_class exact_clock = ExactValue(hz) * TwoTo(32) / word;
        const mpq_class exact_nums = ExactValue(nums);
        Ratio clock = RatioOf(hz);
        clock.numerator = ShiftedLeft(clock.numerator, 32);
        clock = Quotient(clock, {NaturalOf(word), NaturalOf(1)});
        const Ratio nums_clock = RatioOf(nums);
        bool below = false;
        const Ratio offset =
            nums.negative ? Sum(clock, nums_clock) : Distance(clock, nums_clock, below);
        const Ratio ppm =
            Product(Quotient(offset, nums_clock), {NaturalOf(1'000'000), NaturalOf(1)});
        const Ratio mhz = Quotient(clock, {NaturalOf(1'000'000), NaturalOf(1)});
        SCOPED_TRACE(exact_clock.get_str() + " against " + exact_nums.get_str());
        ASSERT_FALSE(Lost(ppm));
        EXPECT_EQ(ToMpq(ppm), abs((exact_clock - exact_nums) / exact_nums) * 1'000'000);
        EXPECT_EQ(below, !nums.negative && exact_clock < exact_nums);
        const Natural scaled = RoundedDigits(ppm, 6);
        ASSERT_FALSE(scaled.lost());
        EXPECT_EQ(DecimalText(ppm, 6),
                  OracleFixed(abs((exact_clock - exact_nums) / exact_nums) * 1'000'000, 6));
        EXPECT_EQ(DecimalText(clock, 6), OracleFixed(exact_clock, 6));
        EXPECT_EQ(DecimalText(offset, 6), OracleFixed(abs(exact_clock - exact_nums), 6));
        EXPECT_EQ(DecimalText(mhz, 15), OracleFixed(exact_clock / 1'000'000, 15));
        // The largest intermediate, 2 numerator 10^6 + denominator, below 2^536.
        const Natural numerator = Times(Times(ppm.numerator, 2), 1'000'000);
        const Natural sum = Plus(numerator, ppm.denominator);
        ASSERT_FALSE(sum.lost());
        EXPECT_LE(BitLength(sum), 536);
        largest = std::max(largest, BitLength(sum));
      }
    }
  }
  EXPECT_GT(largest, 520) << "the largest operands did not reach near the bound";
}

}  // namespace
}  // namespace tunetab::testing
