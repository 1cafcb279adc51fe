// SPDX-License-Identifier: MIT
// The whole tuning word, three steps and the rounding, against the same
// steps in double; every word of the three example tables.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "bench_values.h"
#include "tuning.h"

namespace tunetab::bench {
namespace {

// 65536 / c, f * 65536, their product, rounded halves away from zero, with
// the checks of the Real version. Kept out of line like ComputeTuningWord.
[[gnu::noinline]] std::int32_t DoubleTuningWord(double frequency, double clock) {
  if (clock == 0) std::abort();
  const double per_hertz = 65536.0 / clock;
  const double scaled = frequency * 65536.0;
  const double word = scaled * per_hertz;
  const double magnitude = std::floor(std::fabs(word) + 0.5);
  if (magnitude > (word < 0 ? 2147483648.0 : 2147483647.0)) std::abort();
  return static_cast<std::int32_t>(word < 0 ? -magnitude : magnitude);
}

template <typename Number, typename Compute>
void RunTuningWords(benchmark::State& state, Compute compute) {
  struct Pair {
    Number frequency;
    Number clock;
  };
  std::vector<Pair> pairs;
  for (const std::int32_t clock : kClocks) {
    for (const std::int32_t frequency : kFrequencies) {
      if constexpr (std::is_same_v<Number, Real>) {
        pairs.push_back({RealFromInteger(frequency), RealFromInteger(clock)});
      } else {
        pairs.push_back({static_cast<double>(frequency), static_cast<double>(clock)});
      }
    }
  }
  for (auto _ : state) {
    for (const Pair& pair : pairs) benchmark::DoNotOptimize(compute(pair.frequency, pair.clock));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

void RealTuningWords(benchmark::State& state) {
  RunTuningWords<Real>(state, [](Real f, Real c) { return ComputeTuningWord(f, c); });
}

void DoubleTuningWords(benchmark::State& state) {
  RunTuningWords<double>(state, [](double f, double c) { return DoubleTuningWord(f, c); });
}

BENCHMARK(RealTuningWords)->Name("TuningWord/Real");
BENCHMARK(DoubleTuningWords)->Name("TuningWord/double");

}  // namespace
}  // namespace tunetab::bench
