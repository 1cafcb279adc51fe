// SPDX-License-Identifier: MIT
// The include tables: each tuning word as four retlw lines, least
// significant byte first.
#pragma once

#include <string>
#include <vector>

#include "run_state.h"
#include "tuning.h"

namespace tunetab {

inline constexpr const char* kIfTableName = "iftable.inc";
inline constexpr const char* kDecadesTableName = "decades.inc";

// One table as bytes, CR LF line ends.
struct TableText {
  std::string name;
  std::string bytes;
};

// One word as it was written, for the frequency report.
struct WordRecord {
  std::string table;
  Real frequency;
  TuningWord word = 0;
};

// The assembler include files, or C headers beside them (c_header.h).
enum class TableFormat { kPic, kC };

// Where the writer's lines go: without memory, the table files themselves
// (through the run's output file); with it, one TableText per table and
// no file touched. Words, when given, receives every word written. Format
// and nearest choose the files and the words (nearest.h) written.
struct TableSink {
  std::vector<TableText>* memory = nullptr;
  std::vector<WordRecord>* words = nullptr;
  TableFormat format = TableFormat::kPic;
  bool nearest = false;
};

// The word of the intermediate frequency.
void WriteIfTable(RunState& state, const TableSink& sink = {});

// The words of list entries 2 to count.
void WriteDecadesTable(RunState& state, const TableSink& sink = {});

}  // namespace tunetab
