// SPDX-License-Identifier: MIT
// Test helpers for Real: readable printing, byte forms from text, the
// run's random seed, hard-case operand generators and a fast exact oracle.
//
// The fast oracle rounds an exact result given as num / den * 2^k with GMP
// integers (no mpq, no gcd), so a million operations take a fraction of a
// second. It shares no code with src/real.*: it finds the 41 leading bits of
// the exact value by one integer division, T = floor(V * 2^t) with
// 2^40 <= T < 2^41, and rounds to nearest, halfway away from zero, as
// (T + 1) / 2 (floor(S + 1/2) = floor((floor(2S) + 1) / 2)). The tests check
// it against RoundExact (tests/exact_real.h) on a sample of every run.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "exact_real.h"
#include "real.h"

namespace tunetab {

// The stored form, the tests' notation of a Real: byte 0 the exponent,
// bytes 1-5 the 39 fraction bits and the sign as bit 39 of the
// little-endian number they form.
using RealBytes = std::array<std::uint8_t, 6>;

inline RealBytes RealToBytes(Real x) {
  RealBytes bytes{};
  if (IsZero(x)) return bytes;
  std::uint64_t low = x.significand - real_detail::kHidden;
  if (x.negative) low |= real_detail::kHidden;
  bytes[0] = static_cast<std::uint8_t>(x.exponent);
  for (std::size_t i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<std::uint8_t>(low);
    low >>= 8;
  }
  return bytes;
}

inline Real RealFromBytes(const RealBytes& bytes) {
  if (bytes[0] == 0) return Real{};
  std::uint64_t low = 0;
  for (std::size_t i = 5; i >= 1; --i) low = (low << 8) | bytes[i];
  const std::uint64_t negative = (low & real_detail::kHidden) >> 39;
  return Real{(low & (real_detail::kHidden - 1)) | real_detail::kHidden, bytes[0], negative};
}

// GoogleTest prints Real and RealResult through these.
inline std::string BytesText(const RealBytes& bytes) {
  std::string text;
  char part[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += part;
  }
  return text;
}

inline std::string RealText(const Real& x) {
  char fields[64];
  std::snprintf(fields, sizeof fields, " {M=%010llX e=%u %c}",
                static_cast<unsigned long long>(x.significand), static_cast<unsigned>(x.exponent),
                x.negative ? '-' : '+');
  return BytesText(RealToBytes(x)) + fields;
}

inline void PrintTo(const Real& x, std::ostream* os) { *os << RealText(x); }

inline std::string ResultText(const RealResult& r) {
  return r ? RealText(*r) : std::string("overflow");
}

}  // namespace tunetab

namespace std {
// RealResult is std::optional<Real>; found by GoogleTest's printer via ADL.
inline void PrintTo(const optional<tunetab::Real>& r, ostream* os) {
  *os << tunetab::ResultText(r);
}
}  // namespace std

