// SPDX-License-Identifier: MIT
#include "bench_values.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "decimal.h"

namespace tunetab::bench {
namespace {

Real Parse(const std::string& text) {
  const ParsedReal parsed = ParseReal(text);
  if (parsed.error_position != 0) std::abort();
  return parsed.value;
}

Real Checked(RealResult result) {
  if (!result) std::abort();
  return *result;
}

// Log-uniform in [low, high).
double LogUniform(std::mt19937_64& random, double low, double high) {
  std::uniform_real_distribution<double> exponent(std::log(low), std::log(high));
  return std::exp(exponent(random));
}

// One value of the tool's ranges, as the text a list file would hold.
std::string RandomText(std::mt19937_64& random) {
  std::array<char, 64> text{};
  switch (random() % 4) {
    case 0:  // a frequency in MHz, six decimals, width 10
      std::snprintf(text.data(), text.size(), "%10.6f", LogUniform(random, 1e-6, 1e3));
      break;
    case 1:  // a frequency in Hz
      std::snprintf(text.data(), text.size(), "%.0f", std::floor(LogUniform(random, 1, 1e9)));
      break;
    case 2:  // a clock in MHz
      std::snprintf(text.data(), text.size(), "%10.6f", LogUniform(random, 1, 300));
      break;
    default:  // a frequency in Hz, width 16, or a power of ten
      if (random() % 2 == 0) {
        std::snprintf(text.data(), text.size(), "%16.0f", std::floor(LogUniform(random, 1, 1e9)));
        break;
      }
      std::string power(1 + random() % 10, '0');
      power[0] = '1';
      return power;
  }
  return text.data();
}

// Values in Hz: the texts in MHz scaled as the list file reader does.
std::vector<Real> RandomValues(std::mt19937_64& random) {
  const Real million = RealFromInteger(1'000'000);
  std::vector<Real> values;
  values.reserve(kPoolSize);
  while (values.size() < kPoolSize) {
    const std::string text = RandomText(random);
    const Real x = Parse(text);
    if (IsZero(x)) continue;
    values.push_back(text.find('.') != std::string::npos ? Checked(RealMultiply(million, x)) : x);
  }
  return values;
}

}  // namespace

double ToDouble(Real x) {
  if (IsZero(x)) return 0;
  const double magnitude =
      std::ldexp(static_cast<double>(std::uint64_t{x.significand}), x.exponent - 168);
  return x.negative ? -magnitude : magnitude;
}

OperandSet PairOperands(Operation operation) {
  const char* const* texts = operation == Operation::kAdd ? kAddendTexts : kFactorTexts;
  const Real first = Parse(texts[0]);
  const Real second = Parse(texts[1]);
  OperandSet set;
  set.start = Parse("1.5");
  for (int i = 0; i < kPairChainLength; ++i) {
    set.chain.push_back(i % 2 == 0 ? first : second);
    set.left.push_back(i % 2 == 0 ? set.start : first);
    set.right.push_back(i % 2 == 0 ? first : second);
  }
  return set;
}

OperandSet RandomOperands(Operation operation) {
  std::mt19937_64 random(20261222 + static_cast<int>(operation));
  const std::vector<Real> values = RandomValues(random);
  OperandSet set;
  set.start = Parse("1.5");
  const Real one = RealFromInteger(1);
  for (std::size_t i = 0; i < kPoolSize; i += 2) {
    if (operation == Operation::kAdd) {
      set.chain.push_back(values[i]);
      set.chain.push_back(values[i + 1]);
    } else {
      set.chain.push_back(values[i]);
      set.chain.push_back(Checked(RealDivide(one, values[i])));
    }
  }
  set.left = values;
  set.right = RandomValues(random);
  return set;
}

OperandSet MixedAddOperands() {
  OperandSet set = RandomOperands(Operation::kAdd);
  std::mt19937_64 random(20261225);
  for (std::vector<Real>* values : {&set.chain, &set.left, &set.right}) {
    for (Real& x : *values) x.exponent = x.exponent - random() % 61;  // all above 2^-40
  }
  return set;
}

const std::vector<std::string>& RandomTexts() {
  static const std::vector<std::string> texts = [] {
    std::mt19937_64 random(20261222);
    std::vector<std::string> pool;
    pool.reserve(kPoolSize);
    while (pool.size() < kPoolSize) pool.push_back(RandomText(random));
    return pool;
  }();
  return texts;
}

}  // namespace tunetab::bench
