// SPDX-License-Identifier: MIT
// Exact rational arithmetic for checking Real: the value of a Real as a
// fraction, and the one rounding (40-bit significand, halfway away from
// zero, underflow to zero after rounding, overflow at 2^127) applied to an
// exact result, computed independently of the code under test.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>

#include "real.h"

namespace tunetab::testing {

// 2^p, exactly.
inline mpq_class TwoTo(long p) {
  mpq_class q = 1;
  if (p >= 0) {
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(p));
  } else {
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-p));
  }
  return q;
}

inline mpq_class ExactValue(Real x) {
  if (x.exponent == 0) return 0;
  const std::uint64_t significand = x.significand;  // a bit-field has no address
  mpz_class m;
  mpz_import(m.get_mpz_t(), 1, 1, sizeof significand, 0, 0, &significand);
  const mpq_class value = mpq_class(m) * TwoTo(x.exponent - 168);
  return x.negative ? mpq_class(-value) : value;
}

// The Real nearest to q (halfway away from zero); empty on overflow.
inline std::optional<Real> RoundExact(const mpq_class& q) {
  if (sgn(q) == 0) return Real{};
  mpq_class magnitude = abs(q);
  // Find e with 2^39 <= |q| * 2^(168 - e) < 2^40.
  long e = 168;
  const mpz_class num = magnitude.get_num(), den = magnitude.get_den();
  e += static_cast<long>(mpz_sizeinbase(num.get_mpz_t(), 2)) -
       static_cast<long>(mpz_sizeinbase(den.get_mpz_t(), 2)) - 40;
  mpq_class scaled;
  const auto scale = [&](long exponent) { return mpq_class(magnitude * TwoTo(168 - exponent)); };
  const mpq_class low(mpz_class(1) << 39), high(mpz_class(1) << 40);
  scaled = scale(e);
  while (scaled >= high) scaled = scale(++e);
  while (scaled < low) scaled = scale(--e);
  // floor(S + 1/2)
  mpz_class rounded;
  const mpq_class shifted = scaled + mpq_class(1, 2);
  mpz_fdiv_q(rounded.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
  if (rounded == mpz_class(1) << 40) {
    rounded = mpz_class(1) << 39;
    ++e;
  }
  if (e <= 0) return Real{};
  if (e >= 256) return std::nullopt;
  return Real{rounded.get_ui(), static_cast<std::uint8_t>(e), sgn(q) < 0};
}

}  // namespace tunetab::testing
