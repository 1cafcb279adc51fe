// Real: the 6-byte binary floating-point number in which every frequency is
// held and computed. A 40-bit significand with its leading 1 (2^39..2^40-1),
// an exponent field biased so that the value is M * 2^(e - 168), and a sign.
// Exponent field 0 means zero. Every operation rounds once, in RoundAndPack:
// to nearest, halfway away from zero.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <source_location>
#include <utility>

#include "failure.h"

namespace tunetab {

struct Real {
  std::uint64_t significand = 0;  // 0 for zero, else 2^39..2^40-1
  std::uint8_t exponent = 0;      // biased; 0 means zero
  bool negative = false;

  friend constexpr bool operator==(const Real&, const Real&) = default;
};

// An operation's result; empty when the rounded magnitude is 2^127 or more.
using RealResult = std::optional<Real>;

// The stored form: byte 0 the exponent, bytes 1-5 the 39 fraction bits and
// the sign as bit 39 of the little-endian number they form.
using RealBytes = std::array<std::uint8_t, 6>;

RealBytes RealToBytes(Real x);
Real RealFromBytes(const RealBytes& bytes);

namespace real_detail {
__extension__ using Uint128 = unsigned __int128;
inline constexpr std::uint64_t kHidden = std::uint64_t{1} << 39;
inline constexpr std::uint64_t kCarry = std::uint64_t{1} << 40;
}  // namespace real_detail

// The shared last step of every operation. The exact result is S * 2^(e - 168)
// with 2^39 <= S < 2^40; `twice` is floor(2S). S rounds to floor(S + 1/2),
// which is (twice + 1) / 2; a carry to 2^40 halves it and raises e. Then
// underflow gives zero, and overflow is reported as an empty result.
constexpr RealResult RoundAndPack(bool negative, int exponent, std::uint64_t twice) {
  std::uint64_t m = (twice + 1) >> 1;
  const int carry = static_cast<int>(m >> 40);
  m >>= carry;
  exponent += carry;
  if (exponent <= 0) [[unlikely]]
    return Real{};
  if (exponent >= 256) [[unlikely]]
    return std::nullopt;
  return Real{m, static_cast<std::uint8_t>(exponent), negative};
}

constexpr bool IsZero(Real x) { return x.exponent == 0; }

constexpr Real Negate(Real x) {
  if (!IsZero(x)) x.negative = !x.negative;
  return x;
}

// |a| < |b|
constexpr bool MagnitudeLess(Real a, Real b) {
  if (a.exponent != b.exponent) return a.exponent < b.exponent;
  return a.significand < b.significand;
}

constexpr RealResult RealMultiply(Real a, Real b) {
  if (IsZero(a) || IsZero(b)) return Real{};
  const real_detail::Uint128 product =
      static_cast<real_detail::Uint128>(a.significand) * b.significand;
  // S = P / 2^40 when P >= 2^79, else P / 2^39.
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  const int top = static_cast<int>(high >> 15);
  const std::uint64_t twice = (high << (26 - top)) | (low >> (38 + top));
  return RoundAndPack(a.negative != b.negative, a.exponent + b.exponent - 129 + top, twice);
}

// Divides by zero with fatal run-time error 200, before the dividend is read.
constexpr RealResult RealDivide(
    Real a, Real b, const std::source_location& where = std::source_location::current()) {
  if (IsZero(b)) RaiseFatalError(kDivisionByZero, where);
  if (IsZero(a)) return Real{};
  // Quotient of the significands scaled into 2^39..2^40, in two exact
  // 64-bit divisions of 20 and 19 or 20 bits each.
  const int shift = a.significand >= b.significand ? 39 : 40;
  const int exponent = a.exponent - b.exponent + 129 - (shift - 39);
  const std::uint64_t high = a.significand << 20;
  const std::uint64_t low = (high % b.significand) << (shift - 20);
  const std::uint64_t quotient = ((high / b.significand) << (shift - 20)) + low / b.significand;
  const std::uint64_t remainder = low % b.significand;
  return RoundAndPack(a.negative != b.negative, exponent,
                      2 * quotient + (remainder >= b.significand - remainder ? 1 : 0));
}

// For a and b zero or positive.
constexpr RealResult RealAdd(Real a, Real b) {
  if (IsZero(b)) return a;
  if (IsZero(a)) return b;
  const Real larger = a.exponent >= b.exponent ? a : b;
  const Real smaller = a.exponent >= b.exponent ? b : a;
  const int distance = larger.exponent - smaller.exponent;
  // Below a quarter unit of the larger operand: no effect on the rounding.
  if (distance > 41) return larger;
  // floor(2S) of the exact sum S in units of the larger operand, halved
  // when the sum reaches 2^40.
  const std::uint64_t twice = (larger.significand << 1) + ((smaller.significand << 1) >> distance);
  const int halved = static_cast<int>(twice >> 41);
  return RoundAndPack(false, larger.exponent + halved, twice >> halved);
}

// An integer below 2^40, exactly.
constexpr Real RealFromMagnitude(bool negative, std::uint64_t magnitude) {
  if (magnitude == 0) return Real{};
  const int k = std::countl_zero(magnitude) - 24;
  return Real{magnitude << k, static_cast<std::uint8_t>(168 - k), negative};
}

constexpr Real RealFromInteger(std::int32_t n) {
  const std::int64_t wide = n;
  return RealFromMagnitude(n < 0, static_cast<std::uint64_t>(wide < 0 ? -wide : wide));
}

// Halves away from zero; outside the signed 32-bit range fatal run-time
// error 207.
constexpr std::int32_t RoundToInteger(
    Real x, const std::source_location& where = std::source_location::current()) {
  if (IsZero(x)) return 0;
  if (x.exponent > 160) RaiseFatalError(kInvalidFloatingPointOperation, where);
  const int shift = 168 - x.exponent;  // 8 or more
  std::uint64_t r = 0;
  if (shift <= 40) {
    r = (x.significand >> shift) + ((x.significand >> (shift - 1)) & 1);
  }
  const std::uint64_t limit = x.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (r > limit) RaiseFatalError(kInvalidFloatingPointOperation, where);
  return static_cast<std::int32_t>(x.negative ? -static_cast<std::int64_t>(r)
                                              : static_cast<std::int64_t>(r));
}

// The arithmetic of the computations: an overflow ends the run with 205.
constexpr Real RequireInRange(RealResult result,
                              const std::source_location& where = std::source_location::current()) {
  if (!result) RaiseFatalError(kFloatingPointOverflow, where);
  return *result;
}

}  // namespace tunetab
