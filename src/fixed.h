// SPDX-License-Identifier: MIT
// Real to fixed-point decimal text: minimum width W, D decimals, at most 11
// significant digits, never an exponent form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "real.h"

namespace tunetab {

// |x| = d1.d2...d12 * 10^exponent, digits truncated; d1 is 1..9 unless x is 0.
struct DecimalDigitRecord {
  std::array<std::uint8_t, 12> digits{};
  int exponent = 0;  // -39..38
};

DecimalDigitRecord DecimalDigits(Real x);

// x right-aligned in at least `width` characters with `decimals` decimals
// (more than 11 count as 11). The last digit shown is rounded on the next
// digit alone; a longer text is never cut.
std::string FormatFixed(Real x, int width, int decimals);

}  // namespace tunetab
