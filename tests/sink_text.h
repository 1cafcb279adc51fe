// SPDX-License-Identifier: MIT
// What the core writes into a sink, collected in a std::string, for the
// tests of the texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "c_header.h"
#include "sink.h"
#include "tables.h"

namespace tunetab {

// A table and its text.
struct BuiltTable {
  const char* name = "";
  std::string bytes;
  BoundedList<WordRecord, kMaxTableWords> words;
  std::optional<Failure> failure;
};

inline BuiltTable BuildTable(TableKind kind, const ListValues& values, const TableRules& rules) {
  BuiltTable table;
  const TableOutcome outcome = WriteTable(kind, values, rules, SinkInto(table.bytes));
  table.name = outcome.name;
  table.words = outcome.words;
  table.failure = outcome.failure;
  return table;
}

// The text a writer puts into its sink.
template <typename Writer>
std::string TextOf(const Writer& write) {
  std::string text;
  write(SinkInto(text));
  return text;
}

inline std::string CHeaderStart(const CHeaderTable& table, Real clock, bool nearest,
                                std::size_t length) {
  return TextOf([&](const Sink& sink) { WriteCHeaderStart(table, clock, nearest, length, sink); });
}
inline std::string CHeaderWord(TuningWord word, Real frequency, Real clock) {
  return TextOf([&](const Sink& sink) { WriteCHeaderWord(word, frequency, clock, sink); });
}
inline std::string CHeaderEnd(const CHeaderTable& table, std::size_t length) {
  return TextOf([&](const Sink& sink) { WriteCHeaderEnd(table, length, sink); });
}

}  // namespace tunetab
