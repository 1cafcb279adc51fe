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

constexpr int kFirstStepLine = 3;

// A line read: its number, and whether the data had not yet ended before
// it (else its text is empty).
struct ListLine {
  int number = 0;
  bool in_file = false;
};

// Removes everything up to and including the first "=".
void DropThroughFirstEquals(std::string& line) {
  const auto equals = line.find('=');
  if (equals != std::string::npos) line.erase(0, equals + 1);
}

// Blanks and tabs after the number are no part of it.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(" \t");
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The clock line's text: at most two leading blanks go, then what precedes
// the first "=" with it, and the number ends at the first blank or at the
// end of the line.
std::string ClockText(std::string line) {
  for (int i = 0; i < 2 && !line.empty() && line.front() == ' '; ++i) line.erase(0, 1);
  DropThroughFirstEquals(line);
  return std::string(WithoutTrailingBlanks(line.substr(0, line.find(' '))));
}

// What a line that gives no number means for the tables.
std::string_view ZeroMeaning(int line_number) {
  switch (line_number) {
    case 1:
      return "the clock is 0";
    case 2:
      return "the intermediate frequency is 0";
    case kFirstStepLine:
      return "it counts as 0";  // the first step gets no word
    default:
      return "its word is 0";
  }
}

// One warning for a line that gives no number, e.g.
// "nums.txt:4: '100 Hz' is not a number; its word is 0".
void Warn(RunState& state, int line_number, std::string_view finding) {
  std::string warning = std::string(kListFileName) + ":" + std::to_string(line_number) + ": ";
  warning.append(finding).append("; ").append(ZeroMeaning(line_number));
  state.warnings.push_back(std::move(warning));
}

// The value of the line just read, from its number text; a text that is
// no number counts as 0 and is warned of. A read at the end of the data
// is no line of the file: its 0 is warned of only where it makes a value
// of the tables (lines 1 and 2).
Real LineValue(RunState& state, const ListLine& line, std::string_view text) {
  const ParsedReal parsed = ParseReal(WithoutTrailingBlanks(text));
  if (parsed.error_position == 0) return parsed.value;
  if (!line.in_file) {
    if (line.number < kFirstStepLine) Warn(state, line.number, "the file ends before this line");
  } else if (state.line_buffer.empty()) {
    Warn(state, line.number, "the line is empty");
  } else {
    Warn(state, line.number, QuotedText(state.line_buffer) + " is not a number");
  }
  return parsed.value;
}

// MHz to Hz, the constant first.
Real MegahertzToHertz(Real megahertz, int line_number, RaiseSite site) {
  const RealResult hertz = RealMultiply(kMillion, megahertz);
  if (!hertz) {
    ExplainFailure(std::string(line_number == 1 ? "the clock" : "the intermediate frequency") +
                   " is at least 2^127 Hz, about 1.7E38 Hz (nums.txt line " +
                   std::to_string(line_number) + ")");
    RaiseFatalError(kFloatingPointOverflow, site);
  }
  return *hertz;
}

// Reads the line of that number into the line buffer.
ListLine ReadNextLine(RunState& state, int line_number, RaiseSite site) {
  const EndTest end = AtEndOfFile(state.list_file);
  RaiseIfFailed(end.error, site);
  RaiseIfFailed(ReadLine(state.list_file, state.line_buffer), site);
  return {line_number, !end.at_end};
}

}  // namespace

void WriteDefaultListFile(TextFile& file, Real clock_mhz, Real if_mhz) {
  // Never replaces what appeared meanwhile.
  RaiseIfFailed(CreateNewFile(file, kListFileName), RaiseSite::kCreateListFile);
  RaiseIfFailed(WriteText(file, FormatFixed(clock_mhz, 10, 6)), RaiseSite::kWriteListFile);
  RaiseIfFailed(WriteLine(file, " MHz CLOCK"), RaiseSite::kWriteListFile);
  RaiseIfFailed(WriteLine(file, FormatFixed(if_mhz, 10, 6)), RaiseSite::kWriteListFile);
  for (const std::string_view step : kDefaultSteps) {
    RaiseIfFailed(WriteLine(file, step), RaiseSite::kWriteListFile);
  }
  RaiseIfFailed(CloseFile(file), RaiseSite::kCloseWrittenListFile);
}

void OpenListFile(RunState& state) {
  RaiseIfFailed(OpenForReading(state.list_file, kListFileName), RaiseSite::kOpenListFile);
}

void ReadListFile(RunState& state) {
  state.warnings.clear();
  const ListLine clock_line = ReadNextLine(state, 1, RaiseSite::kReadClockLine);
  state.clock = MegahertzToHertz(LineValue(state, clock_line, ClockText(state.line_buffer)), 1,
                                 RaiseSite::kClockOverflow);
  const ListLine if_line = ReadNextLine(state, 2, RaiseSite::kReadIfLine);
  state.intermediate_frequency =
      MegahertzToHertz(LineValue(state, if_line, state.line_buffer), 2, RaiseSite::kIfOverflow);

  int entry = 0;  // of the line being read, from 1
  bool at_end = false;
  while (!at_end) {
    const ListLine line = ReadNextLine(state, kFirstStepLine + entry, RaiseSite::kReadStepLine);
    ++entry;
    std::string text = state.line_buffer;
    DropThroughFirstEquals(text);
    const Real value = LineValue(state, line, text);
    if (entry > kMaxListValues) {
      ExplainFailure("nums.txt line " + std::to_string(line.number) + " is step " +
                     std::to_string(entry) + "; the limit is " + std::to_string(kMaxListValues) +
                     " steps");
      RaiseFatalError(kRangeCheck, RaiseSite::kTooManySteps);
    }
    state.list_values[static_cast<std::size_t>(entry)] = value;
    const EndTest end = AtEndOfFile(state.list_file);
    RaiseIfFailed(end.error, RaiseSite::kListFileEndTest);
    at_end = end.at_end;
  }
  RaiseIfFailed(CloseFile(state.list_file), RaiseSite::kCloseListFile);
  state.count = static_cast<std::uint8_t>(entry);
}

}  // namespace tunetab
