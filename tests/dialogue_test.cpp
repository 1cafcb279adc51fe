// SPDX-License-Identifier: MIT
// The dialogue over scripted consoles: the console's number reader and
// SkipRestOfLine, then the two questions with their failures.
#include "dialogue.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bounded_printing.h"
#include "line_editor.h"
#include "real_testing.h"
#include "scripted_lines.h"

namespace tunetab {
namespace {

using testing::RoundExact;
using testing::ScriptedLines;

// One row of the reader's table. The struct is an aggregate filled by position, so a new field has
// to go where the rows in ReadRealExamples expect it.
struct ConsoleCase {
  const char* name;
  std::vector<std::string> lines;  // each handed on ending in CR LF
  std::optional<Real> value;       // empty: no number (106 in the dialogue), and 0
  int lines_read;                  // lines the read took from the source
};

TEST(ReadReal, ReadRealExamples) {
  const Real zero{};
  const ConsoleCase cases[] = {
      {"180", {"180"}, RealFromInteger(180), 1},
      {"  12.5 MHz", {"  12.5 MHz"}, *RoundExact(mpq_class(25, 2)), 1},
      {"12 34", {"12 34"}, RealFromInteger(12), 1},
      {"empty line, then 180: waits for the second", {"", "180"}, RealFromInteger(180), 2},
      {"a line of blanks, then 180", {"    ", "\t", "180"}, RealFromInteger(180), 3},
      {"abc", {"abc"}, std::nullopt, 1},
      {"12abc", {"12abc"}, std::nullopt, 1},
      {"1,5", {"1,5"}, std::nullopt, 1},
      {"-", {"-"}, std::nullopt, 1},
      {"1E", {"1E"}, std::nullopt, 1},
      {"+", {"+"}, std::nullopt, 1},
      {"12.5MHz", {"12.5MHz"}, std::nullopt, 1},
      {".", {"."}, zero, 1},
      {"-0", {"-0"}, zero, 1},
      {"end of input", {}, zero, 0},
      {"empty lines, then end of input", {"", "  "}, zero, 2},
      {"Ctrl-Z first",
       {"\x1a"
        "180"},
       zero,
       1},
      {"blanks, then Ctrl-Z", {"  \x1a", "5"}, zero, 1},
      {"12 then Ctrl-Z ends the token", {"12\x1a"}, RealFromInteger(12), 1},
      {"tab and control characters are skipped", {"\t\x01\x1b 7"}, RealFromInteger(7), 1},
      {"DEL belongs to the token", {"7\x7f"}, std::nullopt, 1},
      {"a byte above 127 belongs to the token", {"7\xe9"}, std::nullopt, 1},
      {"1E6", {"1E6"}, RealFromInteger(1000000), 1},
      {"-3.5e-1", {"-3.5e-1"}, *RoundExact(mpq_class(-7, 20)), 1},
      {"64 characters", {std::string(61, '0') + "1.5"}, *RoundExact(mpq_class(3, 2)), 1},
      {"65 characters do not fit", {std::string(60, '0') + "12.5x"}, std::nullopt, 1},
      {"0...01.5 in 65 characters does not fit", {std::string(62, '0') + "1.5"}, std::nullopt, 1},
      {"forty digits overflow", {std::string(40, '1')}, std::nullopt, 1},
      {"seventy digits do not fit", {std::string(70, '1')}, std::nullopt, 1},
  };
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLines lines(c.lines);
    ConsoleInput input{.source = &lines};
    const TokenReading got = ReadReal(input);
    EXPECT_EQ(got.is_number, c.value.has_value());
    EXPECT_EQ(got.value, c.value.value_or(Real{}));
    EXPECT_EQ(CauseSentence(got.cause).empty(), c.value.has_value()) << CauseSentence(got.cause);
    EXPECT_EQ(static_cast<int>(lines.lines_taken()), c.lines_read);
  }
}

// An answer that does not fit is no number, whatever its first 64
// characters hold, and its sentence says so: more than 64 characters, or a
// word that runs on to where a line of standard input was cut.
TEST(ReadReal, AnAnswerThatDoesNotFitIsNoNumber) {
  const std::string zeros61(61, '0');
  const std::string blanks(120, ' ');
  const struct {
    const char* name;
    std::string bytes;  // as standard input gives them
    std::string sentence;
  } cases[] = {
      {"18 MHz in 67 characters", zeros61 + "0180E-1\n",
       "the answer '" + zeros61 + "0180E-1' is longer than 64 characters"},
      {"65 characters, shown escaped", std::string(64, '1') + "\xc2\x9b\n",
       "the answer '" + std::string(64, '1') + "\\xC2\\x9B' is longer than 64 characters"},
      {"a number at the cut", blanks + "12345678\n",
       "the answer '123456' runs on past the 126 characters of a line"},
      {"a number that ends at the cut: what came next is gone", blanks + "123456\r\x01\n",
       "the answer '123456' runs on past the 126 characters of a line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamLine typed;
    for (const char byte : c.bytes) FeedStreamByte(typed, byte);
    ConsoleInput input{.source = nullptr, .line = FinishStreamLine(typed)};
    const TokenReading got = ReadReal(input);
    EXPECT_FALSE(got.is_number);
    EXPECT_EQ(got.value, Real{});
    EXPECT_EQ(CauseSentence(got.cause), c.sentence);
  }
  // What fits: 64 characters at the end of a line of 126, and a number
  // that ends before the cut.
  for (const std::string& bytes : {std::string(62, ' ') + std::string(63, '0') + "7\n",
                                   std::string(119, ' ') + "000007 " + std::string(9, '9')}) {
    StreamLine typed;
    for (const char byte : bytes) FeedStreamByte(typed, byte);
    ConsoleInput input{.source = nullptr, .line = FinishStreamLine(typed)};
    EXPECT_EQ(ReadReal(input).value, RealFromInteger(7));
  }
}

// Two questions in a row, as the dialogue asks them.
Real Answer(ConsoleInput& input) {
  // Just the value is kept, so a refused answer would look like 0 here. Tests that care about the
  // difference call ReadReal directly and look at is_number.
  const Real value = ReadReal(input).value;
  SkipRestOfLine(input);
  return value;
}

TEST(ReadReal, SkipRestOfLineDiscardsTheRestOfTheLine) {
  {
    ScriptedLines lines({"  12.5 MHz", "7"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(Answer(input), *RoundExact(mpq_class(25, 2)));  // " MHz" discarded
    EXPECT_EQ(Answer(input), RealFromInteger(7));
  }
  {
    ScriptedLines lines({"12 34", "5"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(Answer(input), RealFromInteger(12));
    EXPECT_EQ(Answer(input), RealFromInteger(5));  // 34 discarded
  }
  {  // without SkipRestOfLine the next token of the same line comes next
    ScriptedLines lines({"12 34"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(ReadReal(input).value, RealFromInteger(12));
    EXPECT_EQ(ReadReal(input).value, RealFromInteger(34));
    EXPECT_EQ(lines.lines_taken(), 1u);
  }
  {  // a line of standard input cut at 126 characters: its rest is gone
    StreamLine typed;
    for (const char byte : "180 " + std::string(200, 'x')) FeedStreamByte(typed, byte);
    ScriptedLines lines({"9"});
    ConsoleInput input{.source = &lines, .line = FinishStreamLine(typed)};
    EXPECT_EQ(Answer(input), RealFromInteger(180));
    EXPECT_EQ(Answer(input), RealFromInteger(9));
  }
  {  // a lone LF is skipped like any other character; CR LF ends the line
    ScriptedLines lines({"5 a\nb", "6"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(Answer(input), RealFromInteger(5));
    EXPECT_EQ(input.position, input.line.size());
    EXPECT_EQ(Answer(input), RealFromInteger(6));
  }
  {  // only one LF after the CR is consumed; a second CR stays
    ScriptedLines lines({"5\r", "6"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(ReadReal(input).value, RealFromInteger(5));
    SkipRestOfLine(input);
    EXPECT_EQ(input.line.View().substr(input.position), "\r\n");
    EXPECT_EQ(Answer(input), RealFromInteger(6));
  }
  {  // CR then LF: both consumed
    ScriptedLines lines({"5 x"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(ReadReal(input).value, RealFromInteger(5));
    SkipRestOfLine(input);
    EXPECT_EQ(input.position, input.line.size());
  }
  {  // SkipRestOfLine does not wait for a new line
    ScriptedLines lines({"5", "6"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(Answer(input), RealFromInteger(5));
    SkipRestOfLine(input);
    EXPECT_EQ(lines.lines_taken(), 1u);
  }
}

TEST(ReadReal, CtrlZStopsTheSkippingAndStaysUnread) {
  {
    // Ctrl-Z acts as a stop that is never consumed. The 180 behind it and the next line stay out
    // of reach however often the input is read.
    ScriptedLines lines(
        {"\x1a"
         "180",
         "5"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(Answer(input), Real{});
    EXPECT_EQ(Answer(input), Real{});  // still there: the next read stops at it again
    EXPECT_EQ(lines.lines_taken(), 1u);
    EXPECT_EQ(input.line.View().substr(input.position, 1), "\x1a");
    // Stopping at Ctrl-Z is not the same as the source running out, so the ended flag stays unset.
    EXPECT_FALSE(input.ended);
  }
  {
    // The skip drops " a" but halts before Ctrl-Z, so the following answer is 0 and the "5" line
    // is not fetched.
    ScriptedLines lines({"12 a\x1a", "5"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(Answer(input), RealFromInteger(12));  // SkipRestOfLine stops at Ctrl-Z
    EXPECT_EQ(input.line.View().substr(input.position, 1), "\x1a");
    EXPECT_EQ(Answer(input), Real{});
    EXPECT_EQ(lines.lines_taken(), 1u);
  }
  {
    // Skipping blanks crosses from the empty line into the second one and stops at Ctrl-Z, before
    // the 7.
    ScriptedLines lines({"", "  \x1a 7"});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(ReadReal(input).value, Real{});
    EXPECT_EQ(lines.lines_taken(), 2u);
  }
}

TEST(ReadReal, EndOfInputAndAFailingSource) {
  {
    ScriptedLines lines({});
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(Answer(input), Real{});
    EXPECT_EQ(Answer(input), Real{});  // and again
    EXPECT_EQ(input.status, LineStatus::kEnded);
    // Four calls were made on this input, two reads and two skips, yet the source was asked once:
    // the end is remembered in the input.
    EXPECT_EQ(lines.reads(), 1) << "an ended input is not read again";
  }
  {  // a source that fails gives its error; ReadReal then gives 0
    // The second argument is the error code given once the lines are used up. The empty line is
    // handed out first, and the read that looks for more then fails with 162.
    ScriptedLines lines({""}, 162);
    ConsoleInput input{.source = &lines};
    EXPECT_EQ(ReadReal(input).value, Real{});
    EXPECT_EQ(input.status, LineStatus::kFailed);
    // The zero value does not reveal the failure, so a caller has to look at the status and error
    // kept in the input.
    EXPECT_EQ(input.error.code, 162);
  }
}

// A console that shows nothing, over scripted lines; its writes can be made
// to fail, and its lines to end in the break key.
class ScriptedConsole : public Console {
 public:
  // With fail_with left at 0 the source simply ends after its lines; another value makes the read
  // after them fail with that code.
  explicit ScriptedConsole(std::vector<std::string> lines, std::uint16_t fail_with = 0)
      : lines_(std::move(lines), fail_with) {}
  // Counting starts at 0, so -1 matches no write and turns the failure off. The same holds for
  // break_at_read.
  int failing_write = -1;  // the write (from 0) that fails with 101
  int break_at_read = -1;  // the read during which the break key is pressed
  // Holds the successful writes in order, and its size serves as the index of the next write.
  std::vector<std::string> prompts;

  LineRead ReadLine(LineText& line) override {
    if (reads_++ == break_at_read) return {LineStatus::kBreak, {}};
    return lines_.ReadLine(line);
  }
  IoError ClearScreen() override { return {}; }
  IoError Write(std::string_view text) override {
    if (static_cast<int>(prompts.size()) == failing_write) {
      return DeviceRefusal(kDiskWriteError, "write to", "the terminal", "Input/output error");
    }
    prompts.emplace_back(text);
    return {};
  }
  IoError ShowBreak() override { return {}; }
  bool BreakPressed() override { return false; }
  IoError WriteReport(std::string_view) override { return {}; }

 private:
  ScriptedLines lines_;
  int reads_ = 0;
};

TEST(AskClockAndIf, TheTwoAnswers) {
  // The " MHz" after 180 must be dropped before the second question, and the empty line must be
  // waited through to reach 8.9985.
  ScriptedConsole console({"180 MHz", "", "8.9985"});
  const DialogueOutcome outcome = AskClockAndIf(console);
  EXPECT_FALSE(outcome.failure);
  EXPECT_FALSE(outcome.broken_off);
  EXPECT_EQ(outcome.clock_mhz, RealFromInteger(180));
  EXPECT_EQ(outcome.if_mhz, *RoundExact(mpq_class(89985, 10000)));
  EXPECT_EQ(console.prompts, (std::vector<std::string>{"Give CLOCK frequency in MHz: ",
                                                       "Give intermediate frequency in MHz: "}));
}

// The numbers after the lines choose the fault: 0 means no read error, -1 means no failing write
// or no break.
struct DialogueFailureCase {
  const char* name;
  std::vector<std::string> lines;
  std::uint16_t read_fails_with;  // after the lines
  int failing_write;
  int break_at_read;
  std::uint16_t code;  // 0: the break key
  RaiseSite site;
  std::string sentence;
  std::size_t prompts;  // shown before the end
};

TEST(AskClockAndIf, EndsAtTheFirstFailure) {
  const DialogueFailureCase cases[] = {
      {"no number",
       {"abc", "9"},
       0,
       -1,
       -1,
       kInvalidNumericFormat,
       RaiseSite::kClockAnswer,
       "the answer 'abc' is not a number",
       1},
      {"an IF answer that does not fit",
       {"180", std::string(60, '0') + "8.9985"},
       0,
       -1,
       -1,
       kInvalidNumericFormat,
       RaiseSite::kIfAnswer,
       "the answer '" + std::string(60, '0') + "8.9985' is longer than 64 characters",
       2},
      {"the input ends before the IF",
       {"180"},
       0,
       -1,
       -1,
       kInvalidNumericFormat,
       RaiseSite::kIfAnswer,
       "the input ended before an answer",
       2},
      {"the input ends before the clock",
       {},
       0,
       -1,
       -1,
       kInvalidNumericFormat,
       RaiseSite::kClockAnswer,
       "the input ended before an answer",
       1},
      {"a read fails", {}, 162, -1, -1, 162, RaiseSite::kClockAnswer, "cannot read the script", 1},
      {"the second read fails",
       {"180"},
       162,
       -1,
       -1,
       162,
       RaiseSite::kIfAnswer,
       "cannot read the script",
       2},
      {"the first prompt fails",
       {"180", "9"},
       0,
       0,
       -1,
       kDiskWriteError,
       RaiseSite::kClockPrompt,
       "cannot write to the terminal: Input/output error",
       0},
      {"the second prompt fails",
       {"180", "9"},
       0,
       1,
       -1,
       kDiskWriteError,
       RaiseSite::kIfPrompt,
       "cannot write to the terminal: Input/output error",
       1},
      {"the break key", {"180", "9"}, 0, -1, 1, 0, RaiseSite{}, "", 2},
  };
  for (const DialogueFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console(c.lines, c.read_fails_with);
    console.failing_write = c.failing_write;
    console.break_at_read = c.break_at_read;
    const DialogueOutcome outcome = AskClockAndIf(console);
    EXPECT_EQ(outcome.broken_off, c.code == 0);
    EXPECT_EQ(outcome.failure.has_value(), c.code != 0);
    if (outcome.failure) {
      EXPECT_EQ(outcome.failure->code, c.code);
      EXPECT_EQ(outcome.failure->site, c.site);
      EXPECT_EQ(SentenceOf(*outcome.failure), c.sentence);
    }
    EXPECT_EQ(console.prompts.size(), c.prompts);
  }
}

}  // namespace
}  // namespace tunetab
