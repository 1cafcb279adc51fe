// SPDX-License-Identifier: MIT
#include "report.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "digits.h"
#include "nearest.h"

namespace tunetab {
namespace {

// A non-negative integer of 384 bits, least significant limb first. Every
// Real is a 40-bit integer times 2^-167..2^87; scaled by 2^200 it is an
// integer of at most 327 bits, and times 10^9 (30 bits) or times a 31-bit
// word it still fits.
constexpr std::size_t kLimbs = 6;
constexpr int kLimbBits = 64;
using Wide = std::array<std::uint64_t, kLimbs>;

// Exact values are held as Wide / 2^kScale.
constexpr int kScale = 200;

Wide WideOf(std::uint64_t value) { return Wide{value}; }

bool IsZero(const Wide& a) {
  return std::ranges::all_of(a, [](std::uint64_t limb) { return limb == 0; });
}

bool Less(const Wide& a, const Wide& b) {
  for (std::size_t i = kLimbs; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

Wide ShiftLeft(const Wide& a, int bits) {
  Wide result{};
  const auto limbs = static_cast<std::size_t>(bits / kLimbBits);
  const int rest = bits % kLimbBits;
  for (std::size_t i = kLimbs; i-- > limbs;) {
    result[i] = a[i - limbs] << rest;
    if (rest != 0 && i > limbs) result[i] |= a[i - limbs - 1] >> (kLimbBits - rest);
  }
  return result;
}

Wide ShiftRight(const Wide& a, int bits) {
  Wide result{};
  const auto limbs = static_cast<std::size_t>(bits / kLimbBits);
  const int rest = bits % kLimbBits;
  for (std::size_t i = 0; i + limbs < kLimbs; ++i) {
    result[i] = a[i + limbs] >> rest;
    if (rest != 0 && i + limbs + 1 < kLimbs) result[i] |= a[i + limbs + 1] << (kLimbBits - rest);
  }
  return result;
}

Wide Add(const Wide& a, const Wide& b) {
  Wide sum{};
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < kLimbs; ++i) {
    const Uint128 limb = Uint128{a[i]} + b[i] + carry;
    sum[i] = static_cast<std::uint64_t>(limb);
    carry = static_cast<std::uint64_t>(limb >> kLimbBits);
  }
  return sum;
}

// a - b for a >= b.
Wide Subtract(const Wide& a, const Wide& b) {
  Wide difference{};
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < kLimbs; ++i) {
    const Uint128 limb = Uint128{a[i]} - b[i] - borrow;
    difference[i] = static_cast<std::uint64_t>(limb);
    borrow = (limb >> kLimbBits) != 0 ? 1 : 0;
  }
  return difference;
}

Wide Multiply(const Wide& a, std::uint64_t factor) {
  Wide product{};
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < kLimbs; ++i) {
    const Uint128 limb = Uint128{a[i]} * factor + carry;
    product[i] = static_cast<std::uint64_t>(limb);
    carry = static_cast<std::uint64_t>(limb >> kLimbBits);
  }
  return product;
}

// a becomes floor(a / divisor); returns the remainder.
std::uint64_t DivideInPlace(Wide& a, std::uint64_t divisor) {
  Uint128 remainder = 0;
  for (std::size_t i = kLimbs; i-- > 0;) {
    const Uint128 part = (remainder << kLimbBits) | a[i];
    a[i] = static_cast<std::uint64_t>(part / divisor);
    remainder = part % divisor;
  }
  return static_cast<std::uint64_t>(remainder);
}

// A signed exact value: magnitude / 2^kScale.
struct Exact {
  bool negative = false;
  Wide magnitude{};
};

// M * 2^(e - 168) is M * 2^(e + 32) / 2^200.
Exact ExactOf(Real x) {
  if (x.exponent == 0) return {};
  return {x.negative != 0, ShiftLeft(WideOf(x.significand), x.exponent + 32)};
}

// word * clock / 2^32.
Exact OutputOf(TuningWord word, Real clock) {
  if (clock.exponent == 0 || word == 0) return {};
  const Wide product = Multiply(WideOf(clock.significand), static_cast<std::uint64_t>(word));
  return {clock.negative != 0, ShiftLeft(product, clock.exponent)};
}

Exact Difference(const Exact& a, const Exact& b) {
  if (a.negative != b.negative) return {a.negative, Add(a.magnitude, b.magnitude)};
  if (Less(a.magnitude, b.magnitude)) {
    return {!a.negative, Subtract(b.magnitude, a.magnitude)};
  }
  return {a.negative, Subtract(a.magnitude, b.magnitude)};
}

// The value rounded half away from zero to `decimals` (at most 9)
// decimals; a "-" only when the text is not all zeros.
ExactText FormatExact(const Exact& value, int decimals) {
  const Wide scaled = Multiply(value.magnitude, kPowersOfTen[static_cast<std::size_t>(decimals)]);
  Wide rounded = ShiftRight(Add(scaled, ShiftLeft(WideOf(1), kScale - 1)), kScale);
  const bool zero = IsZero(rounded);
  // The digits, right-aligned, at least one before the point; room for any
  // Wide (at most 116 digits).
  std::array<char, 128> digits{};
  std::size_t first = digits.size();
  while (!IsZero(rounded)) {
    digits[--first] = static_cast<char>('0' + DivideInPlace(rounded, 10));
  }
  const auto places = static_cast<std::size_t>(decimals);
  while (digits.size() - first < places + 1) digits[--first] = '0';
  const std::string_view shown(digits.data() + first, digits.size() - first);
  ExactText text;
  if (value.negative && !zero) text.push_back('-');
  const std::size_t integer = shown.size() - places;
  text.append(std::string_view(shown.data(), integer));
  if (places > 0) text.append(".").append(std::string_view(shown.data() + integer, places));
  return text;
}

// With its sign: "+1", "0", "-1".
void AppendSignedDifference(ReportText& text, std::int64_t difference) {
  if (difference > 0) text.push_back('+');
  AppendDecimal(text, difference);
}

}  // namespace

ReportText FrequencyReport(Real clock, std::span<const WordRecord> words) {
  const Exact step = OutputOf(1, clock);
  ReportText text;
  text.append("# clock ")
      .append(FormatExact(ExactOf(clock), 6))
      .append(" Hz; one word step is ")
      .append(FormatExact(step, 9))
      .append(" Hz\n# file frequency_hz word output_hz error_hz vs_exact\n");
  for (const WordRecord& record : words) {
    const Exact frequency = ExactOf(record.frequency);
    const Exact output = OutputOf(record.word, clock);
    const std::int64_t vs_exact = record.word - RoundedRatio(record.frequency, clock).value_or(0);
    text.append(record.table).push_back(' ');
    text.append(FormatExact(frequency, 6)).push_back(' ');
    text.append(FormatHex8(record.word)).push_back(' ');
    text.append(FormatExact(output, 6)).push_back(' ');
    text.append(FormatExact(Difference(output, frequency), 6)).push_back(' ');
    AppendSignedDifference(text, vs_exact);
    text.push_back('\n');
  }
  return text;
}

ExactText ExactHertzText(Real frequency) { return FormatExact(ExactOf(frequency), 6); }

ExactText OutputHertzText(TuningWord word, Real clock) {
  return FormatExact(OutputOf(word, clock), 6);
}

}  // namespace tunetab
