// SPDX-License-Identifier: MIT
// The same chains in MPFR at the 40-bit precision of Real.
#include <benchmark/benchmark.h>
#include <mpfr.h>

#include "bench_values.h"

namespace tunetab::bench {
namespace {

constexpr mpfr_prec_t kPrecision = 40;

// Three 40-bit numbers set from texts, cleared on destruction.
struct MpfrOperands {
  mpfr_t x, first, second;

  MpfrOperands(const char* first_text, const char* second_text) {
    mpfr_inits2(kPrecision, x, first, second, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(first, first_text, 10, MPFR_RNDN);
    mpfr_set_str(second, second_text, 10, MPFR_RNDN);
  }
  ~MpfrOperands() { mpfr_clears(x, first, second, static_cast<mpfr_ptr>(nullptr)); }
  MpfrOperands(const MpfrOperands&) = delete;
  MpfrOperands& operator=(const MpfrOperands&) = delete;
};

template <typename Operation>
void RunMpfrChain(benchmark::State& state, const char* first_text, const char* second_text,
                  Operation operation) {
  MpfrOperands operands(first_text, second_text);
  for (auto _ : state) {
    mpfr_set_d(operands.x, 1.5, MPFR_RNDN);
    for (int i = 0; i < kChainLength; i += 2) {
      operation(operands.x, operands.x, operands.first, MPFR_RNDN);
      operation(operands.x, operands.x, operands.second, MPFR_RNDN);
    }
    benchmark::DoNotOptimize(operands.x);
  }
  state.SetItemsProcessed(state.iterations() * kChainLength);
}

void MpfrMultiplyChain(benchmark::State& state) {
  RunMpfrChain(state, kFactorTexts[0], kFactorTexts[1], mpfr_mul);
}
void MpfrDivideChain(benchmark::State& state) {
  RunMpfrChain(state, kFactorTexts[0], kFactorTexts[1], mpfr_div);
}
void MpfrAddChain(benchmark::State& state) {
  RunMpfrChain(state, kAddendTexts[0], kAddendTexts[1], mpfr_add);
}

BENCHMARK(MpfrMultiplyChain)->Name("Multiply/MPFR");
BENCHMARK(MpfrDivideChain)->Name("Divide/MPFR");
BENCHMARK(MpfrAddChain)->Name("Add/MPFR");

}  // namespace
}  // namespace tunetab::bench
