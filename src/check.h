// SPDX-License-Identifier: MIT
// The check: the tables a run would write against the files the directory
// holds, byte for byte. The table is not held: it is written into a
// comparing sink, and written again for the line a verdict shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "sink.h"

namespace tunetab {

// How much of a file is read past the size of the expected table: enough to
// show the first line that differs in any sensible file.
inline constexpr std::size_t kCheckReadBeyond = 4096;

// Room for the files of a run's two tables, each read as far as its table
// and kCheckReadBeyond: the two largest tables come to 5,548 bytes
// (tables_test holds them to kLargestTablePair).
inline constexpr std::size_t kLargestTablePair = 8192;
inline constexpr std::size_t kCheckReadCapacity = kLargestTablePair + 2 * kCheckReadBeyond;

// A text the check compares: each call of write puts the same text into the
// sink (a table, written again).
struct ExpectedText {
  const void* context = nullptr;
  void (*write)(const void* context, const Sink& sink) = nullptr;
};

// A text held whole, for one that is (the target outlives the result).
ExpectedText ExpectedTextOf(const std::string_view& text);

// What the check found: the file is the text, is missing, differs in its
// line ends alone (the work of a checkout that converts them), or differs
// first at a line (from 0). Lines are compared with their line ends.
struct Verdict {
  enum class Kind { kSame, kMissing, kLineEnds, kDiffersAtLine };
  Kind kind = Kind::kSame;
  std::size_t line = 0;
  std::string_view found_line_ends;  // "CR LF", "LF" or "CR LF and LF"
  std::string_view expected_line_ends;
};

Verdict CompareText(const ExpectedText& expected, std::optional<std::string_view> found);

// Nothing for kSame; else "NAME: missing", "NAME: line ends are FOUND, not
// WRITTEN", or "NAME: differs at line N" and the two lines, each line
// ending in LF. Lines are counted from 1 and shown with every control
// character escaped (\r, \n, \x1A).
void WriteVerdict(std::string_view name, const Verdict& verdict, const ExpectedText& expected,
                  std::optional<std::string_view> found, const Sink& sink);

}  // namespace tunetab
