// SPDX-License-Identifier: MIT
#include "exact_ratio.h"

#include <algorithm>
#include <bit>

namespace tunetab {
namespace {

constexpr int kLimbBits = 32;
constexpr std::size_t kLimbBitCount = 32;

// Room for the limbs of any intermediate result of two Naturals: a product,
// or a shift by up to the whole capacity.
constexpr std::size_t kWideLimbs = 2 * kNaturalLimbs + 1;
using WideLimbs = std::array<std::uint32_t, kWideLimbs>;

Natural OfWide(const WideLimbs& limbs, std::size_t count) {
  return Natural::OfLimbs(std::span<const std::uint32_t>(limbs.data(), count));
}

// A number being worked on in place: the remainder of a division.
struct Working {
  WideLimbs limbs{};
  std::size_t size = 0;

  void ShiftInBit(bool bit) {
    std::uint32_t carry = bit ? 1U : 0U;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t out = limbs[i] >> (kLimbBits - 1);
      limbs[i] = (limbs[i] << 1) | carry;
      carry = out;
    }
    if (carry != 0) limbs[size++] = carry;
  }
  bool AtLeast(const Natural& b) const {
    if (size != b.size()) return size > b.size();
    for (std::size_t i = size; i-- > 0;) {
      if (limbs[i] != b[i]) return limbs[i] > b[i];
    }
    return true;
  }
  void Subtract(const Natural& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint64_t part = std::uint64_t{limbs[i]} - (i < b.size() ? b[i] : 0U) - borrow;
      limbs[i] = static_cast<std::uint32_t>(part);
      borrow = (part >> kLimbBits) != 0 ? 1 : 0;
    }
    while (size > 0 && limbs[size - 1] == 0) --size;
  }
};

bool BitAt(const Natural& a, int bit) {
  const auto limb = static_cast<std::size_t>(bit / kLimbBits);
  return limb < a.size() && ((a[limb] >> (bit % kLimbBits)) & 1U) != 0;
}

// floor(a / b), by binary long division; b is not zero.
Natural Divide(const Natural& a, const Natural& b) {
  if (a.lost() || b.lost() || b.empty()) return Natural::Lost();
  WideLimbs quotient{};
  Working remainder;
  for (int bit = BitLength(a); bit-- > 0;) {
    remainder.ShiftInBit(BitAt(a, bit));
    if (remainder.AtLeast(b)) {
      remainder.Subtract(b);
      quotient[static_cast<std::size_t>(bit / kLimbBits)] |= 1U << (bit % kLimbBits);
    }
  }
  return OfWide(quotient, a.size());
}

// a / divisor in place, returning the remainder.
std::uint32_t DivideInPlace(WideLimbs& a, std::size_t& size, std::uint32_t divisor) {
  std::uint64_t rest = 0;
  for (std::size_t i = size; i-- > 0;) {
    const std::uint64_t part = (rest << kLimbBits) | a[i];
    a[i] = static_cast<std::uint32_t>(part / divisor);
    rest = part % divisor;
  }
  while (size > 0 && a[size - 1] == 0) --size;
  return static_cast<std::uint32_t>(rest);
}

Natural Multiply(const Natural& a, const Natural& b) {
  if (a.lost() || b.lost()) return Natural::Lost();
  WideLimbs product{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::uint64_t limb = std::uint64_t{a[i]} * b[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint32_t>(limb);
      carry = limb >> kLimbBits;
    }
    product[i + b.size()] = static_cast<std::uint32_t>(carry);
  }
  return OfWide(product, a.size() + b.size());
}

}  // namespace

Natural Natural::OfLimbs(std::span<const std::uint32_t> limbs) {
  std::size_t size = limbs.size();
  while (size > 0 && limbs[size - 1] == 0) --size;
  if (size > kNaturalLimbs) return Lost();
  Natural a;
  std::copy_n(limbs.begin(), size, a.limbs_.begin());
  a.size_ = size;
  return a;
}

Natural Natural::Lost() {
  Natural a;
  a.lost_ = true;
  return a;
}

Natural NaturalOf(std::uint64_t value) {
  const std::array<std::uint32_t, 2> limbs = {static_cast<std::uint32_t>(value),
                                              static_cast<std::uint32_t>(value >> kLimbBits)};
  return Natural::OfLimbs(limbs);
}

Natural Times(const Natural& a, std::uint32_t factor) {
  if (a.lost()) return a;
  WideLimbs product{};
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t part = std::uint64_t{a[i]} * factor + carry;
    product[i] = static_cast<std::uint32_t>(part);
    carry = part >> kLimbBits;
  }
  product[a.size()] = static_cast<std::uint32_t>(carry);
  return OfWide(product, a.size() + 1);
}

