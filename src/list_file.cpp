// SPDX-License-Identifier: MIT
#include "list_file.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "decimal.h"
#include "failure.h"
#include "fixed.h"
#include "result.h"

namespace tunetab {
namespace {

constexpr Real kMillion = RealFromInteger(1'000'000);
constexpr Real kMostPlausibleClock = RealFromInteger(kMostPlausibleClockMhz);

constexpr std::array<std::string_view, 7> kDefaultSteps = {"10",     "100",     "1000",    "10000",
                                                           "100000", "1000000", "10000000"};

constexpr int kFirstStepLine = 3;

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = '\x1A';  // Ctrl-Z
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Removes everything up to and including the first "=".
std::string_view AfterFirstEquals(std::string_view line) {
  const auto equals = line.find('=');
  if (equals != std::string_view::npos) line.remove_prefix(equals + 1);
  return line;
}

// Blanks and tabs after the number are no part of it.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(" \t");
  return last == std::string_view::npos ? std::string_view()
                                        : std::string_view(text.data(), last + 1);
}

// The clock line's text: at most two leading blanks go, then what precedes
// the first "=" with it, and the number ends at the first blank or at the
// end of the line.
std::string_view ClockText(std::string_view line) {
  for (int i = 0; i < 2 && !line.empty() && line.front() == ' '; ++i) line.remove_prefix(1);
  line = AfterFirstEquals(line);
  const auto blank = line.find(' ');
  if (blank != std::string_view::npos) line.remove_suffix(line.size() - blank);
  return WithoutTrailingBlanks(line);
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

// The number of the line being read.
int LineNumber(const ListReader& reader) {
  switch (reader.phase) {
    case ListPhase::kClockLine:
      return 1;
    case ListPhase::kIfLine:
      return 2;
    default:
      return kFirstStepLine + static_cast<int>(reader.reading.values.steps.size());
  }
}

// The value of the line just read from its number text; a text that is no
// number counts as 0 and is warned of. A read at the end of the data is no
// line of the file: its 0 is warned of only where it makes a value of the
// tables (lines 1 and 2).
Real LineValue(ListReader& reader, int line_number, std::string_view text) {
  const ParsedReal parsed = ParseReal(WithoutTrailingBlanks(text));
  if (parsed.error_position == 0) return parsed.value;
  ListWarning warning;
  warning.line = line_number;
  if (!reader.line_begun) {
    if (line_number >= kFirstStepLine) return parsed.value;
    warning.finding = ListFinding::kFileEnds;
  } else if (reader.line.empty()) {
    warning.finding = ListFinding::kEmptyLine;
  } else {
    warning.finding = ListFinding::kNotANumber;
    warning.text = reader.line;
  }
  reader.reading.warnings.push_back(warning);
  return parsed.value;
}

// MHz to Hz, the constant first; the failure at site from 2^127 Hz on.
Result<Real, Failure> MegahertzToHertz(Real megahertz, int line_number, RaiseSite site) {
  const RealResult product = RealMultiply(kMillion, megahertz);
  if (product) return Result<Real, Failure>::Of(*product);
  Cause cause;
  cause.form = CauseForm::kValueTooLarge;
  cause.subject = line_number == 1 ? "the clock" : "the intermediate frequency";
  cause.line = line_number;
  return Result<Real, Failure>::Refused(Failure{kFloatingPointOverflow, site, cause});
}

// The value in Hz where it goes, or the failure of the reading.
void TakeHertz(ListReading& reading, const Result<Real, Failure>& hertz, Real& value) {
  if (hertz.value) {
    value = *hertz.value;
  } else {
    reading.failure = hertz.error;
  }
}

Failure TooManySteps(int line_number) {
  Cause cause;
  cause.form = CauseForm::kTooManySteps;
  cause.line = line_number;
  cause.numbers = {kMaxSteps + 1, kMaxSteps};
  return Failure{kRangeCheck, RaiseSite::kTooManySteps, cause};
}

// The line read so far is whole: its value goes where it belongs, and the
// next line (or, after a step, the end test) is read.
void EndLine(ListReader& reader) {
  ListReading& reading = reader.reading;
  const int number = LineNumber(reader);
  if (reader.line.truncated() && reader.phase != ListPhase::kEndTest &&
      reader.phase != ListPhase::kDone) {
    reading.warnings.push_back(ListWarning{number, ListFinding::kLongLine, {}});
  }
  switch (reader.phase) {
    case ListPhase::kClockLine: {
      const std::string_view text = ClockText(reader.line);
      const Real megahertz = LineValue(reader, number, text);
      TakeHertz(reading, MegahertzToHertz(megahertz, number, RaiseSite::kClockOverflow),
                reading.values.clock);
      if (!reading.failure && megahertz.negative == 0 &&
          MagnitudeLess(kMostPlausibleClock, megahertz)) {
        ListWarning warning;
        warning.line = number;
        warning.finding = ListFinding::kClockTooHigh;
        warning.text = text;
        reading.warnings.push_back(warning);
      }
      reader.phase = reading.failure ? ListPhase::kDone : ListPhase::kIfLine;
      break;
    }
    case ListPhase::kIfLine:
      TakeHertz(
          reading,
          MegahertzToHertz(LineValue(reader, number, reader.line), number, RaiseSite::kIfOverflow),
          reading.values.intermediate_frequency);
      reader.phase = reading.failure ? ListPhase::kDone : ListPhase::kStepLine;
      break;
    case ListPhase::kStepLine: {
      const Real value = LineValue(reader, number, AfterFirstEquals(reader.line));
      if (reading.values.steps.full()) {
        reading.failure = TooManySteps(number);
        reader.phase = ListPhase::kDone;
      } else {
        reading.values.steps.push_back(value);
        reader.phase = ListPhase::kEndTest;
      }
      break;
    }
    case ListPhase::kEndTest:
    case ListPhase::kDone:
      break;
  }
  reader.line.clear();
  reader.line_begun = false;
  reader.after_return = false;
}

// The data has ended (Ctrl-Z, or the end of the file): the line being read
// ends, every line still to read is empty, and the end test is true.
void EndData(ListReader& reader) {
  while (reader.phase != ListPhase::kDone) {
    if (reader.phase == ListPhase::kEndTest) {
      reader.phase = ListPhase::kDone;
    } else {
      EndLine(reader);
    }
  }
}

// Where a read that fails ends the reading: the step that needed its byte.
RaiseSite ReadSite(ListPhase phase) {
  switch (phase) {
    case ListPhase::kClockLine:
      return RaiseSite::kReadClockLine;
    case ListPhase::kIfLine:
      return RaiseSite::kReadIfLine;
    case ListPhase::kStepLine:
      return RaiseSite::kReadStepLine;
    default:
      return RaiseSite::kListFileEndTest;
  }
}

void TakeByte(ListReader& reader, char byte) {
  if (byte == kEndOfData) {
    EndData(reader);
    return;
  }
  if (reader.after_return) {
    EndLine(reader);
    if (byte == kLineFeed || reader.phase == ListPhase::kDone) return;
  }
  if (reader.phase == ListPhase::kEndTest) reader.phase = ListPhase::kStepLine;  // not the end
  reader.line_begun = true;
  if (byte == kCarriageReturn) {
    reader.after_return = true;
  } else if (byte == kLineFeed) {
    EndLine(reader);
  } else {
    reader.line.push_back(byte);  // past 255 characters, dropped
  }
}

// Bytes after the start of the file: a byte-order mark is known to be
// there or not.
void TakeBytes(ListReader& reader, std::string_view bytes) {
  for (const char byte : bytes) {
    if (reader.phase == ListPhase::kDone) return;
    TakeByte(reader, byte);
  }
}

// The mark's bytes held back so far go to the lines after all: they start
// something else.
void EndStart(ListReader& reader) {
  reader.past_start = true;
  TakeBytes(reader, FirstChars(kByteOrderMark, reader.mark_bytes));
}

}  // namespace

Sentence WarningSentence(const ListWarning& warning, std::string_view file) {
  Sentence sentence(ShownText(file));
  sentence.append(":");
  AppendDecimal(sentence, warning.line).append(": ");
  switch (warning.finding) {
    case ListFinding::kFileEnds:
      sentence.append("the file ends before this line");
      break;
    case ListFinding::kEmptyLine:
      sentence.append("the line is empty");
      break;
    case ListFinding::kNotANumber:
      sentence.append(QuotedText(warning.text)).append(" is not a number");
      break;
    case ListFinding::kLongLine:
      AppendDecimal(sentence.append("the line is longer than "), kMaxListLine);
      AppendDecimal(sentence.append(" characters; only its first "), kMaxListLine);
      return sentence.append(" are read");
    case ListFinding::kClockTooHigh:
      sentence.append("the clock ").append(QuotedText(warning.text)).append(" MHz is above ");
      AppendDecimal(sentence, kMostPlausibleClockMhz)
          .append(" MHz, more than any DDS chip runs at; line 1 is in MHz, not Hz");
      return sentence;
  }
  sentence.append("; ").append(ZeroMeaning(warning.line));
  if (warning.line == 2 && warning.finding == ListFinding::kNotANumber) {
    sentence.append("; write the number alone, in MHz");
  }
  return sentence;
}

Cause StrictWarningsCause(std::span<const ListWarning> warnings, std::string_view file) {
  Cause cause;
  cause.form = CauseForm::kStrictWarnings;
  Put(cause, CauseText::kName, ExcerptOf(file));
  for (const ListWarning& warning : warnings) {
    if (GivesNoNumber(warning.finding)) ++cause.numbers[0];
    if (warning.finding == ListFinding::kLongLine) ++cause.numbers[1];
    if (warning.finding == ListFinding::kClockTooHigh) cause.numbers[2] = kMostPlausibleClockMhz;
  }
  cause.numbers[3] = kMaxListLine;
  return cause;
}

void FeedListReader(ListReader& reader, std::string_view bytes) {
  while (!reader.past_start && !bytes.empty()) {
    if (bytes.front() != kByteOrderMark[reader.mark_bytes]) {
      EndStart(reader);
      break;
    }
    bytes.remove_prefix(1);
    if (++reader.mark_bytes == kByteOrderMark.size()) reader.past_start = true;  // skipped
  }
  TakeBytes(reader, bytes);
}

bool ListReaderDone(const ListReader& reader) { return reader.phase == ListPhase::kDone; }

ListReading& FinishListReader(ListReader& reader, const std::optional<Failure>& read_failure) {
  if (!reader.past_start) EndStart(reader);
  if (reader.phase != ListPhase::kDone && read_failure) {
    Failure failure = *read_failure;
    failure.site = ReadSite(reader.phase);
    reader.reading.failure = failure;
    reader.phase = ListPhase::kDone;
  }
  EndData(reader);
  return reader.reading;
}

ListReading ParseListFile(std::string_view bytes, const std::optional<Failure>& read_failure) {
  ListReader reader;
  FeedListReader(reader, bytes);
  return FinishListReader(reader, read_failure);
}

bool ListFileComplete(std::string_view bytes) {
  ListReader reader;
  FeedListReader(reader, bytes);
  return ListReaderDone(reader);
}

void WriteDefaultList(Real clock_mhz, Real if_mhz, const Sink& sink) {
  Put(sink, FormatFixed(clock_mhz, 10, 6), " MHz CLOCK\r\n", FormatFixed(if_mhz, 10, 6), "\r\n");
  for (const std::string_view step : kDefaultSteps) Put(sink, step, "\r\n");
}

}  // namespace tunetab
