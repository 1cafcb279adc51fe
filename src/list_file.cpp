// SPDX-License-Identifier: MIT
#include "list_file.h"

#include <array>
#include <string_view>

#include "decimal.h"
#include "fixed.h"

namespace tunetab {
namespace {

constexpr Real kMillion = RealFromInteger(1'000'000);

constexpr std::array<std::string_view, 7> kDefaultSteps = {"10",     "100",     "1000",    "10000",
                                                           "100000", "1000000", "10000000"};

// Removes everything up to and including the first "=".
void DropThroughFirstEquals(std::string& line) {
  const auto equals = line.find('=');
  if (equals != std::string::npos) line.erase(0, equals + 1);
}

// The clock line's text: at most two leading blanks go, then what precedes
// the first "=" with it, and the number ends at the first blank.
std::string ClockText(std::string line) {
  for (int i = 0; i < 2 && !line.empty() && line.front() == ' '; ++i) line.erase(0, 1);
  DropThroughFirstEquals(line);
  const auto blank = line.find(' ');
  return blank == std::string::npos ? std::string() : line.substr(0, blank);
}

// MHz text to Hz, the constant first; a text that is no number counts as 0.
Real MegahertzToHertz(std::string_view text) {
  return RequireInRange(RealMultiply(kMillion, ParseReal(text).value));
}

void ReadNextLine(RunState& state) {
  ReadLine(state.list_file, state.line_buffer);
  CheckIo();
}

}  // namespace

void WriteDefaultListFile(RunState& state) {
  TextFile& file = state.list_file;
  CreateNewFile(file, kListFileName);  // never replaces what appeared meanwhile
  CheckIo();
  WriteText(file, FormatFixed(state.clock, 10, 6));
  WriteLine(file, " MHz CLOCK");
  CheckIo();
  WriteLine(file, FormatFixed(state.intermediate_frequency, 10, 6));
  CheckIo();
  for (const std::string_view step : kDefaultSteps) {
    WriteLine(file, step);
    CheckIo();
  }
  CloseFile(file);
  CheckIo();
}

void OpenListFile(RunState& state) {
  OpenForReading(state.list_file, kListFileName);
  CheckIo();
}

void ReadListFile(RunState& state) {
  ReadNextLine(state);
  state.clock = MegahertzToHertz(ClockText(state.line_buffer));
  ReadNextLine(state);
  state.intermediate_frequency = MegahertzToHertz(state.line_buffer);

  state.counter = 0;
  bool at_end = false;
  while (!at_end) {
    ReadNextLine(state);
    ++state.counter;
    DropThroughFirstEquals(state.line_buffer);
    const Real value = ParseReal(state.line_buffer).value;
    if (state.counter < 1 || state.counter > kMaxListValues) RaiseFatalError(kRangeCheck);
    state.list_values[state.counter] = value;
    at_end = AtEndOfFile(state.list_file);
    CheckIo();
  }
  CloseFile(state.list_file);
  CheckIo();
  state.count = state.counter;
}

}  // namespace tunetab
