// SPDX-License-Identifier: MIT
#include "tables.h"

#include <array>
#include <string>
#include <string_view>

#include "fixed.h"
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
  RaiseSite clock_zero;
  RaiseSite overflow;
  RaiseSite too_large;
  RaiseSite negative;
};

constexpr TableSites kIfSites = {RaiseSite::kCreateIfTable,  RaiseSite::kWriteIfTable,
                                 RaiseSite::kCloseIfTable,   RaiseSite::kIfWordClockZero,
                                 RaiseSite::kIfWordOverflow, RaiseSite::kIfWordTooLarge,
                                 RaiseSite::kIfWordNegative};
constexpr TableSites kDecadesSites = {
    RaiseSite::kCreateDecadesTable,  RaiseSite::kWriteDecadesTable,
    RaiseSite::kCloseDecadesTable,   RaiseSite::kDecadesWordClockZero,
    RaiseSite::kDecadesWordOverflow, RaiseSite::kDecadesWordTooLarge,
    RaiseSite::kDecadesWordNegative};

// Sends each line to the sink: the output file, checked line by line, or
// the table's bytes in memory.
void PutLine(RunState& state, const TableSink& sink, const TableSites& sites,
             std::string_view line) {
  if (sink.memory != nullptr) {
    sink.memory->back().bytes.append(line).append("\r\n");
    return;
  }
  WriteLine(state.output_file, line);
  CheckIo(sites.write);
}

void StartTable(RunState& state, const TableSink& sink, const TableSites& sites, const char* name,
                std::string_view title) {
  if (sink.memory != nullptr) {
    sink.memory->push_back({name, ""});
  } else {
    CreateFile(state.output_file, name);
    CheckIo(sites.create);
  }
  for (const std::string_view line : HeaderLines(title)) PutLine(state, sink, sites, line);
}

void FinishTable(RunState& state, const TableSink& sink, const TableSites& sites) {
  if (sink.memory != nullptr) return;
  CloseFile(state.output_file);
  CheckIo(sites.close);
}

// The word and its hex text; a failure of the arithmetic gets the table's
// site and the sentence that names the frequency.
TuningWord WordAndHexText(RunState& state, const TableSites& sites, const WordSubject& subject,
                          const TuningWordCalculator& calculator, Real frequency) {
  try {
    const TuningWord word = ComputeTuningWord(calculator, frequency);
    state.hex_text = FormatHex8(word);
    return word;
  } catch (FatalError& error) {
    const RaiseSite site = error.code == kDivisionByZero          ? sites.clock_zero
                           : error.code == kFloatingPointOverflow ? sites.overflow
                           : error.code == kRangeCheck            ? sites.negative
                                                                  : sites.too_large;
    error.location = LocationOf(site);
    ExplainFailure(WordFailureSentence(error.code, subject, frequency, state.clock));
    throw;
  }
}

// One word block: four retlw lines, the first with the frequency in Hz as
// comment, then an empty line. The word is computed just before it is written.
void WriteWordBlock(RunState& state, const TableSink& sink, const TableSites& sites,
                    const WordSubject& subject, const TuningWordCalculator& calculator,
                    Real frequency) {
  const char* table = subject.table;
  const TuningWord word = WordAndHexText(state, sites, subject, calculator, frequency);
  if (sink.words != nullptr) sink.words->push_back({table, frequency, word});
  const std::string_view hex = state.hex_text;
  std::string line;
  // Least significant byte first: hex digits 7-8, 5-6, 3-4, 1-2.
  for (const std::size_t position : {6, 4, 2, 0}) {
    line.assign(kRetlw);
    line.append(hex.substr(position, 2));
    line.push_back('h');
    if (position == 6) {
      line.append("     ;");
      AppendFixed(line, frequency, 16, 6);
    }
    PutLine(state, sink, sites, line);
  }
  PutLine(state, sink, sites, "");
}

}  // namespace

void WriteIfTable(RunState& state, const TableSink& sink) {
  StartTable(state, sink, kIfSites, kIfTableName, kIfTitle);
  WriteWordBlock(state, sink, kIfSites, {kIfTableName, "the intermediate frequency", 2},
                 MakeTuningWordCalculator(state.clock), state.intermediate_frequency);
  FinishTable(state, sink, kIfSites);
}

void WriteDecadesTable(RunState& state, const TableSink& sink) {
  StartTable(state, sink, kDecadesSites, kDecadesTableName, kDecadesTitle);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(state.clock);
  for (state.counter = 2; state.counter <= state.count; ++state.counter) {
    // Entry k is line k + 2 of nums.txt.
    WriteWordBlock(state, sink, kDecadesSites, {kDecadesTableName, "the step", state.counter + 2},
                   calculator, state.list_values[state.counter]);
  }
  FinishTable(state, sink, kDecadesSites);
}

}  // namespace tunetab
