// SPDX-License-Identifier: MIT
// The include tables as text: each tuning word as four retlw lines, least
// significant byte first; or the C headers of c_header.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "list_file.h"
#include "tuning.h"

namespace tunetab {

inline constexpr const char* kIfTableName = "iftable.inc";
inline constexpr const char* kDecadesTableName = "decades.inc";

// The assembler include files, or C headers beside them (c_header.h).
enum class TableFormat { kPic, kC };

// How the words are computed: in the 6-byte arithmetic, or correctly
// rounded (nearest.h).
struct TableRules {
  TableFormat format = TableFormat::kPic;
  bool nearest = false;
};

enum class TableKind { kIf, kDecades };

// The file a table is written to.
const char* TableFileName(TableKind kind, TableFormat format);

// One word as it was written, for the frequency report.
struct WordRecord {
  std::string table;
  Real frequency;
  TuningWord word = 0;
};

// One table: its file's name and bytes (CR LF line ends; LF in C), the
// words in it, and the failure of the word that could not be computed.
// After a failure the bytes are those before that word: the text a writer
// has put out when the word fails.
struct Table {
  std::string name;
  std::string bytes;
  std::vector<WordRecord> words;
  std::optional<Failure> failure;
};

// iftable: the word of the intermediate frequency. decades: the words of
// steps 2 on.
Table BuildTable(TableKind kind, const ListValues& values, const TableRules& rules);

}  // namespace tunetab
