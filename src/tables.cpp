// SPDX-License-Identifier: MIT
#include "tables.h"

#include <array>
#include <span>
#include <string_view>

#include "c_header.h"
#include "fixed.h"
#include "nearest.h"
#include "word_failure.h"

namespace tunetab {
namespace {

constexpr std::string_view kRule =
    ";------------------------------------------------------------------------";

constexpr std::string_view kIfTitle =
    "; Table of IF expressed in terms of DDS tuning word                      ";
constexpr std::string_view kDecadesTitle =
    "; Table of decades expressed in terms of DDS tuning word                 ";

// The nine header lines, the fifth being the title.
std::array<std::string_view, 9> HeaderLines(std::string_view title) {
  return {kRule,
          "; PIC16F8 controlled AD9851 DDS unit for universal generator or HAM      ",
          "; radio transceiver/receiver                                             ",
          kRule,
          title,
          "; Tu calculate following values use program TUNETAB                      ",
          "; Input values you can put into NUMS.TXT file (ASCII FILE!!!)            ",
          kRule,
          ";"};
}

constexpr std::string_view kRetlw = "            retlw    0";

constexpr WordSites kIfWordSites = {RaiseSite::kIfWordClockZero, RaiseSite::kIfWordOverflow,
                                    RaiseSite::kIfWordTooLarge, RaiseSite::kIfWordNegative};
constexpr WordSites kDecadesWordSites = {
    RaiseSite::kDecadesWordClockZero, RaiseSite::kDecadesWordOverflow,
    RaiseSite::kDecadesWordTooLarge, RaiseSite::kDecadesWordNegative};

// A frequency of a table and where it comes from.
struct TableEntry {
  Real frequency;
  WordSubject subject;
};

// The frequencies of a table, each with its subject for a failure.
std::vector<TableEntry> EntriesOf(TableKind kind, const ListValues& values, const char* file) {
  if (kind == TableKind::kIf) {
    return {{values.intermediate_frequency, {file, "the intermediate frequency", 2}}};
  }
  std::vector<TableEntry> entries;
  for (std::size_t k = 1; k < values.steps.size(); ++k) {
    // Step k + 1 is line k + 3 of nums.txt.
    entries.push_back({values.steps[k], {file, "the step", static_cast<int>(k) + 3}});
  }
  return entries;
}

// One word block: four retlw lines, the first with the frequency in Hz as
// comment, then an empty line.
void AppendWordBlock(std::string& text, TuningWord word, Real frequency) {
  const std::string hex = FormatHex8(word);
  // Least significant byte first: hex digits 7-8, 5-6, 3-4, 1-2.
  for (const std::size_t position : {6, 4, 2, 0}) {
    text.append(kRetlw).append(hex, position, 2).push_back('h');
    if (position == 6) {
      text.append("     ;");
      AppendFixed(text, frequency, 16, 6);
    }
    text.append("\r\n");
  }
  text.append("\r\n");
}

std::string PicStart(TableKind kind) {
  std::string text;
  for (const std::string_view line :
       HeaderLines(kind == TableKind::kIf ? kIfTitle : kDecadesTitle)) {
    text.append(line).append("\r\n");
  }
  return text;
}

const CHeaderTable& HeaderOf(TableKind kind) {
  return kind == TableKind::kIf ? kIfHeader : kDecadesHeader;
}

}  // namespace

const char* TableFileName(TableKind kind, TableFormat format) {
  if (format == TableFormat::kC) return HeaderOf(kind).file;
  return kind == TableKind::kIf ? kIfTableName : kDecadesTableName;
}

Table BuildTable(TableKind kind, const ListValues& values, const TableRules& rules) {
  Table table;
  table.name = TableFileName(kind, rules.format);
  const std::vector<TableEntry> entries =
      EntriesOf(kind, values, TableFileName(kind, rules.format));
  const bool c = rules.format == TableFormat::kC;
  table.bytes = c ? CHeaderStart(HeaderOf(kind), values.clock, rules.nearest, entries.size())
                  : PicStart(kind);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(values.clock);
  const WordSites& sites = kind == TableKind::kIf ? kIfWordSites : kDecadesWordSites;
  for (const TableEntry& entry : entries) {
    // The word of the 6-byte arithmetic, or the correctly rounded one.
    const WordResult word = rules.nearest ? NearestTuningWord(entry.frequency, values.clock)
                                          : ComputeTuningWord(calculator, entry.frequency);
    table.failure = WordFailure(word, sites, entry.subject, entry.frequency, values.clock);
    if (table.failure) return table;
    table.words.push_back({table.name, entry.frequency, word.word});
    if (c) {
      table.bytes.append(CHeaderWord(word.word, entry.frequency, values.clock));
    } else {
      AppendWordBlock(table.bytes, word.word, entry.frequency);
    }
  }
  if (c) table.bytes.append(CHeaderEnd(HeaderOf(kind), entries.size()));
  return table;
}

}  // namespace tunetab
