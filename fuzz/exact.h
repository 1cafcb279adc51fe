// SPDX-License-Identifier: MIT
// Exact rational values for the fuzz properties: the value of a Real, powers
// of two and ten, and the one rounding of a Real operation (40-bit
// significand, halfway away from zero, zero below 2^-128 after rounding,
// overflow from 2^127), written independently of the code under test.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>

#include "real.h"

namespace tunetab::fuzz {

inline mpq_class PowerOfTwo(long n) {
  mpq_class q = 1;
  if (n >= 0) {
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<unsigned long>(n));
  } else {
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<unsigned long>(-n));
  }
  return q;
}

inline mpq_class PowerOfTen(long n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n < 0 ? -n : n));
  return n >= 0 ? mpq_class(p) : mpq_class(mpz_class(1), p);
}

// significand * 2^(exponent - 168), with the sign.
inline mpq_class ValueOf(const Real& x) {
  if (x.exponent == 0) return 0;
  mpz_class m;
  m = static_cast<unsigned long>(x.significand);
  mpq_class value = mpq_class(m) * PowerOfTwo(static_cast<long>(x.exponent) - 168);
  return x.negative ? mpq_class(-value) : value;
}

// A Real as the code under test must hold it: zero is all zero and never
// negative, any other value has its leading significand bit.
inline bool WellFormed(const Real& x) {
  if (x.exponent == 0) return x.significand == 0 && !x.negative;
  return x.significand >> 39 == 1;
}

// The Real nearest to q, a tie away from zero; empty when the rounded
// magnitude is 2^127 or more.
inline std::optional<Real> Rounded(const mpq_class& q) {
  if (sgn(q) == 0) return Real{};
  const mpq_class magnitude = abs(q);
  // 2^39 <= magnitude * 2^(168 - e) < 2^40, starting from a bit-length guess.
  long e = 129 + static_cast<long>(mpz_sizeinbase(magnitude.get_num_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(magnitude.get_den_mpz_t(), 2));
  mpq_class scaled = magnitude * PowerOfTwo(168 - e);
  const mpq_class low = PowerOfTwo(39);
  const mpq_class high = PowerOfTwo(40);
  while (scaled >= high) {
    scaled /= 2;
    ++e;
  }
  while (scaled < low) {
    scaled *= 2;
    --e;
  }
  mpz_class m = scaled.get_num() / scaled.get_den();  // floor, scaled > 0
  if (scaled - mpq_class(m) >= mpq_class(1, 2)) ++m;
  if (m == high.get_num()) {
    m = low.get_num();
    ++e;
  }
  if (e <= 0) return Real{};
  if (e >= 256) return std::nullopt;
  return Real{m.get_ui(), static_cast<std::uint8_t>(e), sgn(q) < 0};
}

}  // namespace tunetab::fuzz
