// SPDX-License-Identifier: MIT
#include "fixed.h"

#include <algorithm>

#include "decimal.h"
#include "digits.h"

namespace tunetab {

namespace {

// |x| = s * 10^exponent with 1 <= s < 10; x not zero.
struct ScaledToUnit {
  Real s;
  int exponent = 0;
};

ScaledToUnit ScaleToUnit(Real x) {
  x.negative = false;
  // Estimate the decimal exponent from the binary one: 77/256 ~ log10(2).
  const int k = x.exponent - 128;
  int e10 = (77 * k + 5) >> 8;  // floor
  if (e10 == -39) e10 = -38;
  Real s = decimal_detail::Scale(x, -e10).value;
  if (MagnitudeLess(s, PowerOfTen(0))) {
    s = decimal_detail::TimesTen(s).value;
    --e10;
  }
  return {s, e10};
}

// "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace

FixedText FormatFixedText(Real x, int decimals) {
  decimals = std::clamp(decimals, 0, 11);
  // The number shown is shown * 10^(zeros - decimals): the digits of x from
  // the first significant one, at most 11 of them, truncated, then rounded
  // on the digit after them alone, then `zeros` zeros up to the last decimal.
  std::uint64_t shown = 0;
  int zeros = 0;
  if (!IsZero(x)) {
    const auto [s, e10] = ScaleToUnit(x);
    const int wanted = decimals + e10 + 1;
    const int kept = std::min(wanted, 11);
    if (kept >= 0) {
      // floor(s * 10^kept), exactly: the kept digits and the next one.
      const int point = 168 - s.exponent;
      const auto digits = static_cast<std::uint64_t>(
          (static_cast<Uint128>(s.significand) * kPowersOfTen[kept]) >> point);
      shown = digits / 10 + (digits % 10 >= 5 ? 1 : 0);
      zeros = wanted - kept;
    }
  }
  if (shown == 0) zeros = 0;

  // The digit string, right-aligned in `digits`: shown, the zeros, and
  // leading zeros up to one integer digit.
  std::array<char, 64> digits{};
  std::size_t first = digits.size();
  for (int i = 0; i < zeros; ++i) digits[--first] = '0';
  while (shown >= 100) {
    const std::size_t pair = 2 * (shown % 100);
    shown /= 100;
    digits[--first] = kDigitPairs[pair + 1];
    digits[--first] = kDigitPairs[pair];
  }
  if (shown >= 10) {
    digits[--first] = kDigitPairs[2 * shown + 1];
    digits[--first] = kDigitPairs[2 * shown];
  } else {
    digits[--first] = static_cast<char>('0' + shown);
  }
  const auto fraction = static_cast<std::size_t>(decimals);
  while (digits.size() - first < fraction + 1) digits[--first] = '0';

  FixedText text;
  std::size_t length = 0;
  if (x.negative && !IsZero(x)) text.chars[length++] = '-';
  const std::size_t integer = digits.size() - first - fraction;
  std::copy_n(digits.begin() + static_cast<std::ptrdiff_t>(first), integer,
              text.chars.begin() + static_cast<std::ptrdiff_t>(length));
  length += integer;
  if (fraction > 0) {
    text.chars[length++] = '.';
    std::copy_n(digits.end() - static_cast<std::ptrdiff_t>(fraction), fraction,
                text.chars.begin() + static_cast<std::ptrdiff_t>(length));
    length += fraction;
  }
  text.length = length;
  return text;
}

FixedField FormatFixed(Real x, int width, int decimals) {
  const FixedText text = FormatFixedText(x, decimals);
  static_assert(FixedText{}.chars.size() <= kFixedFieldCapacity);
  // Padded up to the capacity at most: the number itself always fits.
  const std::size_t padded =
      std::min(static_cast<std::size_t>(std::max(width, 0)), kFixedFieldCapacity);
  FixedField field;
  if (padded > text.length) field.append(padded - text.length, ' ');
  field.append(text.View());
  return field;
}

}  // namespace tunetab
