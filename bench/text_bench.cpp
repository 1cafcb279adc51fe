// SPDX-License-Identifier: MIT
// ParseReal against strtod and FormatFixed against snprintf("%*.*f"), on
// the texts and values of a list file and its tables.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_values.h"
#include "decimal.h"
#include "fixed.h"

namespace tunetab::bench {
namespace {

void ParseRealTexts(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : kListTexts) benchmark::DoNotOptimize(ParseReal(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kListTexts.size()));
}

// Like ParseReal, the whole text must be the number.
void StrtodTexts(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : kListTexts) {
      char* end = nullptr;
      double value = std::strtod(text.c_str(), &end);
      if (end != text.c_str() + text.size()) value = 0;
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kListTexts.size()));
}

// A value and the width it is written in: 10 for the MHz of the list
// file, 16 for the Hz of the tables; always 6 decimals.
template <typename Number>
struct Field {
  Number value;
  int width;
};

template <typename Number, typename Read>
std::vector<Field<Number>> FieldsOfTheList(Read read) {
  std::vector<Field<Number>> fields;
  for (std::size_t i = 0; i < kListTexts.size(); ++i) {
    fields.push_back({read(kListTexts[i]), i < 6 ? 10 : 16});
  }
  return fields;
}

constexpr int kDecimals = 6;

void FormatFixedValues(benchmark::State& state) {
  const auto fields =
      FieldsOfTheList<Real>([](const std::string& text) { return ParseReal(text).value; });
  for (auto _ : state) {
    for (const Field<Real>& field : fields) {
      std::string text = FormatFixed(field.value, field.width, kDecimals);
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}

void SnprintfValues(benchmark::State& state) {
  const auto fields = FieldsOfTheList<double>(
      [](const std::string& text) { return std::strtod(text.c_str(), nullptr); });
  char text[64];
  for (auto _ : state) {
    for (const Field<double>& field : fields) {
      std::snprintf(text, sizeof text, "%*.*f", field.width, kDecimals, field.value);
      benchmark::DoNotOptimize(text);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}

BENCHMARK(ParseRealTexts)->Name("Parse/ParseReal");
BENCHMARK(StrtodTexts)->Name("Parse/strtod");
BENCHMARK(FormatFixedValues)->Name("Format/FormatFixed");
BENCHMARK(SnprintfValues)->Name("Format/snprintf");

}  // namespace
}  // namespace tunetab::bench
