// SPDX-License-Identifier: MIT
// ParseReal against std::from_chars (strtod as a second row) and
// FormatFixed against std::to_chars (snprintf as a second row), on the
// texts of a list file and on a random pool of texts of the same forms.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_values.h"
#include "decimal.h"
#include "fixed.h"

namespace tunetab::bench {
namespace {

const std::vector<std::string>& Texts(bool random) { return random ? RandomTexts() : kListTexts; }

void ParseRealTexts(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(ParseReal(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

// Like ParseReal: leading blanks skipped, the whole rest must be the number.
void FromCharsTexts(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    for (const std::string& text : texts) {
      const char* first = text.data();
      const char* last = first + text.size();
      while (first != last && *first == ' ') ++first;
      double value = 0;
      const auto [end, error] = std::from_chars(first, last, value);
      if (error != std::errc{} || end != last) value = 0;
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void StrtodTexts(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    for (const std::string& text : texts) {
      char* end = nullptr;
      double value = std::strtod(text.c_str(), &end);
      if (end != text.c_str() + text.size()) value = 0;
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

// A value and the width it is written in: 10 for MHz, 16 for Hz; always
// six decimals, as the tool writes them.
template <typename Number>
struct Field {
  Number value;
  int width;
};

constexpr int kDecimals = 6;

template <typename Number>
std::vector<Field<Number>> Fields(bool random) {
  std::vector<Field<Number>> fields;
  for (const std::string& text : Texts(random)) {
    const Real x = ParseReal(text).value;
    const int width = text.find('.') != std::string::npos ? 10 : 16;
    if constexpr (std::is_same_v<Number, Real>) {
      fields.push_back({x, width});
    } else {
      fields.push_back({ToDouble(x), width});
    }
  }
  return fields;
}

// The tool's way: the field appended to a line that has room for it.
void FormatFixedValues(benchmark::State& state, const std::vector<Field<Real>>& fields) {
  std::string line;
  line.reserve(128);
  for (auto _ : state) {
    for (const Field<Real>& field : fields) {
      line.clear();
      AppendFixed(line, field.value, field.width, kDecimals);
      benchmark::DoNotOptimize(line.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}

// Fixed notation, six decimals, then right-aligned in the width.
void ToCharsValues(benchmark::State& state, const std::vector<Field<double>>& fields) {
  std::array<char, 128> text{};
  for (auto _ : state) {
    for (const Field<double>& field : fields) {
      char* const first = text.data();
      const auto result = std::to_chars(first, first + text.size(), field.value,
                                        std::chars_format::fixed, kDecimals);
      const auto length = static_cast<int>(result.ptr - first);
      if (length < field.width) {
        const auto blanks = static_cast<std::size_t>(field.width - length);
        std::memmove(first + blanks, first, static_cast<std::size_t>(length));
        std::memset(first, ' ', blanks);
      }
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}

void SnprintfValues(benchmark::State& state, const std::vector<Field<double>>& fields) {
  std::array<char, 128> text{};
  for (auto _ : state) {
    for (const Field<double>& field : fields) {
      std::snprintf(text.data(), text.size(), "%*.*f", field.width, kDecimals, field.value);
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}

template <typename Data, typename Run>
void Register(const std::string& name, std::shared_ptr<const Data> data, Run run) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [data, run](benchmark::State& state) { run(state, *data); });
}

const bool kRegistered = [] {
  for (const bool random : {false, true}) {
    const std::string set = random ? "/random" : "/list";
    const auto texts = std::make_shared<const std::vector<std::string>>(Texts(random));
    Register("Parse/ParseReal" + set, texts, ParseRealTexts);
    Register("Parse/from_chars" + set, texts, FromCharsTexts);
    Register("Parse/strtod" + set, texts, StrtodTexts);
    const auto reals = std::make_shared<const std::vector<Field<Real>>>(Fields<Real>(random));
    const auto doubles = std::make_shared<const std::vector<Field<double>>>(Fields<double>(random));
    Register("Format/FormatFixed" + set, reals, FormatFixedValues);
    Register("Format/to_chars" + set, doubles, ToCharsValues);
    Register("Format/snprintf" + set, doubles, SnprintfValues);
  }
  return true;
}();

}  // namespace
}  // namespace tunetab::bench
