// SPDX-License-Identifier: MIT
#include "tables.h"

#include <array>
#include <source_location>
#include <string>
#include <string_view>

#include "fixed.h"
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

void StartTable(RunState& state, const TableSink& sink, const char* name, std::string_view title) {
  if (sink.memory != nullptr) {
    sink.memory->push_back({name, ""});
  } else {
    CreateFile(state.output_file, name);
    CheckIo();
  }
  for (const std::string_view line : HeaderLines(title)) PutLine(state, sink, line);
}

void FinishTable(RunState& state, const TableSink& sink) {
  if (sink.memory != nullptr) return;
  CloseFile(state.output_file);
  CheckIo();
}

// One word block: four retlw lines, the first with the frequency in Hz as
// comment, then an empty line. The word is computed just before it is written.
void WriteWordBlock(RunState& state, const TableSink& sink, const char* table,
                    const TuningWordCalculator& calculator, Real frequency) {
  const TuningWord word = ComputeTuningWord(calculator, frequency);
  state.hex_text = FormatHex8(word);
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
    PutLine(state, sink, line);
  }
  PutLine(state, sink, "");
}

}  // namespace

void WriteIfTable(RunState& state, const TableSink& sink) {
  StartTable(state, sink, kIfTableName, kIfTitle);
  WriteWordBlock(state, sink, kIfTableName, MakeTuningWordCalculator(state.clock),
                 state.intermediate_frequency);
  FinishTable(state, sink);
}

void WriteDecadesTable(RunState& state, const TableSink& sink) {
  StartTable(state, sink, kDecadesTableName, kDecadesTitle);
  const TuningWordCalculator calculator = MakeTuningWordCalculator(state.clock);
  for (state.counter = 2; state.counter <= state.count; ++state.counter) {
    WriteWordBlock(state, sink, kDecadesTableName, calculator, state.list_values[state.counter]);
  }
  FinishTable(state, sink);
}

}  // namespace tunetab
