// SPDX-License-Identifier: MIT
// Exact non-negative rationals for the calibration: the value of a Real,
// products and quotients with integers and powers of two, and the quotient
// rounded to a number of decimals. Held in place, in a fixed number of limbs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bounded.h"
#include "real.h"

namespace tunetab {

// The limbs of a Natural: 20 of 32 bits, values below 2^640.
//
// The largest value the calibration builds is below 2^536. A Real is
// M 2^(e - 168) with M < 2^40 and 1 <= e <= 255, so RatioOf gives a
// numerator below 2^127 and a denominator of at most 2^167. A word is
// 1..2^31 - 1. Then:
//   clock = hz 2^32 / word          numerator < 2^159, denominator < 2^198;
//   offset = clock -+ nums clock    numerator < 2^327, denominator < 2^365;
//   offset / nums clock             numerator < 2^494, denominator < 2^492;
//   ppm = that * 10^6               numerator < 2^514;
//   ppm to 6 decimals               2 numerator 10^6 + denominator < 2^536.
// The clock in MHz to 15 decimals stays below 2^219 (10^15 < 2^50), the
// clock as the nearest Real below 2^240, and the distances between
// frequencies are compared as integers below 2^332.
//
// Nothing is cut silently: a value that does not fit (or a - b for a < b)
// is lost and marked, and every value computed from it is lost too.
inline constexpr std::size_t kNaturalLimbs = 20;

// A natural number, least significant 32-bit limb first, no leading zero
// limbs (zero is empty).
class Natural {
 public:
  Natural() = default;
  // The limbs given, leading zeros dropped; lost when they do not fit.
  static Natural OfLimbs(std::span<const std::uint32_t> limbs);
  static Natural Lost();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool lost() const { return lost_; }
  std::uint32_t operator[](std::size_t i) const { return limbs_[i]; }
  std::uint32_t back() const { return limbs_[size_ - 1]; }
  std::span<const std::uint32_t> Limbs() const { return {limbs_.data(), size_}; }
  const std::uint32_t* begin() const { return limbs_.data(); }
  const std::uint32_t* end() const { return limbs_.data() + size_; }

 private:
  std::array<std::uint32_t, kNaturalLimbs> limbs_{};
  std::size_t size_ = 0;
  bool lost_ = false;
};

Natural NaturalOf(std::uint64_t value);
Natural Times(const Natural& a, std::uint32_t factor);
Natural ShiftedLeft(const Natural& a, int bits);
// floor(a / 2^bits).
Natural ShiftedRight(const Natural& a, int bits);
Natural Plus(const Natural& a, const Natural& b);
// a - b for a >= b; lost for a < b.
Natural Minus(const Natural& a, const Natural& b);
// A lost value compares above every other.
int Compare(const Natural& a, const Natural& b);
int BitLength(const Natural& a);

// numerator / denominator, denominator not zero.
struct Ratio {
  Natural numerator;
  Natural denominator;
};

// Whether a part of the ratio was lost.
bool Lost(const Ratio& value);

// |x| as numerator / 2^k: the significand over a power of two, or the
// significand shifted up.
Ratio RatioOf(Real x);
Ratio Product(const Ratio& a, const Ratio& b);
Ratio Quotient(const Ratio& a, const Ratio& b);
Ratio Sum(const Ratio& a, const Ratio& b);
// |a - b| and whether a < b.
Ratio Distance(const Ratio& a, const Ratio& b, bool& a_smaller);

// A Natural in decimal: 2^640 < 10^193, so at most 193 digits; with a point
// and the zeros before the digits of a value below 1, room for up to 192
// decimals.
inline constexpr std::size_t kNaturalDigits = 193;
using DecimalDigits = BoundedText<kNaturalDigits + 1>;

// The value rounded half up to `decimals` decimals, as digits with a point
// (none for 0 decimals) and at least one digit before it; empty when the
// value is lost.
DecimalDigits DecimalText(const Ratio& value, int decimals);

// floor(value * 10^decimals + 1/2), and such an integer as a decimal text
// (empty when it is lost).
Natural RoundedDigits(const Ratio& value, int decimals);
DecimalDigits DigitsText(const Natural& digits, int decimals);

// floor(value + 1/2) when it is below 2^63, else nothing.
bool RoundedInteger(const Ratio& value, std::uint64_t& rounded);

}  // namespace tunetab