Natural ShiftedLeft(const Natural& a, int bits) {
  if (a.empty() || a.lost()) return a;
  const auto whole = static_cast<std::size_t>(bits / kLimbBits);
  if (whole >= kNaturalLimbs) return Natural::Lost();
  const int rest = bits % kLimbBits;
  WideLimbs shifted{};
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    shifted[whole + i] = rest == 0 ? a[i] : (a[i] << rest) | carry;
    carry = rest == 0 ? 0 : a[i] >> (kLimbBits - rest);
  }
  shifted[whole + a.size()] = carry;
  return OfWide(shifted, whole + a.size() + 1);
}

Natural ShiftedRight(const Natural& a, int bits) {
  if (a.lost()) return a;
  const auto whole = static_cast<std::size_t>(bits / kLimbBits);
  if (whole >= a.size()) return {};
  const int rest = bits % kLimbBits;
  WideLimbs shifted{};
  for (std::size_t i = 0; i + whole < a.size(); ++i) {
    const std::uint32_t next = i + whole + 1 < a.size() ? a[i + whole + 1] : 0U;
    shifted[i] = rest == 0 ? a[i + whole] : (a[i + whole] >> rest) | (next << (kLimbBits - rest));
  }
  return OfWide(shifted, a.size() - whole);
}

Natural Plus(const Natural& a, const Natural& b) {
  if (a.lost() || b.lost()) return Natural::Lost();
  WideLimbs sum{};
  const std::size_t size = std::max(a.size(), b.size());
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t part =
        std::uint64_t{i < a.size() ? a[i] : 0U} + (i < b.size() ? b[i] : 0U) + carry;
    sum[i] = static_cast<std::uint32_t>(part);
    carry = part >> kLimbBits;
  }
  sum[size] = static_cast<std::uint32_t>(carry);
  return OfWide(sum, size + 1);
}

Natural Minus(const Natural& a, const Natural& b) {
  if (a.lost() || b.lost() || Compare(a, b) < 0) return Natural::Lost();
  WideLimbs difference{};
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t part = std::uint64_t{a[i]} - (i < b.size() ? b[i] : 0U) - borrow;
    difference[i] = static_cast<std::uint32_t>(part);
    borrow = (part >> kLimbBits) != 0 ? 1 : 0;
  }
  return OfWide(difference, a.size());
}

int Compare(const Natural& a, const Natural& b) {
  if (a.lost() || b.lost()) return static_cast<int>(a.lost()) - static_cast<int>(b.lost());
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

int BitLength(const Natural& a) {
  if (a.empty()) return 0;
  return static_cast<int>((a.size() - 1) * kLimbBitCount + std::bit_width(a.back()));
}

bool Lost(const Ratio& value) { return value.numerator.lost() || value.denominator.lost(); }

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
  return Divide(Plus(scaled, value.denominator), ShiftedLeft(value.denominator, 1));
}

DecimalDigits DecimalText(const Ratio& value, int decimals) {
  return DigitsText(RoundedDigits(value, decimals), decimals);
}

DecimalDigits DigitsText(const Natural& digits, int decimals) {
  if (digits.lost()) return {};
  // The digits from the last, nine at a time.
  constexpr std::uint32_t kNineDigits = 1'000'000'000;
  std::array<char, kNaturalDigits + 9> reversed{};
  std::size_t count = 0;
  WideLimbs rest{};
  std::copy(digits.begin(), digits.end(), rest.begin());
  std::size_t size = digits.size();
  while (size > 0) {
    std::uint32_t group = DivideInPlace(rest, size, kNineDigits);
    for (int i = 0; i < 9 && (size > 0 || group != 0); ++i) {
      reversed[count++] = static_cast<char>('0' + group % 10);
      group /= 10;
    }
  }
  const auto places = static_cast<std::size_t>(decimals);
  while (count <= places) {
    if (count == reversed.size()) return {};  // more decimals than a text holds: none
    reversed[count++] = '0';
  }
  DecimalDigits text;
  for (std::size_t i = count; i-- > 0;) {
    if (i + 1 == places) text.push_back('.');
    text.push_back(reversed[i]);
  }
  return text;
}

bool RoundedInteger(const Ratio& value, std::uint64_t& rounded) {
  const Natural n = RoundedDigits(value, 0);
  if (n.lost() || BitLength(n) > 63) return false;
  rounded = 0;
  for (std::size_t i = n.size(); i-- > 0;) rounded = (rounded << kLimbBits) | n[i];
  return true;
}

}  // namespace tunetab
