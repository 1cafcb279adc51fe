// SPDX-License-Identifier: MIT
// Decimal text to Real: ten times, powers of ten, scaling, the decimal
// reader, and ParseReal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "real.h"

namespace tunetab {

namespace decimal_detail {

// 10 * x rounded to the nearest Real, a tie away from zero.
// 10 * M * 2^(e-168) = (5M/4) * 2^(e+3-168), or (5M/8) * 2^(e+4-168).
constexpr real_detail::Rounded TimesTen(Real x) {
  if (IsZero(x)) return {};
  const std::uint64_t five_m = 5 * x.significand;
  const auto exponent = static_cast<int>(x.exponent);
  if ((five_m >> 2) < real_detail::kCarry) {
    return real_detail::RoundAndPack(x.negative, exponent + 3, five_m >> 1);
  }
  return real_detail::RoundAndPack(x.negative, exponent + 4, five_m >> 2);
}

// The Real nearest to 10^(4j): 5^(4j) rounded to 40 bits, times 2^(4j).
constexpr Real NearestPowerOfTenThousand(int j) {
  Uint128 five_power = 1;
  for (int i = 0; i < 4 * j; ++i) five_power *= 5;
  int bits = 0;
  while ((five_power >> bits) != 0) ++bits;
  // 5^(4j) = S * 2^shift with S of 40 bits; floor(2S) for the rounding.
  const int shift = bits - 40;
  const auto twice = static_cast<std::uint64_t>(shift <= 0 ? five_power << (1 - shift)
                                                           : five_power >> (shift - 1));
  // At most 10^36, far below the overflow at 2^127.
  return real_detail::RoundAndPack(false, 168 + 4 * j + shift, twice).value;
}

// The table of powers of ten, 10^0 to 10^38: entry n is the Real nearest
// to 10^(4 (n div 4)), then (n mod 4) times ten, each rounded.
constexpr std::array<Real, 39> MakePowerOfTenTable() {
  std::array<Real, 39> table{};
  for (int n = 0; n <= 38; ++n) {
    Real p = NearestPowerOfTenThousand(n / 4);
    for (int k = 0; k < n % 4; ++k) p = decimal_detail::TimesTen(p).value;
    table[n] = p;
  }
  return table;
}

inline constexpr std::array<Real, 39> kPowerOfTen = MakePowerOfTenTable();

inline constexpr std::array<double, 39> kReciprocalOfPowerOfTen = [] {
  std::array<double, 39> table{};
  for (int n = 0; n <= 38; ++n) table[n] = real_detail::ReciprocalOf(kPowerOfTen[n]);
  return table;
}();

}  // namespace decimal_detail

// For 0 <= n <= 38: the Real nearest to 10^(4 (n div 4)), then TimesTen
// (n mod 4) times.
constexpr Real PowerOfTen(int n) { return decimal_detail::kPowerOfTen[n]; }

namespace decimal_detail {

// x * 10^n for n >= 0, x / 10^n for n < 0, rounded once; an overflow or an
// n outside -38..38 is flagged.
real_detail::Rounded Scale(Real x, int n);

}  // namespace decimal_detail

struct ParsedReal {
  Real value{};
  std::size_t error_position = 0;  // 0 on success, else from 1
};

// Leading blanks skipped, then the whole rest must be one number.
ParsedReal ParseReal(std::string_view text);

namespace decimal_detail {

// ParseReal with its general stage alone, the plain first stage skipped.
ParsedReal ParseWithoutPlainStage(std::string_view text);

}  // namespace decimal_detail

}  // namespace tunetab
