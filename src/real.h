// SPDX-License-Identifier: MIT
// Real: the 6-byte binary floating-point number in which every frequency is
// held and computed. A 40-bit significand with its leading 1 (2^39..2^40-1),
// an exponent field biased so that the value is M * 2^(e - 168), and a sign.
// Exponent field 0 means zero. Every operation rounds once, in the shared
// step of real_detail::Round: to nearest, halfway away from zero.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace tunetab {

// Bit-fields of one 64-bit word, all of the same type so that every ABI's
// layout packs them together, every bit named so that none is left
// undefined: a Real travels in one register and is stored whole.
struct Real {
  std::uint64_t significand : 40 = 0;  // 0 for zero, else 2^39..2^40-1
  std::uint64_t exponent : 8 = 0;      // biased; 0 means zero
  std::uint64_t negative : 1 = 0;      // 0 or 1
  std::uint64_t zero : 15 = 0;         // always 0: no bit of the word is left undefined

  friend constexpr bool operator==(const Real&, const Real&) = default;
};
static_assert(sizeof(Real) == 8);

// An operation's result; empty when the rounded magnitude is 2^127 or more.
using RealResult = std::optional<Real>;

__extension__ using Uint128 = unsigned __int128;

namespace real_detail {
inline constexpr std::uint64_t kHidden = std::uint64_t{1} << 39;
inline constexpr std::uint64_t kCarry = std::uint64_t{1} << 40;

// An operation's rounded value, or the flag that its magnitude reached
// 2^127. A plain record rather than std::optional, which GCC builds in
// memory field by field and reloads whole (a store-forwarding stall).
struct Rounded {
  Real value{};
  bool overflow = false;
};

constexpr RealResult ToResult(Rounded r) {
  if (r.overflow) return std::nullopt;
  return r.value;
}

// The rounded significand m, 2^39..2^40, packed with the exponent, which
// already counts the carry of m = 2^40; then underflow gives zero and
// overflow is flagged. m = 2^40 has low 40 bits 0, and with the leading 1
// put back they are 2^39, m halved: no branch on the carry.
constexpr Rounded PackCarried(bool negative, int exponent, std::uint64_t m) {
  if (exponent <= 0) [[unlikely]]
    return {};
  if (exponent >= 256) [[unlikely]]
    return {Real{}, true};
  return {Real{(m | kHidden) & (kCarry - 1), static_cast<std::uint64_t>(exponent),
               static_cast<std::uint64_t>(negative)},
          false};
}

// The same with the carry of m still to count.
constexpr Rounded Pack(bool negative, int exponent, std::uint64_t m) {
  return PackCarried(negative, exponent + static_cast<int>(m >> 40), m);
}

// The shared last step of every operation. The exact result is S * 2^(e - 168)
// with 2^39 <= S < 2^40; `twice` is floor(2S). S rounds to floor(S + 1/2),
// which is (twice + 1) / 2.
constexpr Rounded Round(bool negative, int exponent, std::uint64_t twice) {
  return Pack(negative, exponent, (twice + 1) >> 1);
}

// Round for a `wide` value below 2^42 that is floor(2S), or floor(4S) when
// it reaches 2^41 and e is one higher: m = (wide + 1) / 2 or (wide + 2) / 4,
// without a branch. v = wide + 1 + high reaches 2^41 once for the higher
// exponent and again for the carry of m, so v / 2^41 is what the exponent
// gains, computed beside m rather than after it.
constexpr Rounded RoundWide(bool negative, int exponent, std::uint64_t wide) {
  const std::uint64_t high = wide >> 41;
  const std::uint64_t v = wide + 1 + high;
  return PackCarried(negative, exponent + static_cast<int>(v >> 41),
                     v >> (1 + static_cast<int>(high)));
}

// The product through the fields of the bit-field: the reference of
// Multiply, and its form in constant expressions.
constexpr Rounded MultiplyFields(Real a, Real b) {
  if (a.exponent == 0 || b.exponent == 0) return {};
  // With the significands shifted up by 24 and 2 (26 in all) the upper half
  // of the 128-bit product is P / 2^38 (2^78 <= P < 2^80): floor(2S) when
  // S = P / 2^39, twice that when P >= 2^79 and S = P / 2^40. The chained
  // operand a needs no mask: its other fields shift out.
  const auto scaled = static_cast<std::uint64_t>(
      (static_cast<Uint128>(std::uint64_t{a.significand} << 24) * (b.significand << 2)) >> 64);
  return RoundWide(a.negative != b.negative, static_cast<int>(a.exponent + b.exponent) - 129,
                   scaled);
}

// The word of a rounded result and its overflow flag.
struct RareResult {
  std::uint64_t word = 0;
  bool overflow = false;
};
// MultiplyFields of the Reals of the words x and y, out of line.
[[gnu::cold]] RareResult MultiplyRare(std::uint64_t x, std::uint64_t y);

// The same product on the word of the Real, which GCC keeps in one
// register; through the fields it takes each one out and puts each one
// back at every step.
constexpr Rounded Multiply(Real a, Real b) {
  if (std::is_constant_evaluated()) return MultiplyFields(a, b);
  const auto x = std::bit_cast<std::uint64_t>(a);
  const auto y = std::bit_cast<std::uint64_t>(b);
  const auto a_exponent = static_cast<int>((x >> 40) & 0xFF);
  const auto b_exponent = static_cast<int>((y >> 40) & 0xFF);
  // As in MultiplyFields: x << 24 leaves the significand alone.
  const auto scaled =
      static_cast<std::uint64_t>((static_cast<Uint128>(x << 24) * ((y & (kCarry - 1)) << 2)) >> 64);
  // m as in RoundWide, 2^39..2^40, and the exponent that counts P >= 2^79
  // but not yet the carry of m = 2^40.
  const std::uint64_t high = scaled >> 41;
  const std::uint64_t m = (scaled + 1 + high) >> (1 + high);
  const int exponent = a_exponent + b_exponent - 129 + static_cast<int>(high);
  const std::uint64_t sign = (x ^ y) & (std::uint64_t{1} << 48);
  // Within 1..254 the carry of m cannot overflow the exponent: added to
  // the word it carries into the exponent field, leaving the significand
  // 0, and the leading 1 put back makes it 2^39. The rest (a zero
  // operand, underflow, overflow) as the fields have it; one word either
  // way, so that GCC does not take the Real apart where the paths meet.
  std::uint64_t word = ((static_cast<std::uint64_t>(exponent) << 40 | sign) + m) | kHidden;
  bool overflow = false;
  if (a_exponent == 0 || b_exponent == 0 || static_cast<unsigned>(exponent - 1) >= 254U)
      [[unlikely]] {
    const RareResult r = MultiplyRare(x, y);
    word = r.word;
    overflow = r.overflow;
  }
  return {std::bit_cast<Real>(word), overflow};
}

// 2^41 / b in double: the reciprocal that DivideNonZero takes.
constexpr double ReciprocalOf(Real b) {
  return 0x1p41 / static_cast<double>(static_cast<std::int64_t>(b.significand));
}

// a / b for a and b not zero, with reciprocal = ReciprocalOf(b).
// q = floor(a * 2^41 / b), 2^40 < q < 2^42. Both significands are exact in
// double and the estimate through the reciprocal is within 2^-10 of the
// exact quotient, so its integer part is q - 1, q or q + 1; the remainder,
// exact modulo 2^64 and within -b..2b, tells which. The reciprocal does not
// depend on a: in a chain of divisions it is off the path from one
// quotient to the next, and a fixed divisor can have it ready.
constexpr Rounded DivideNonZero(Real a, Real b, double reciprocal) {
  const double estimate =
      static_cast<double>(static_cast<std::int64_t>(a.significand)) * reciprocal;
  const std::uint64_t divisor = b.significand;
  auto quotient = static_cast<std::uint64_t>(static_cast<std::int64_t>(estimate));
  const auto remainder =
      static_cast<std::int64_t>((std::uint64_t{a.significand} << 41) - quotient * divisor);
  // Off the path to the result: the estimate is right but for about one
  // quotient in five hundred.
  if (static_cast<std::uint64_t>(remainder) >= divisor) [[unlikely]]
    quotient = remainder < 0 ? quotient - 1 : quotient + 1;
  // floor(2S), or floor(4S) when q >= 2^41 and the exponent is one higher.
  return RoundWide(a.negative != b.negative,
                   static_cast<int>(a.exponent) - static_cast<int>(b.exponent) + 128, quotient);
}

// For a and b zero or positive.
constexpr Rounded Add(Real a, Real b) {
  if (b.exponent == 0) return {a};
  if (a.exponent == 0) return {b};
  // The operand of the higher exponent first, chosen without a branch.
  const bool swap = b.exponent > a.exponent;
  const std::uint64_t larger = swap ? b.significand : a.significand;
  const std::uint64_t smaller = swap ? a.significand : b.significand;
  const int exponent = static_cast<int>(swap ? b.exponent : a.exponent);
  const int distance = exponent - static_cast<int>(swap ? a.exponent : b.exponent);
  // Below a quarter unit of the larger operand: no effect on the rounding.
  if (distance > 41) [[unlikely]]
    return {Real{larger, static_cast<std::uint64_t>(exponent), 0}};
  // floor(2S) of the exact sum S in units of the larger operand, halved
  // when the sum reaches 2^40.
  return RoundWide(false, exponent, (larger << 1) + ((smaller << 1) >> distance));
}

}  // namespace real_detail

