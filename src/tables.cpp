// SPDX-License-Identifier: MIT
#include "tables.h"

#include <array>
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

void StartTable(RunState& state, const char* name, std::string_view title) {
  CreateFile(state.output_file, name);
  CheckIo();
  for (const std::string_view line : HeaderLines(title)) {
    WriteLine(state.output_file, line);
    CheckIo();
  }
}

void FinishTable(RunState& state) {
  CloseFile(state.output_file);
  CheckIo();
}

// One word block: four retlw lines, the first with the frequency in Hz as
// comment, then an empty line. The word is computed just before it is written.
void WriteWordBlock(RunState& state, Real frequency) {
  state.hex_text = FormatHex8(ComputeTuningWord(frequency, state.clock));
  const std::string_view hex = state.hex_text;
  std::string line;
  // Least significant byte first: hex digits 7-8, 5-6, 3-4, 1-2.
  for (const std::size_t position : {6, 4, 2, 0}) {
    line.assign(kRetlw);
    line.append(hex.substr(position, 2));
    line.push_back('h');
    if (position == 6) {
      line.append("     ;");
      line.append(FormatFixed(frequency, 16, 6));
    }
    WriteLine(state.output_file, line);
    CheckIo();
  }
  WriteLine(state.output_file, "");
  CheckIo();
}

}  // namespace

void WriteIfTable(RunState& state) {
  StartTable(state, kIfTableName, kIfTitle);
  WriteWordBlock(state, state.intermediate_frequency);
  FinishTable(state);
}

void WriteDecadesTable(RunState& state) {
  StartTable(state, kDecadesTableName, kDecadesTitle);
  for (state.counter = 2; state.counter <= state.count; ++state.counter) {
    WriteWordBlock(state, state.list_values[state.counter]);
  }
  FinishTable(state);
}

}  // namespace tunetab
