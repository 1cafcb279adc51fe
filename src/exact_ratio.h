// SPDX-License-Identifier: MIT
// Exact non-negative rationals of unbounded size, for the calibration: the
// value of a Real, products and quotients with integers and powers of two,
// and the quotient rounded to a number of decimals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "real.h"

namespace tunetab {

// A natural number, least significant 32-bit limb first, no leading zero
// limbs (zero is empty).
using Natural = std::vector<std::uint32_t>;

Natural NaturalOf(std::uint64_t value);
Natural Times(const Natural& a, std::uint32_t factor);
Natural ShiftedLeft(const Natural& a, int bits);
Natural Plus(const Natural& a, const Natural& b);
// a - b for a >= b.
Natural Minus(const Natural& a, const Natural& b);
int Compare(const Natural& a, const Natural& b);
int BitLength(const Natural& a);

// numerator / denominator, denominator not zero.
struct Ratio {
  Natural numerator;
  Natural denominator;
};

// |x| as numerator / 2^k: the significand over a power of two, or the
// significand shifted up.
Ratio RatioOf(Real x);
Ratio Product(const Ratio& a, const Ratio& b);
Ratio Quotient(const Ratio& a, const Ratio& b);
Ratio Sum(const Ratio& a, const Ratio& b);
// |a - b| and whether a < b.
Ratio Distance(const Ratio& a, const Ratio& b, bool& a_smaller);

// The value rounded half up to `decimals` decimals, as digits with a point
// (none for 0 decimals) and at least one digit before it.
std::string DecimalText(const Ratio& value, int decimals);

// floor(value * 10^decimals + 1/2), and such an integer as a decimal text.
Natural RoundedDigits(const Ratio& value, int decimals);
std::string DigitsText(Natural digits, int decimals);

// floor(value + 1/2) when it is below 2^63, else nothing.
bool RoundedInteger(const Ratio& value, std::uint64_t& rounded);

}  // namespace tunetab
