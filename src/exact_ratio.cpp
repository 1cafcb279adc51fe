// SPDX-License-Identifier: MIT
#include "exact_ratio.h"

#include <algorithm>
#include <cstddef>

namespace tunetab {
namespace {

constexpr int kLimbBits = 32;

void Trim(Natural& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

bool BitAt(const Natural& a, int bit) {
  const auto limb = static_cast<std::size_t>(bit / kLimbBits);
  return limb < a.size() && ((a[limb] >> (bit % kLimbBits)) & 1U) != 0;
}

// floor(a / b) and the remainder, by binary long division.
Natural Divide(const Natural& a, const Natural& b, Natural& remainder) {
  Natural quotient(a.size(), 0);
  remainder.clear();
  for (int bit = BitLength(a); bit-- > 0;) {
    remainder = ShiftedLeft(remainder, 1);
    if (BitAt(a, bit)) {
      if (remainder.empty()) remainder.push_back(0);
      remainder[0] |= 1U;
    }
    if (Compare(remainder, b) >= 0) {
      remainder = Minus(remainder, b);
      quotient[static_cast<std::size_t>(bit / kLimbBits)] |= 1U << (bit % kLimbBits);
    }
  }
  Trim(quotient);
  return quotient;
}

Natural Multiply(const Natural& a, const Natural& b) {
  Natural product(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::uint64_t limb = std::uint64_t{a[i]} * b[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint32_t>(limb);
      carry = limb >> kLimbBits;
    }
    product[i + b.size()] = static_cast<std::uint32_t>(carry);
  }
  Trim(product);
  return product;
}

}  // namespace

Natural NaturalOf(std::uint64_t value) {
  Natural a{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> kLimbBits)};
  Trim(a);
  return a;
}

Natural Times(const Natural& a, std::uint32_t factor) {
  Natural product;
  std::uint64_t carry = 0;
  for (const std::uint32_t limb : a) {
    const std::uint64_t part = std::uint64_t{limb} * factor + carry;
    product.push_back(static_cast<std::uint32_t>(part));
    carry = part >> kLimbBits;
  }
  product.push_back(static_cast<std::uint32_t>(carry));
  Trim(product);
  return product;
}

Natural ShiftedLeft(const Natural& a, int bits) {
  if (a.empty()) return a;
  Natural shifted(static_cast<std::size_t>(bits / kLimbBits), 0);
  const int rest = bits % kLimbBits;
  std::uint32_t carry = 0;
  for (const std::uint32_t limb : a) {
    shifted.push_back(rest == 0 ? limb : (limb << rest) | carry);
    carry = rest == 0 ? 0 : limb >> (kLimbBits - rest);
  }
  shifted.push_back(carry);
  Trim(shifted);
  return shifted;
}

Natural Plus(const Natural& a, const Natural& b) {
  Natural sum;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t part =
        std::uint64_t{i < a.size() ? a[i] : 0U} + (i < b.size() ? b[i] : 0U) + carry;
    sum.push_back(static_cast<std::uint32_t>(part));
    carry = part >> kLimbBits;
  }
  sum.push_back(static_cast<std::uint32_t>(carry));
  Trim(sum);
  return sum;
}

Natural Minus(const Natural& a, const Natural& b) {
  Natural difference;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t part = std::int64_t{a[i]} - (i < b.size() ? b[i] : 0U) - borrow;
    borrow = part < 0 ? 1 : 0;
    if (part < 0) part += std::int64_t{1} << kLimbBits;
    difference.push_back(static_cast<std::uint32_t>(part));
  }
  Trim(difference);
  return difference;
}

int Compare(const Natural& a, const Natural& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

int BitLength(const Natural& a) {
  if (a.empty()) return 0;
  int bits = static_cast<int>(a.size() - 1) * kLimbBits;
  for (std::uint32_t top = a.back(); top != 0; top >>= 1) ++bits;
  return bits;
}

// |x| = M 2^(e - 168).
Ratio RatioOf(Real x) {
  if (IsZero(x)) return {Natural{}, NaturalOf(1)};
  const int shift = static_cast<int>(x.exponent) - 168;
  const Natural m = NaturalOf(x.significand);
  if (shift >= 0) return {ShiftedLeft(m, shift), NaturalOf(1)};
  return {m, ShiftedLeft(NaturalOf(1), -shift)};
}

Ratio Product(const Ratio& a, const Ratio& b) {
  return {Multiply(a.numerator, b.numerator), Multiply(a.denominator, b.denominator)};
}

Ratio Quotient(const Ratio& a, const Ratio& b) {
  return {Multiply(a.numerator, b.denominator), Multiply(a.denominator, b.numerator)};
}

Ratio Sum(const Ratio& a, const Ratio& b) {
  return {Plus(Multiply(a.numerator, b.denominator), Multiply(b.numerator, a.denominator)),
          Multiply(a.denominator, b.denominator)};
}

Ratio Distance(const Ratio& a, const Ratio& b, bool& a_smaller) {
  const Natural left = Multiply(a.numerator, b.denominator);
  const Natural right = Multiply(b.numerator, a.denominator);
  a_smaller = Compare(left, right) < 0;
  return {a_smaller ? Minus(right, left) : Minus(left, right),
          Multiply(a.denominator, b.denominator)};
}

Natural RoundedDigits(const Ratio& value, int decimals) {
  Natural scaled = ShiftedLeft(value.numerator, 1);
  for (int i = 0; i < decimals; ++i) scaled = Times(scaled, 10);
  Natural remainder;
  return Divide(Plus(scaled, value.denominator), ShiftedLeft(value.denominator, 1), remainder);
}

std::string DecimalText(const Ratio& value, int decimals) {
  return DigitsText(RoundedDigits(value, decimals), decimals);
}

std::string DigitsText(Natural digits, int decimals) {
  std::string text;
  const Natural ten = NaturalOf(10);
  while (!digits.empty()) {
    Natural digit;
    digits = Divide(digits, ten, digit);
    text.insert(text.begin(), static_cast<char>('0' + (digit.empty() ? 0U : digit[0])));
  }
  const auto places = static_cast<std::size_t>(decimals);
  if (text.size() <= places) text.insert(0, places + 1 - text.size(), '0');
  if (places == 0) return text;
  return text.substr(0, text.size() - places) + "." + text.substr(text.size() - places);
}

bool RoundedInteger(const Ratio& value, std::uint64_t& rounded) {
  const Natural n = RoundedDigits(value, 0);
  if (BitLength(n) > 63) return false;
  rounded = 0;
  for (std::size_t i = n.size(); i-- > 0;) rounded = (rounded << kLimbBits) | n[i];
  return true;
}

}  // namespace tunetab