constexpr bool IsZero(Real x) { return x.exponent == 0; }

constexpr Real Negate(Real x) {
  if (!IsZero(x)) x.negative ^= 1;
  return x;
}

// |a| < |b|
constexpr bool MagnitudeLess(Real a, Real b) {
  if (a.exponent != b.exponent) return a.exponent < b.exponent;
  return a.significand < b.significand;
}

constexpr RealResult RealMultiply(Real a, Real b) {
  return real_detail::ToResult(real_detail::Multiply(a, b));
}

// Empty for a zero divisor, whatever the dividend, as on an overflow.
constexpr RealResult RealDivide(Real a, Real b) {
  if (IsZero(b)) return std::nullopt;
  if (IsZero(a)) return Real{};
  return real_detail::ToResult(real_detail::DivideNonZero(a, b, real_detail::ReciprocalOf(b)));
}

// |a| + |b|: the signs are not read, so that no negative operand is taken
// for a sum it is not (there is no subtraction).
constexpr RealResult RealAddMagnitudes(Real a, Real b) {
  a.negative = 0;
  b.negative = 0;
  return real_detail::ToResult(real_detail::Add(a, b));
}

// An integer below 2^40, exactly.
constexpr Real RealFromMagnitude(bool negative, std::uint64_t magnitude) {
  if (magnitude == 0) return Real{};
  const int k = std::countl_zero(magnitude) - 24;
  return Real{magnitude << k, static_cast<std::uint64_t>(168 - k),
              static_cast<std::uint64_t>(negative)};
}

constexpr Real RealFromInteger(std::int32_t n) {
  const std::int64_t wide = n;
  return RealFromMagnitude(n < 0, static_cast<std::uint64_t>(wide < 0 ? -wide : wide));
}

// Halves away from zero; empty outside the signed 32-bit range (the fatal
// run-time error 207 of its callers).
constexpr std::optional<std::int32_t> RoundToInteger(Real x) {
  if (IsZero(x)) return 0;
  if (x.exponent > 160) return std::nullopt;
  const int shift = 168 - static_cast<int>(x.exponent);  // 8 or more
  std::uint64_t r = 0;
  if (shift <= 40) {
    r = (x.significand >> shift) + ((x.significand >> (shift - 1)) & 1);
  }
  const std::uint64_t limit = x.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (r > limit) return std::nullopt;
  return static_cast<std::int32_t>(x.negative ? -static_cast<std::int64_t>(r)
                                              : static_cast<std::int64_t>(r));
}

}  // namespace tunetab
