// SPDX-License-Identifier: MIT
#include "tables.h"

#include <array>
#include <source_location>
#include <string>
#include <string_view>

#include "c_header.h"
#include "fixed.h"
#include "nearest.h"
#include "tuning.h"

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

// Sends each line to the sink: the output file, checked line by line (a
// failure located at the caller), or the table's bytes in memory.
void PutLine(RunState& state, const TableSink& sink, std::string_view line,
             const std::source_location& where = std::source_location::current()) {
  if (sink.memory != nullptr) {
    sink.memory->back().bytes.append(line).append("\r\n");
    return;
  }
  WriteLine(state.output_file, line);
  CheckIo(where);
}

// Text with its own line ends, the same way.
void PutText(RunState& state, const TableSink& sink, std::string_view text,
             const std::source_location& where = std::source_location::current()) {
  if (sink.memory != nullptr) {
    sink.memory->back().bytes.append(text);
    return;
  }
  WriteText(state.output_file, text);
  CheckIo(where);
}

void CreateTable(RunState& state, const TableSink& sink, const char* name) {
  if (sink.memory != nullptr) {
    sink.memory->push_back({name, ""});
  } else {
    CreateFile(state.output_file, name);
    CheckIo();
  }
}

void StartTable(RunState& state, const TableSink& sink, const char* name, std::string_view title) {
  CreateTable(state, sink, name);
  for (const std::string_view line : HeaderLines(title)) PutLine(state, sink, line);
}

void FinishTable(RunState& state, const TableSink& sink) {
  if (sink.memory != nullptr) return;
  CloseFile(state.output_file);
  CheckIo();
}

// The word of the 6-byte arithmetic, or the correctly rounded one, recorded
// for the report.
TuningWord WordOf(const RunState& state, const TableSink& sink, const char* table,
                  const TuningWordCalculator& calculator, Real frequency) {
  const TuningWord word = sink.nearest ? NearestTuningWord(frequency, state.clock)
                                       : ComputeTuningWord(calculator, frequency);
  if (sink.words != nullptr) sink.words->push_back({table, frequency, word});
  return word;
}

// One word block: four retlw lines, the first with the frequency in Hz as
// comment, then an empty line. The word is computed just before it is written.
void WriteWordBlock(RunState& state, const TableSink& sink, const char* table,
                    const TuningWordCalculator& calculator, Real frequency) {
  const TuningWord word = WordOf(state, sink, table, calculator, frequency);
  state.hex_text = FormatHex8(word);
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
    PutLine(state, sink, line);
  }
  PutLine(state, sink, "");
}

void StartHeader(RunState& state, const TableSink& sink, const CHeaderTable& table,
                 std::size_t length) {
  CreateTable(state, sink, table.file);
  PutText(state, sink, CHeaderStart(table, state.clock, sink.nearest, length));
}

void WriteHeaderWord(RunState& state, const TableSink& sink, const CHeaderTable& table,
                     const TuningWordCalculator& calculator, Real frequency) {
  const TuningWord word = WordOf(state, sink, table.file, calculator, frequency);
  PutText(state, sink, CHeaderWord(word, frequency, state.clock));
}

void FinishHeader(RunState& state, const TableSink& sink, const CHeaderTable& table,
                  std::size_t length) {
  PutText(state, sink, CHeaderEnd(table, length));
  FinishTable(state, sink);
}

void WriteIfHeader(RunState& state, const TableSink& sink) {
  StartHeader(state, sink, kIfHeader, 1);
  WriteHeaderWord(state, sink, kIfHeader, MakeTuningWordCalculator(state.clock),
                  state.intermediate_frequency);
  FinishHeader(state, sink, kIfHeader, 1);
}

void WriteDecadesHeader(RunState& state, const TableSink& sink) {
  const std::size_t length = state.count < 2 ? 0 : state.count - 1U;
  StartHeader(state, sink, kDecadesHeader, length);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(state.clock);
  for (state.counter = 2; state.counter <= state.count; ++state.counter) {
    WriteHeaderWord(state, sink, kDecadesHeader, calculator, state.list_values[state.counter]);
  }
  FinishHeader(state, sink, kDecadesHeader, length);
}

}  // namespace

void WriteIfTable(RunState& state, const TableSink& sink) {
  if (sink.format == TableFormat::kC) {
    WriteIfHeader(state, sink);
    return;
  }
  StartTable(state, sink, kIfTableName, kIfTitle);
  WriteWordBlock(state, sink, kIfTableName, MakeTuningWordCalculator(state.clock),
                 state.intermediate_frequency);
  FinishTable(state, sink);
}

void WriteDecadesTable(RunState& state, const TableSink& sink) {
  if (sink.format == TableFormat::kC) {
    WriteDecadesHeader(state, sink);
    return;
  }
  StartTable(state, sink, kDecadesTableName, kDecadesTitle);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(state.clock);
  for (state.counter = 2; state.counter <= state.count; ++state.counter) {
    WriteWordBlock(state, sink, kDecadesTableName, calculator, state.list_values[state.counter]);
  }
  FinishTable(state, sink);
}

}  // namespace tunetab
