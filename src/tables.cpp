// SPDX-License-Identifier: MIT
#include "tables.h"

#include <array>
#include <string>
#include <string_view>

#include "c_header.h"
#include "fixed.h"
#include "nearest.h"
#include "tuning.h"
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

// The raise sites of one table's file operations and words.
struct TableSites {
  RaiseSite create;
  RaiseSite write;
  RaiseSite close;
  WordSites word;
};

constexpr TableSites kIfSites = {RaiseSite::kCreateIfTable,
                                 RaiseSite::kWriteIfTable,
                                 RaiseSite::kCloseIfTable,
                                 {RaiseSite::kIfWordClockZero, RaiseSite::kIfWordOverflow,
                                  RaiseSite::kIfWordTooLarge, RaiseSite::kIfWordNegative}};
constexpr TableSites kDecadesSites = {
    RaiseSite::kCreateDecadesTable,
    RaiseSite::kWriteDecadesTable,
    RaiseSite::kCloseDecadesTable,
    {RaiseSite::kDecadesWordClockZero, RaiseSite::kDecadesWordOverflow,
     RaiseSite::kDecadesWordTooLarge, RaiseSite::kDecadesWordNegative}};

// Sends each line to the sink: the output file, checked line by line, or
// the table's bytes in memory.
void PutLine(RunState& state, const TableSink& sink, const TableSites& sites,
             std::string_view line) {
  if (sink.memory != nullptr) {
    sink.memory->back().bytes.append(line).append("\r\n");
    return;
  }
  RaiseIfFailed(WriteLine(state.output_file, line), sites.write);
}

// Text with its own line ends, the same way.
void PutText(RunState& state, const TableSink& sink, const TableSites& sites,
             std::string_view text) {
  if (sink.memory != nullptr) {
    sink.memory->back().bytes.append(text);
    return;
  }
  RaiseIfFailed(WriteText(state.output_file, text), sites.write);
}

void CreateTable(RunState& state, const TableSink& sink, const TableSites& sites,
                 const char* name) {
  if (sink.memory != nullptr) {
    sink.memory->push_back({name, ""});
  } else {
    RaiseIfFailed(CreateFile(state.output_file, name), sites.create);
  }
}

void StartTable(RunState& state, const TableSink& sink, const TableSites& sites, const char* name,
                std::string_view title) {
  CreateTable(state, sink, sites, name);
  for (const std::string_view line : HeaderLines(title)) PutLine(state, sink, sites, line);
}

void FinishTable(RunState& state, const TableSink& sink, const TableSites& sites) {
  if (sink.memory != nullptr) return;
  RaiseIfFailed(CloseFile(state.output_file), sites.close);
}

// A table's word and its 8-digit hex text.
struct TableWord {
  TuningWord word = 0;
  std::string hex;
};

// The word of the 6-byte arithmetic, or the correctly rounded one, and its
// hex text, recorded for the report. A failure of the arithmetic or of the
// hex text (a negative word) gets the table's site and the sentence that
// names the frequency.
TableWord WordOf(const RunState& state, const TableSink& sink, const TableSites& sites,
                 const WordSubject& subject, const TuningWordCalculator& calculator,
                 Real frequency) {
  TuningWord word = 0;
  std::string hex;
  try {
    word = sink.nearest ? NearestTuningWord(frequency, state.clock)
                        : ComputeTuningWord(calculator, frequency);
    hex = FormatHex8(word);
  } catch (FatalError& error) {
    LocateWordFailure(error, sites.word, subject, frequency, state.clock);
    throw;
  }
  if (sink.words != nullptr) sink.words->push_back({subject.table, frequency, word});
  return {word, hex};
}

// One word block: four retlw lines, the first with the frequency in Hz as
// comment, then an empty line. The word is computed just before it is written.
void WriteWordBlock(RunState& state, const TableSink& sink, const TableSites& sites,
                    const WordSubject& subject, const TuningWordCalculator& calculator,
                    Real frequency) {
  const std::string hex = WordOf(state, sink, sites, subject, calculator, frequency).hex;
  std::string line;
  // Least significant byte first: hex digits 7-8, 5-6, 3-4, 1-2.
  for (const std::size_t position : {6, 4, 2, 0}) {
    line.assign(kRetlw);
    line.append(hex, position, 2);
    line.push_back('h');
    if (position == 6) {
      line.append("     ;");
      AppendFixed(line, frequency, 16, 6);
    }
    PutLine(state, sink, sites, line);
  }
  PutLine(state, sink, sites, "");
}

void StartHeader(RunState& state, const TableSink& sink, const TableSites& sites,
                 const CHeaderTable& table, std::size_t length) {
  CreateTable(state, sink, sites, table.file);
  PutText(state, sink, sites, CHeaderStart(table, state.clock, sink.nearest, length));
}

void WriteHeaderWord(RunState& state, const TableSink& sink, const TableSites& sites,
                     const WordSubject& subject, const TuningWordCalculator& calculator,
                     Real frequency) {
  const TuningWord word = WordOf(state, sink, sites, subject, calculator, frequency).word;
  PutText(state, sink, sites, CHeaderWord(word, frequency, state.clock));
}

void FinishHeader(RunState& state, const TableSink& sink, const TableSites& sites,
                  const CHeaderTable& table, std::size_t length) {
  PutText(state, sink, sites, CHeaderEnd(table, length));
  FinishTable(state, sink, sites);
}

void WriteIfHeader(RunState& state, const TableSink& sink) {
  StartHeader(state, sink, kIfSites, kIfHeader, 1);
  WriteHeaderWord(state, sink, kIfSites, {kIfHeader.file, "the intermediate frequency", 2},
                  MakeTuningWordCalculator(state.clock), state.intermediate_frequency);
  FinishHeader(state, sink, kIfSites, kIfHeader, 1);
}

void WriteDecadesHeader(RunState& state, const TableSink& sink) {
  const std::size_t length = state.count < 2 ? 0 : state.count - 1U;
  StartHeader(state, sink, kDecadesSites, kDecadesHeader, length);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(state.clock);
  for (int entry = 2; entry <= state.count; ++entry) {
    // Entry k is line k + 2 of nums.txt.
    WriteHeaderWord(state, sink, kDecadesSites, {kDecadesHeader.file, "the step", entry + 2},
                    calculator, state.list_values[static_cast<std::size_t>(entry)]);
  }
  FinishHeader(state, sink, kDecadesSites, kDecadesHeader, length);
}

}  // namespace

void WriteIfTable(RunState& state, const TableSink& sink) {
  if (sink.format == TableFormat::kC) {
    WriteIfHeader(state, sink);
    return;
  }
  StartTable(state, sink, kIfSites, kIfTableName, kIfTitle);
  WriteWordBlock(state, sink, kIfSites, {kIfTableName, "the intermediate frequency", 2},
                 MakeTuningWordCalculator(state.clock), state.intermediate_frequency);
  FinishTable(state, sink, kIfSites);
}

void WriteDecadesTable(RunState& state, const TableSink& sink) {
  if (sink.format == TableFormat::kC) {
    WriteDecadesHeader(state, sink);
    return;
  }
  StartTable(state, sink, kDecadesSites, kDecadesTableName, kDecadesTitle);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(state.clock);
  for (int entry = 2; entry <= state.count; ++entry) {
    // Entry k is line k + 2 of nums.txt.
    WriteWordBlock(state, sink, kDecadesSites, {kDecadesTableName, "the step", entry + 2},
                   calculator, state.list_values[static_cast<std::size_t>(entry)]);
  }
  FinishTable(state, sink, kDecadesSites);
}

}  // namespace tunetab
