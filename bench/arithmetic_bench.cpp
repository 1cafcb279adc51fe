// SPDX-License-Identifier: MIT
// RealMultiply, RealDivide and RealAdd against the same double operations:
// chains of dependent operations, so that each one waits for the last.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_values.h"
#include "decimal.h"
#include "real.h"

namespace tunetab::bench {
namespace {

// The overflow check of every step; an overflow cannot happen in these chains.
inline Real Checked(RealResult result) {
  if (!result) [[unlikely]]
    std::abort();
  return *result;
}

Real Parse(const char* text) { return ParseReal(text).value; }
double ParseDouble(const char* text) { return std::strtod(text, nullptr); }

template <typename Number, typename Operation>
void RunChain(benchmark::State& state, Number start, Number first, Number second,
              Operation operation) {
  benchmark::DoNotOptimize(start);
  benchmark::DoNotOptimize(first);
  benchmark::DoNotOptimize(second);
  for (auto _ : state) {
    Number x = start;
    for (int i = 0; i < kChainLength; i += 2) {
      x = operation(x, first);
      x = operation(x, second);
    }
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations() * kChainLength);
}

void RealMultiplyChain(benchmark::State& state) {
  RunChain(state, Parse("1.5"), Parse(kFactorTexts[0]), Parse(kFactorTexts[1]),
           [](Real a, Real b) { return Checked(RealMultiply(a, b)); });
}

void DoubleMultiplyChain(benchmark::State& state) {
  RunChain(state, 1.5, ParseDouble(kFactorTexts[0]), ParseDouble(kFactorTexts[1]),
           [](double a, double b) { return a * b; });
}

void RealDivideChain(benchmark::State& state) {
  RunChain(state, Parse("1.5"), Parse(kFactorTexts[0]), Parse(kFactorTexts[1]),
           [](Real a, Real b) { return Checked(RealDivide(a, b)); });
}

void DoubleDivideChain(benchmark::State& state) {
  RunChain(state, 1.5, ParseDouble(kFactorTexts[0]), ParseDouble(kFactorTexts[1]),
           [](double a, double b) { return a / b; });
}

void RealAddChain(benchmark::State& state) {
  RunChain(state, Parse("1.5"), Parse(kAddendTexts[0]), Parse(kAddendTexts[1]),
           [](Real a, Real b) { return Checked(RealAdd(a, b)); });
}

void DoubleAddChain(benchmark::State& state) {
  RunChain(state, 1.5, ParseDouble(kAddendTexts[0]), ParseDouble(kAddendTexts[1]),
           [](double a, double b) { return a + b; });
}

BENCHMARK(RealMultiplyChain)->Name("Multiply/Real");
BENCHMARK(DoubleMultiplyChain)->Name("Multiply/double");
BENCHMARK(RealDivideChain)->Name("Divide/Real");
BENCHMARK(DoubleDivideChain)->Name("Divide/double");
BENCHMARK(RealAddChain)->Name("Add/Real");
BENCHMARK(DoubleAddChain)->Name("Add/double");

}  // namespace
}  // namespace tunetab::bench
