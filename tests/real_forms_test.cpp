// SPDX-License-Identifier: MIT
// The product on the word of the Real against the product through its
// fields, bit for bit: random pairs of every exponent and sign, zeros,
// exponents at the edges of the range, and significands whose product
// lies next to 2^79 or 2^80, where the exponent gains one or m carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "real.h"

namespace tunetab {
namespace {

constexpr std::uint64_t kLow = std::uint64_t{1} << 39;
constexpr std::uint64_t kHigh = std::uint64_t{1} << 40;

struct Counts {
  long pairs = 0, overflows = 0, underflows = 0, carries = 0;
};

// Multiply against MultiplyFields; false on the first difference.
bool ExpectSameProduct(Real a, Real b, Counts& counts) {
  const real_detail::Rounded fast = real_detail::Multiply(a, b);
  const real_detail::Rounded reference = real_detail::MultiplyFields(a, b);
  ++counts.pairs;
  counts.overflows += reference.overflow ? 1 : 0;
  counts.underflows += !IsZero(a) && !IsZero(b) && IsZero(reference.value) ? 1 : 0;
  counts.carries += reference.value.significand == kLow ? 1 : 0;
  if (fast.overflow == reference.overflow &&
      (reference.overflow || fast.value == reference.value)) {
    return true;
  }
  ADD_FAILURE() << "a = " << std::hex << std::bit_cast<std::uint64_t>(a)
                << ", b = " << std::bit_cast<std::uint64_t>(b) << ": word form "
                << std::bit_cast<std::uint64_t>(fast.value) << " overflow " << fast.overflow
                << ", fields " << std::bit_cast<std::uint64_t>(reference.value) << " overflow "
                << reference.overflow;
  return false;
}

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  // Mostly the exponents near the edges where the sum of two leaves 1..254.
  int Exponent() {
    switch (random_() % 4) {
      case 0:
        return static_cast<int>(random_() % 256);
      case 1:
        return static_cast<int>(random_() % 8);  // 0 and the smallest
      case 2:
        return 248 + static_cast<int>(random_() % 8);  // the largest
      default:
        return 120 + static_cast<int>(random_() % 20);  // the middle
    }
  }

  std::uint64_t Significand() {
    switch (random_() % 4) {
      case 0:
        return kHigh - 1 - random_() % 16;
      case 1:
        return kLow + random_() % 16;
      default:
        return kLow | (random_() & (kLow - 1));
    }
  }

  Real Make(std::uint64_t significand, int exponent) {
    if (exponent == 0) return Real{};
    return Real{significand, static_cast<std::uint64_t>(exponent), random_() % 2};
  }

  Real Any() { return Make(Significand(), Exponent()); }

  // b for a such that the product of the significands lies within a few
  // units of `target` (2^79 or 2^80) times 2^-d for the rounding bits d.
  Real Near(Real a, Uint128 target) {
    const Uint128 offset = static_cast<Uint128>(random_() % 4096) << 38;
    const Uint128 goal = random_() % 2 == 0 ? target - offset : target + offset;
    const std::uint64_t divisor = IsZero(a) ? kLow : std::uint64_t{a.significand};
    std::uint64_t b = static_cast<std::uint64_t>(goal / divisor) + random_() % 3 - 1;
    if (b < kLow) b = kLow;
    if (b >= kHigh) b = kHigh - 1;
    return Make(b, Exponent());
  }

  std::mt19937_64& random() { return random_; }

 private:
  std::mt19937_64 random_;
};

TEST(RealMultiplyForms, WordFormIsTheFieldsFormBitForBit) {
#ifdef NDEBUG
  constexpr long kPairs = 20'000'000;
#else
  constexpr long kPairs = 1'000'000;
#endif
  Operands operands(20261225);
  Counts counts;
  for (long i = 0; i < kPairs; ++i) {
    const Real a = operands.Any();
    Real b;
    switch (operands.random()() % 3) {
      case 0:
        b = operands.Any();
        break;
      case 1:
        b = operands.Near(a, static_cast<Uint128>(1) << 79);
        break;
      default:
        b = operands.Near(a, static_cast<Uint128>(1) << 80);
        break;
    }
    if (!ExpectSameProduct(a, b, counts)) return;
  }
  // Every kind of result came up, in numbers.
  EXPECT_GT(counts.overflows, kPairs / 100);
  EXPECT_GT(counts.underflows, kPairs / 100);
  EXPECT_GT(counts.carries, kPairs / 1000);
}

// A chain, as the latency benchmark runs it: each product the next operand.
TEST(RealMultiplyForms, ChainedProductsAgree) {
  Operands operands(7);
  Counts counts;
  Real x = operands.Make(kLow, 129);
  for (long i = 0; i < 1'000'000; ++i) {
    Real y =
        operands.Make(operands.Significand(), 120 + static_cast<int>(operands.random()() % 19));
    const real_detail::Rounded next = real_detail::MultiplyFields(x, y);
    if (!ExpectSameProduct(x, y, counts)) return;
    x = next.overflow || IsZero(next.value) ? operands.Make(kLow, 129) : next.value;
  }
}

}  // namespace
}  // namespace tunetab
