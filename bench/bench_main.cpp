// SPDX-License-Identifier: MIT
// Runs the benchmarks, then prints the ratio table. Unless the command line
// says otherwise, each benchmark runs nine times and the median counts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vector>

#include "ratio_report.h"

int main(int argc, char** argv) {
  // Repetitions of the benchmarks shuffled among each other, so that a
  // passing load on the machine falls on both sides of a ratio.
  char repetitions[] = "--benchmark_repetitions=9";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char min_time[] = "--benchmark_min_time=0.1";
  char aggregates_only[] = "--benchmark_display_aggregates_only=true";
  // The defaults first, so that the caller's flags override them.
  std::vector<char*> arguments = {argv[0], repetitions, interleaving, min_time, aggregates_only};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  // Colours only on a terminal.
  tunetab::bench::RatioReporter reporter(isatty(STDOUT_FILENO) != 0
                                             ? benchmark::ConsoleReporter::OO_ColorTabular
                                             : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
