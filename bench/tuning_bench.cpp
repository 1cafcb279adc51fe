// SPDX-License-Identifier: MIT
// The whole tuning word, three steps and the rounding, against the same
// steps in double: every word of the three example tables, and the sweep
// of every integer frequency below half of the 180 MHz clock with one
// calculator per clock on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <vector>

#include "bench_values.h"
#include "tuning.h"

namespace tunetab::bench {
namespace {

// The double counterpart of the rounding and range check of RoundToInteger.
inline std::int32_t RoundDouble(double word) {
  const double magnitude = std::floor(std::fabs(word) + 0.5);
  if (magnitude > (word < 0 ? 2147483648.0 : 2147483647.0)) std::abort();
  return static_cast<std::int32_t>(word < 0 ? -magnitude : magnitude);
}

// 65536 / c, f * 65536, their product, rounded halves away from zero, with
// the checks of the Real version. Kept out of line like ComputeTuningWord.
[[gnu::noinline]] std::int32_t DoubleTuningWord(double frequency, double clock) {
  if (clock == 0) std::abort();
  const double per_hertz = 65536.0 / clock;
  return RoundDouble(frequency * 65536.0 * per_hertz);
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

constexpr std::int32_t kSweepClock = 180'000'000;
constexpr std::int32_t kSweepWords = kSweepClock / 2;  // 0 .. 89,999,999 Hz
// The frequencies go to the word loop in blocks that stay in the L1 cache.
constexpr std::int32_t kBlock = 2048;

// The block of frequencies first .. first + kBlock - 1 as Reals.
void FillBlock(std::int32_t first, std::span<Real, kBlock> frequencies) {
  for (std::int32_t i = 0; i < kBlock; ++i) frequencies[i] = RealFromInteger(first + i);
}

// The words of the sweep, block by block, through `words_of` (a block of
// frequencies to a block of words); the words are summed so that none of
// them can be left out.
template <typename WordsOf>
void RunRealSweep(benchmark::State& state, WordsOf words_of) {
  std::array<Real, kBlock> frequencies{};
  std::array<TuningWord, kBlock> words{};
  for (auto _ : state) {
    const TuningWordCalculator calculator = MakeTuningWordCalculator(RealFromInteger(kSweepClock));
    std::uint32_t sum = 0;
    for (std::int32_t first = 0; first < kSweepWords; first += kBlock) {
      const std::int32_t count = std::min(kBlock, kSweepWords - first);
      FillBlock(first, frequencies);
      words_of(calculator, std::span<const Real>(frequencies.data(), count),
               std::span<TuningWord>(words.data(), count));
      for (std::int32_t i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(words[i]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSweepWords);
}

// What the tool runs: ComputeTuningWords, the AVX-512 IFMA loop where the
// processor has it, else the x86-64-v3 one where it has that.
void RealSweep(benchmark::State& state) {
  RunRealSweep(state, [](const TuningWordCalculator& calculator, std::span<const Real> frequencies,
                         std::span<TuningWord> words) {
    if (ComputeTuningWords(calculator, frequencies, words).failure != 0) std::abort();
  });
}

// One word loop of ComputeTuningWords, as on a processor that has no
// faster one: tuning_detail::ComputeWordsPortable (plain x86-64) or
// ComputeWordsV3 (x86-64-v3).
template <tuning_detail::WordsDone (*Loop)(Real, std::span<const Real>, std::span<TuningWord>)>
void LoopSweep(benchmark::State& state) {
  RunRealSweep(state, [](const TuningWordCalculator& calculator, std::span<const Real> frequencies,
                         std::span<TuningWord> words) {
    // As ComputeTuningWords goes on past a suspect word (here only f = 0).
    for (std::size_t done = 0; done < frequencies.size(); ++done) {
      done += Loop(calculator.per_hertz, frequencies.subspan(done), words.subspan(done)).count;
      if (done < frequencies.size()) {
        const WordResult result = tuning_detail::StepwiseTuningWord(frequencies[done], calculator);
        if (result.failure != 0) std::abort();
        words[done] = result.word;
      }
    }
  });
}

// The conversion of the sweep's frequencies alone, without the words: the
// part of Sweep/Real that is not the word loop.
void ConversionSweep(benchmark::State& state) {
  std::array<Real, kBlock> frequencies{};
  for (auto _ : state) {
    for (std::int32_t first = 0; first < kSweepWords; first += kBlock) {
      FillBlock(first, frequencies);
      benchmark::DoNotOptimize(frequencies.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kSweepWords);
}

// One word at a time, as the tables compute them: ComputeTuningWord
// inline in this loop, for plain x86-64.
void InlineSweep(benchmark::State& state) {
  for (auto _ : state) {
    const TuningWordCalculator calculator = MakeTuningWordCalculator(RealFromInteger(kSweepClock));
    std::uint32_t sum = 0;
    for (std::int32_t f = 0; f < kSweepWords; ++f) {
      const WordResult result = ComputeTuningWord(RealFromInteger(f), calculator);
      if (result.failure != 0) [[unlikely]]
        std::abort();
      sum += static_cast<std::uint32_t>(result.word);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSweepWords);
}

// The scalar double loop: one mulsd chain per word, not vectorised (its
// rounding calls for SSE4.1, which plain x86-64 lacks).
void DoubleSweep(benchmark::State& state) {
  for (auto _ : state) {
    // Through a volatile, so that the quotient is computed at run time.
    volatile double clock = kSweepClock;
    const double per_hertz = 65536.0 / clock;
    std::uint32_t sum = 0;
    for (std::int32_t f = 0; f < kSweepWords; ++f) {
      sum += static_cast<std::uint32_t>(RoundDouble(static_cast<double>(f) * 65536.0 * per_hertz));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSweepWords);
}

BENCHMARK(RealTuningWords)->Name("TuningWord/Real");
BENCHMARK(DoubleTuningWords)->Name("TuningWord/double");
// Each sweep three times a repetition, and more repetitions than the
// other benchmarks: the median of 15 x 3 sweeps holds still.
BENCHMARK(RealSweep)
    ->Name("Sweep/Real")
    ->Iterations(3)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoopSweep<&tuning_detail::ComputeWordsPortable>)
    ->Name("Sweep/Real/x86-64")
    ->Iterations(3)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoopSweep<&tuning_detail::ComputeWordsV3>)
    ->Name("Sweep/Real/x86-64-v3")
    ->Iterations(3)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConversionSweep)
    ->Name("Sweep/conversion")
    ->Iterations(3)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InlineSweep)
    ->Name("Sweep/Real/inline")
    ->Iterations(3)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleSweep)
    ->Name("Sweep/double")
    ->Iterations(3)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunetab::bench
