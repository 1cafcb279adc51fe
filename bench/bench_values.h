// SPDX-License-Identifier: MIT
// The numbers the benchmarks work on: those of a list file and its tables,
// and pools of random values from the ranges the tool meets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "real.h"

namespace tunetab::bench {

// Number texts as a list file holds them: the clock and the intermediate
// frequency in MHz, the step frequencies in Hz.
inline const std::vector<std::string> kListTexts = {
    "180.000000", "  8.998500", " 10.700000", "  0.455000", "100.000000", "125.000000",
    "10",         "100",        "1000",       "10000",      "100000",     "1000000",
    "10000000",   "455000",     "8998500",    "10700000",
};

// The clocks of the three examples and the frequencies of their tables, Hz.
inline constexpr std::int32_t kClocks[] = {180'000'000, 100'000'000, 125'000'000};
inline constexpr std::int32_t kFrequencies[] = {10,      100,      1000,   10000,   100000,
                                                1000000, 10000000, 455000, 8998500, 10700000};

// The predictable pair: two operands taken in turn.
inline constexpr int kPairChainLength = 1000;
// Factors whose product is about 1, so that a chain stays near its start.
inline constexpr const char* kFactorTexts[2] = {"1.0000123", "0.9999877"};
// Addends of irregular significands; a chain of them grows to about 1000.
inline constexpr const char* kAddendTexts[2] = {"0.7071067811865", "1.4142135623731"};

// Random pools: far more values than a branch predictor can learn.
inline constexpr std::size_t kPoolSize = 65536;

// The operands of one operation, as Real; the double and MPFR peers take
// the same values (a Real is exact in both). A chain runs x = op(x,
// chain[i]) through the whole pool; the independent operations are
// op(left[i], right[i]).
struct OperandSet {
  Real start{};
  std::vector<Real> chain;
  std::vector<Real> left;
  std::vector<Real> right;
};

enum class Operation { kMultiply, kDivide, kAdd };

// The pair: the two fixed operands in turn, kPairChainLength of them.
OperandSet PairOperands(Operation operation);
// The random pool: frequencies from 1 Hz to 10^9 Hz (integers, and MHz
// with six decimals), clocks from 1 to 300 MHz, powers of ten 10^0..10^9.
// Multiply and divide chains take each value and then the Real nearest to
// its reciprocal, so that the chain stays near its start; the add chain
// takes the values as they come and grows to about 10^12.
OperandSet RandomOperands(Operation operation);

// The add chain of mixed magnitudes: the random pool's values scaled by
// 2^-k for a random k of 0..60, so that many addends fall more than 41
// bits below the sum and the rest anywhere above that.
OperandSet MixedAddOperands();

// kPoolSize random number texts of the tool's forms: MHz with six decimals
// right-aligned in 10 ("  8.998500"), integer Hz ("455000"), the same
// right-aligned in 16 or with leading blanks.
const std::vector<std::string>& RandomTexts();

double ToDouble(Real x);

}  // namespace tunetab::bench
