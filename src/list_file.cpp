// SPDX-License-Identifier: MIT
#include "list_file.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "decimal.h"
#include "failure.h"
#include "fixed.h"

namespace tunetab {
namespace {

constexpr Real kMillion = RealFromInteger(1'000'000);

constexpr std::array<std::string_view, 7> kDefaultSteps = {"10",     "100",     "1000",    "10000",
                                                           "100000", "1000000", "10000000"};

constexpr int kFirstStepLine = 3;
constexpr std::size_t kMaxLineLength = 255;  // the rest up to the line end is dropped

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = '\x1A';  // Ctrl-Z

// The bytes being read, and how their reading ended.
struct Cursor {
  std::string_view bytes;
  const std::optional<Failure>* read_failure = nullptr;
  std::size_t next = 0;
  bool data_ended = false;  // a Ctrl-Z ended the data
  bool failed = false;      // a byte past the bytes was needed, and their read failed
};

// The next byte, or -1 where the data has ended. Consumes nothing.
int Peek(Cursor& cursor) {
  if (cursor.data_ended) return -1;
  if (cursor.next == cursor.bytes.size()) {
    if (cursor.read_failure->has_value()) cursor.failed = true;
    return -1;
  }
  const char byte = cursor.bytes[cursor.next];
  if (byte == kEndOfData) {
    cursor.data_ended = true;
    return -1;
  }
  return static_cast<unsigned char>(byte);
}

// One line, without its line end (CR, LF or CR LF).
std::string ReadLine(Cursor& cursor) {
  std::string line;
  for (int byte = Peek(cursor); byte >= 0; byte = Peek(cursor)) {
    ++cursor.next;
    if (byte == kCarriageReturn) {
      if (Peek(cursor) == kLineFeed) ++cursor.next;
      break;
    }
    if (byte == kLineFeed) break;
    if (line.size() < kMaxLineLength) line.push_back(static_cast<char>(byte));
  }
  return line;
}

// A line read: its number, its text, and whether the data had not yet
// ended before it (else its text is empty).
struct ListLine {
  int number = 0;
  std::string text;
  bool in_file = false;
};

ListLine ReadNextLine(Cursor& cursor, int number) {
  const bool in_file = Peek(cursor) >= 0;
  return {number, ReadLine(cursor), in_file};
}

// The reading's failure, where a read failed.
Failure ReadFailureAt(const Cursor& cursor, RaiseSite site) {
  Failure failure = cursor.read_failure->value_or(Failure{});
  failure.site = site;
  return failure;
}

// Removes everything up to and including the first "=".
std::string_view AfterFirstEquals(std::string_view line) {
  const auto equals = line.find('=');
  return equals == std::string_view::npos ? line : line.substr(equals + 1);
}

// Blanks and tabs after the number are no part of it.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(" \t");
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// The clock line's text: at most two leading blanks go, then what precedes
// the first "=" with it, and the number ends at the first blank or at the
// end of the line.
std::string_view ClockText(std::string_view line) {
  for (int i = 0; i < 2 && !line.empty() && line.front() == ' '; ++i) line.remove_prefix(1);
  line = AfterFirstEquals(line);
  return WithoutTrailingBlanks(line.substr(0, line.find(' ')));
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

void Warn(ListReading& reading, int line_number, std::string_view finding) {
  std::string warning = std::string(kListFileName) + ":" + std::to_string(line_number) + ": ";
  warning.append(finding).append("; ").append(ZeroMeaning(line_number));
  reading.warnings.push_back(std::move(warning));
}

// The value of a line from its number text; a text that is no number
// counts as 0 and is warned of. A read at the end of the data is no line of
// the file: its 0 is warned of only where it makes a value of the tables
// (lines 1 and 2).
Real LineValue(ListReading& reading, const ListLine& line, std::string_view text) {
  const ParsedReal parsed = ParseReal(WithoutTrailingBlanks(text));
  if (parsed.error_position == 0) return parsed.value;
  if (!line.in_file) {
    if (line.number < kFirstStepLine) Warn(reading, line.number, "the file ends before this line");
  } else if (line.text.empty()) {
    Warn(reading, line.number, "the line is empty");
  } else {
    Sentence finding = QuotedText(line.text);
    Warn(reading, line.number, finding.append(" is not a number"));
  }
  return parsed.value;
}

// MHz to Hz, the constant first; nothing at 2^127 Hz or more.
std::optional<Failure> MegahertzToHertz(Real megahertz, int line_number, RaiseSite site,
                                        Real& hertz) {
  const RealResult product = RealMultiply(kMillion, megahertz);
  if (product) {
    hertz = *product;
    return std::nullopt;
  }
  return Failure{kFloatingPointOverflow, site,
                 std::string(line_number == 1 ? "the clock" : "the intermediate frequency") +
                     " is at least 2^127 Hz, about 1.7E38 Hz (nums.txt line " +
                     std::to_string(line_number) + ")"};
}

// The clock and intermediate frequency lines; false when the reading ended.
bool ReadFrequencies(Cursor& cursor, ListReading& reading) {
  const ListLine clock_line = ReadNextLine(cursor, 1);
  if (cursor.failed) {
    reading.failure = ReadFailureAt(cursor, RaiseSite::kReadClockLine);
    return false;
  }
  reading.failure = MegahertzToHertz(LineValue(reading, clock_line, ClockText(clock_line.text)), 1,
                                     RaiseSite::kClockOverflow, reading.values.clock);
  if (reading.failure) return false;
  const ListLine if_line = ReadNextLine(cursor, 2);
  if (cursor.failed) {
    reading.failure = ReadFailureAt(cursor, RaiseSite::kReadIfLine);
    return false;
  }
  reading.failure = MegahertzToHertz(LineValue(reading, if_line, if_line.text), 2,
                                     RaiseSite::kIfOverflow, reading.values.intermediate_frequency);
  return !reading.failure;
}

// The step lines, up to the end of the data.
void ReadSteps(Cursor& cursor, ListReading& reading) {
  std::vector<Real>& steps = reading.values.steps;
  bool at_end = false;
  while (!at_end) {
    const ListLine line = ReadNextLine(cursor, kFirstStepLine + static_cast<int>(steps.size()));
    if (cursor.failed) {
      reading.failure = ReadFailureAt(cursor, RaiseSite::kReadStepLine);
      return;
    }
    const Real value = LineValue(reading, line, AfterFirstEquals(line.text));
    if (steps.size() == kMaxSteps) {
      reading.failure = Failure{kRangeCheck, RaiseSite::kTooManySteps,
                                "nums.txt line " + std::to_string(line.number) + " is step " +
                                    std::to_string(kMaxSteps + 1) + "; the limit is " +
                                    std::to_string(kMaxSteps) + " steps"};
      return;
    }
    steps.push_back(value);
    at_end = Peek(cursor) < 0;
    if (cursor.failed) {
      reading.failure = ReadFailureAt(cursor, RaiseSite::kListFileEndTest);
      return;
    }
  }
}

}  // namespace

ListReading ParseListFile(std::string_view bytes, const std::optional<Failure>& read_failure) {
  Cursor cursor{.bytes = bytes, .read_failure = &read_failure};
  ListReading reading;
  if (ReadFrequencies(cursor, reading)) ReadSteps(cursor, reading);
  return reading;
}

bool ListFileComplete(std::string_view bytes) {
  const std::optional<Failure> more_needed = Failure{};
  const ListReading reading = ParseListFile(bytes, more_needed);
  return !reading.failure || reading.failure->code != 0;
}

std::string DefaultListFileText(Real clock_mhz, Real if_mhz) {
  std::string text = FormatFixed(clock_mhz, 10, 6);
  text.append(" MHz CLOCK\r\n").append(FormatFixed(if_mhz, 10, 6)).append("\r\n");
  for (const std::string_view step : kDefaultSteps) text.append(step).append("\r\n");
  return text;
}

}  // namespace tunetab
