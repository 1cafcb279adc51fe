// SPDX-License-Identifier: MIT
#include "fixed.h"

#include <algorithm>

#include "decimal.h"

namespace tunetab {

DecimalDigitRecord DecimalDigits(Real x) {
  DecimalDigitRecord record;
  if (IsZero(x)) return record;
  x.negative = false;

  // Estimate the decimal exponent from the binary one: 77/256 ~ log10(2).
  const int k = x.exponent - 128;
  int e10 = (77 * k + 5) >> 8;  // floor
  if (e10 == -39) e10 = -38;
  Real s = *ScaleByPowerOfTen(x, -e10);
  if (MagnitudeLess(s, PowerOfTen(0))) {
    s = *TimesTen(s);
    --e10;
  }
  record.exponent = e10;

  // 1 <= s < 10: the integer part is d1, then each digit from ten times the
  // remaining binary fraction, exactly.
  const int point = 168 - s.exponent;
  const std::uint64_t fraction_mask = (std::uint64_t{1} << point) - 1;
  std::uint64_t rest = s.significand;
  for (auto& digit : record.digits) {
    digit = static_cast<std::uint8_t>(rest >> point);
    rest = (rest & fraction_mask) * 10;
  }
  return record;
}

FixedText FormatFixedText(Real x, int decimals) {
  decimals = std::clamp(decimals, 0, 11);
  const DecimalDigitRecord record = DecimalDigits(x);
  int e10 = record.exponent;

  // The digits kept, rounded on the one digit after them.
  std::array<std::uint8_t, 12> kept{};
  int kept_count = std::min(decimals + e10 + 1, 11);
  if (kept_count >= 0) {
    std::copy_n(record.digits.begin(), kept_count, kept.begin());
    if (record.digits[kept_count] >= 5) {
      int i = kept_count - 1;
      while (i >= 0 && kept[i] == 9) kept[i--] = 0;
      if (i >= 0) {
        ++kept[i];
      } else {
        kept = {1};
        kept_count = 1;
        ++e10;
      }
    }
  } else {
    kept_count = 0;
  }
  // Digit at index i of the expansion that starts at 10^e10.
  const auto digit_at = [&](int i) -> char {
    return static_cast<char>('0' + (i >= 0 && i < kept_count ? kept[i] : 0));
  };

  FixedText text;
  std::size_t length = 0;
  if (x.negative && !IsZero(x)) text.chars[length++] = '-';
  if (e10 < 0) {
    text.chars[length++] = '0';
  } else {
    for (int i = 0; i <= e10; ++i) text.chars[length++] = digit_at(i);
  }
  if (decimals > 0) {
    text.chars[length++] = '.';
    for (int j = 1; j <= decimals; ++j) text.chars[length++] = digit_at(e10 + j);
  }
  text.length = length;
  return text;
}

namespace {

void AppendPadded(std::string& line, const FixedText& text, int width) {
  const auto length = static_cast<int>(text.length);
  if (width > length) line.append(static_cast<std::size_t>(width - length), ' ');
  line.append(text.View());
}

}  // namespace

void AppendFixed(std::string& line, Real x, int width, int decimals) {
  AppendPadded(line, FormatFixedText(x, decimals), width);
}

std::string FormatFixed(Real x, int width, int decimals) {
  const FixedText text = FormatFixedText(x, decimals);
  std::string field;
  field.reserve(std::max(static_cast<std::size_t>(std::max(width, 0)), text.length));
  AppendPadded(field, text, width);
  return field;
}

}  // namespace tunetab
