// SPDX-License-Identifier: MIT
#include "ratio_report.h"

#include <cstdio>

namespace tunetab::bench {
namespace {

// numerator / denominator of the times per item, and its goal: "<=" for
// the cost of an operation against double, ">=" for a speed-up.
struct Ratio {
  const char* label;
  const char* numerator;
  const char* denominator;
  const char* relation;  // "<=" or ">="
  double goal;
};

constexpr Ratio kRatios[] = {
    {"RealMultiply / double multiply", "Multiply/Real", "Multiply/double", "<=", 3},
    {"MPFR multiply / RealMultiply", "Multiply/MPFR", "Multiply/Real", ">=", 4},
    {"RealAdd / double add", "Add/Real", "Add/double", "<=", 3},
    {"MPFR add / RealAdd", "Add/MPFR", "Add/Real", ">=", 4},
    {"RealDivide / double divide", "Divide/Real", "Divide/double", "<=", 4},
    {"MPFR divide / RealDivide", "Divide/MPFR", "Divide/Real", ">=", 2},
    {"tuning word Real / double", "TuningWord/Real", "TuningWord/double", "<=", 4},
    {"strtod / ParseReal", "Parse/strtod", "Parse/ParseReal", ">=", 1},
    {"snprintf / FormatFixed", "Format/snprintf", "Format/FormatFixed", ">=", 2},
};

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) continue;
    const auto rate = run.counters.find("items_per_second");
    if (rate == run.counters.end() || rate->second.value <= 0) continue;
    // The median of the repetitions when there are several, else the run.
    Time& time = nanoseconds_per_item_[run.run_name.function_name];
    if (median || !time.from_median) time = {1e9 / rate->second.value, median};
  }
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatios() const {
  std::printf("\n%-32s %12s %12s %8s %6s\n", "a / b", "a (ns/item)", "b (ns/item)", "a / b",
              "goal");
  for (const Ratio& ratio : kRatios) {
    const auto a = nanoseconds_per_item_.find(ratio.numerator);
    const auto b = nanoseconds_per_item_.find(ratio.denominator);
    if (a == nanoseconds_per_item_.end() || b == nanoseconds_per_item_.end()) {
      std::printf("%-32s %12s %12s %8s %s%-4g not measured\n", ratio.label, "-", "-", "-",
                  ratio.relation, ratio.goal);
      continue;
    }
    const double value = a->second.nanoseconds / b->second.nanoseconds;
    const bool met = ratio.relation[0] == '<' ? value <= ratio.goal : value >= ratio.goal;
    std::printf("%-32s %12.2f %12.2f %8.2f %s%-4g %s\n", ratio.label, a->second.nanoseconds,
                b->second.nanoseconds, value, ratio.relation, ratio.goal, met ? "met" : "MISSED");
  }
}

}  // namespace tunetab::bench