namespace tunetab::testing {

// "81 01 00 00 00 40" -> bytes.
inline RealBytes BytesOf(std::string_view text) {
  RealBytes bytes{};
  std::istringstream in{std::string(text)};
  for (auto& byte : bytes) {
    unsigned value = 0;
    in >> std::hex >> value;
    byte = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

inline Real RealOf(std::string_view bytes) { return RealFromBytes(BytesOf(bytes)); }

__extension__ using U128 = unsigned __int128;

inline constexpr std::uint64_t kTwo39 = std::uint64_t{1} << 39;
inline constexpr std::uint64_t kTwo40 = std::uint64_t{1} << 40;

// A Real from its fields, checked to be well formed.
inline Real MakeReal(std::uint64_t significand, int exponent, bool negative = false) {
  EXPECT_GE(significand, kTwo39);
  EXPECT_LT(significand, kTwo40);
  EXPECT_GE(exponent, 1);
  EXPECT_LE(exponent, 255);
  return Real{significand, static_cast<std::uint8_t>(exponent), negative};
}

// 2^p as a Real, for -128 <= p <= 126.
inline Real PowerOfTwo(int p, bool negative = false) { return MakeReal(kTwo39, p + 129, negative); }

// The run's seed: TUNETAB_ORACLE_SEED when set, else the fixed default.
// Printed, so a failing run can be repeated.
inline std::uint64_t OracleSeed(std::string_view test_name) {
  std::uint64_t seed = 0x7E7AB2024ULL;
  if (const char* text = std::getenv("TUNETAB_ORACLE_SEED"); text != nullptr && *text != 0) {
    seed = std::strtoull(text, nullptr, 0);
  }
  std::printf("[ seed     ] %.*s: TUNETAB_ORACLE_SEED=%llu\n", static_cast<int>(test_name.size()),
              test_name.data(), static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  return seed;
}

// Operations per oracle test: TUNETAB_ORACLE_COUNT when set (at least one
// million unless lowered on purpose), else 2^20.
inline long OracleCount() {
  if (const char* text = std::getenv("TUNETAB_ORACLE_COUNT"); text != nullptr && *text != 0) {
    return std::strtol(text, nullptr, 0);
  }
  return 1L << 20;
}

// Random operands aimed at the hard cases.
class RealGenerator {
 public:
  explicit RealGenerator(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t Bits() { return engine_(); }
  // Uniform in lo..hi, both included.
  std::int64_t Uniform(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(engine_);
  }
  bool Chance(int percent) { return Uniform(0, 99) < percent; }

  // A significand 2^39..2^40-1 of one of several shapes.
  std::uint64_t Significand() {
    switch (Uniform(0, 9)) {
      case 0:  // all ones, or nearly
        return kTwo40 - 1 - static_cast<std::uint64_t>(Uniform(0, 3));
      case 1:  // 2^39, or just above
        return kTwo39 + static_cast<std::uint64_t>(Uniform(0, 3));
      case 2:
      case 3:  // few significant bits: products land on halves
        return FewBits(static_cast<int>(Uniform(1, 10)));
      case 4:  // a run of ones then zeros, or zeros then ones
      {
        const int k = static_cast<int>(Uniform(1, 39));
        return Chance(50) ? (kTwo40 - 1) & ~((std::uint64_t{1} << k) - 1)
                          : kTwo39 | ((std::uint64_t{1} << k) - 1);
      }
      default:
        return Uniform40();
    }
  }

  std::uint64_t Uniform40() { return kTwo39 | (Bits() & (kTwo39 - 1)); }

  // k significant bits (the leading one included), at the top.
  std::uint64_t FewBits(int k) {
    const std::uint64_t top =
        (std::uint64_t{1} << (k - 1)) | (Bits() & ((std::uint64_t{1} << (k - 1)) - 1)) | 1;
    return top << (40 - k);
  }

  int Exponent() { return static_cast<int>(Uniform(1, 255)); }

  Real Any(bool allow_negative = true) {
    return MakeReal(Significand(), Exponent(), allow_negative && Chance(50));
  }

 private:
  std::mt19937_64 engine_;
};

// Exact rounding with GMP integers, independent of src/real.*.
class FastOracle {
 public:
  FastOracle() { mpz_inits(num_, den_, t_, u_, r_, nullptr); }
  ~FastOracle() { mpz_clears(num_, den_, t_, u_, r_, nullptr); }
  FastOracle(const FastOracle&) = delete;
  FastOracle& operator=(const FastOracle&) = delete;

  std::optional<Real> Multiply(Real a, Real b) {
    if (a.exponent == 0 || b.exponent == 0) return Exact(Real{});
    SetU64(num_, a.significand);
    SetU64(t_, b.significand);
    mpz_mul(num_, num_, t_);
    mpz_set_ui(den_, 1);
    return Round(a.negative != b.negative, a.exponent + b.exponent - 2 * 168);
  }

  std::optional<Real> Divide(Real a, Real b) {
    // The zero divisor is the caller's business (fatal error 200).
    if (a.exponent == 0) return Exact(Real{});
    SetU64(num_, a.significand);
    SetU64(den_, b.significand);
    return Round(a.negative != b.negative, a.exponent - b.exponent);
  }

  // Exact a + b for any signs (the tests use non-negative ones).
  std::optional<Real> Add(Real a, Real b) {
    if (a.exponent == 0 && b.exponent == 0) return Exact(Real{});
    if (a.exponent == 0) return Exact(b);
    if (b.exponent == 0) return Exact(a);
    // value = (±Ma * 2^(ea - low) ± Mb * 2^(eb - low)) * 2^(low - 168)
    const int low = a.exponent < b.exponent ? a.exponent : b.exponent;
    SetU64(num_, a.significand);
    mpz_mul_2exp(num_, num_, static_cast<mp_bitcnt_t>(a.exponent - low));
    if (a.negative) mpz_neg(num_, num_);
    SetU64(t_, b.significand);
    mpz_mul_2exp(t_, t_, static_cast<mp_bitcnt_t>(b.exponent - low));
    if (b.negative) mpz_neg(t_, t_);
    mpz_add(num_, num_, t_);
    if (mpz_sgn(num_) == 0) return Exact(Real{});
    const bool negative = mpz_sgn(num_) < 0;
    mpz_abs(num_, num_);
    mpz_set_ui(den_, 1);
    return Round(negative, low - 168);
  }

  // 10 * x.
  std::optional<Real> TimesTen(Real x) {
    if (x.exponent == 0) return Exact(Real{});
    SetU64(num_, x.significand);
    mpz_mul_ui(num_, num_, 10);
    mpz_set_ui(den_, 1);
    return Round(x.negative, x.exponent - 168);
  }

  // What the last rounding met, for the tests' coverage counts.
  struct Outcome {
    bool exact = false;      // the result is the exact value
    bool tie = false;        // the exact value lay halfway between two Reals
    bool carry = false;      // rounding reached 2^40
    bool underflow = false;  // rounded below 2^-128: zero
    bool overflow = false;   // rounded to 2^127 or more
    int exponent = 0;        // of a result that is neither
  };
  const Outcome& last() const { return last_; }

  // Rounds num_ / den_ * 2^k (num_, den_ > 0) to a Real.
  std::optional<Real> Round(bool negative, long k) {
    last_ = Outcome{};
    const long nb = static_cast<long>(mpz_sizeinbase(num_, 2));
    const long db = static_cast<long>(mpz_sizeinbase(den_, 2));
    // num/den lies in (2^(nb-db-1), 2^(nb-db+1)); times 2^s in (2^40, 2^42).
    long s = 41 - nb + db;
    if (s >= 0) {
      mpz_mul_2exp(t_, num_, static_cast<mp_bitcnt_t>(s));
      mpz_fdiv_qr(t_, r_, t_, den_);
    } else {
      mpz_mul_2exp(u_, den_, static_cast<mp_bitcnt_t>(-s));
      mpz_fdiv_qr(t_, r_, num_, u_);
    }
    bool rest_zero = mpz_sgn(r_) == 0;  // T = V * 2^(s-k) exactly
    if (mpz_sizeinbase(t_, 2) == 42) {  // floor(floor(x) / 2) = floor(x / 2)
      rest_zero = rest_zero && mpz_even_p(t_);
      mpz_fdiv_q_2exp(t_, t_, 1);
      --s;
    }
    if (mpz_sizeinbase(t_, 2) != 41) {
      ADD_FAILURE() << "oracle: T does not have 41 bits";
      return std::nullopt;
    }
    // T = floor(V * 2^(s-k)); V ~ M * 2^(k-s+1) = M * 2^(e-168).
    const std::uint64_t t = mpz_get_ui(t_);
    last_.exact = rest_zero && (t & 1) == 0;
    last_.tie = rest_zero && (t & 1) != 0;
    std::uint64_t m = (t + 1) >> 1;
    long e = k - s + 1 + 168;
    if (m == kTwo40) {
      m = kTwo39;
      ++e;
      last_.carry = true;
    }
    if (e <= 0) {
      last_.underflow = true;
      return Real{};
    }
    if (e >= 256) {
      last_.overflow = true;
      return std::nullopt;
    }
    last_.exponent = static_cast<int>(e);
    return Real{m, static_cast<std::uint8_t>(e), negative};
  }

 private:
  static void SetU64(mpz_t z, std::uint64_t v) {
    static_assert(sizeof(unsigned long) == 8, "64-bit unsigned long expected");
    mpz_set_ui(z, static_cast<unsigned long>(v));
  }
  std::optional<Real> Exact(Real x) {
    last_ = Outcome{};
    last_.exact = true;
    last_.exponent = x.exponent;
    return x;
  }

  mpz_t num_, den_, t_, u_, r_;
  Outcome last_;
};

// The slow reference: RoundExact of the mpq result.
inline std::optional<Real> ReferenceMultiply(Real a, Real b) {
  return RoundExact(ExactValue(a) * ExactValue(b));
}
inline std::optional<Real> ReferenceDivide(Real a, Real b) {
  return RoundExact(ExactValue(a) / ExactValue(b));
}
inline std::optional<Real> ReferenceAdd(Real a, Real b) {
  return RoundExact(ExactValue(a) + ExactValue(b));
}

}  // namespace tunetab::testing
