// SPDX-License-Identifier: MIT
// nums.txt as written by hand without a terminal: line ends, blanks after
// the numbers, the warnings and --strict, in every mode; and the line end
// after each answer read from standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "expected_tables.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

// A nums.txt as it may be written by hand, against the same content as
// the tool itself writes it (CR LF, nothing after the numbers, 0 for a
// line that gives no number): the tables must be the same bytes, and each
// line that gives no number one warning.
struct ReadingCase {
  std::string name;
  std::string nums_txt;
  std::string canonical;  // CR LF lines that give the same values
  std::string warnings;   // standard error, before any failure sentence
  int exit_code = 0;      // of the plain run
  std::string failure;    // the failure sentence of that run
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

std::string Warning(int line, const std::string& finding) {
  return "tunetab: nums.txt:" + std::to_string(line) + ": " + finding + "\n";
}

ReadingCase Reads(std::string name, std::string nums_txt, std::string canonical,
                  std::string warnings, int exit_code = 0, std::string failure = "") {
  return {std::move(name), std::move(nums_txt), std::move(canonical), std::move(warnings),
          exit_code, std::move(failure)};
}

std::vector<ReadingCase> ReadingCases() {
  const std::string crlf = "180 MHz\r\n8.9985\r\n10\r\n100\r\n";
  return {
      Reads("LfLineEnds", "180 MHz\n8.9985\n10\n100\n", crlf, ""),
      Reads("CrLineEnds", "180 MHz\r8.9985\r10\r100\r", crlf, ""),
      Reads("CrLfLineEnds", crlf, crlf, ""),
      Reads("MixedLineEnds", "180 MHz\r\n8.9985\n10\r100\r\n", crlf, ""),
      Reads("LfCrIsTwoLineEnds", "180 MHz\n\r8.9985\n10\n",
       "180 MHz\r\n0\r\n8.9985\r\n10\r\n",
       Warning(2, "the line is empty; the intermediate frequency is 0")),
      Reads("ClockAloneOnLineOne", "180\n8.9985\n10\n100\n", crlf, ""),
      Reads("BlanksAndTabsAfterTheNumbers", "180 \t\n8.9985 \t \n10\t\nSTEP=100  \n", crlf, ""),
      Reads("TextAfterTheClockStillIgnored", "180.000000 MHz CLOCK\n8.9985\n10\n100\n", crlf, ""),
      Reads("UnitsGiveZeroAndAWarning", "180 MHz\n8.9985 MHz\n10 Hz\n100 Hz\n1000\n",
       "180 MHz\r\n0\r\n0\r\n0\r\n1000\r\n",
       Warning(2, "'8.9985 MHz' is not a number; the intermediate frequency is 0") +
           Warning(3, "'10 Hz' is not a number; it counts as 0") +
           Warning(4, "'100 Hz' is not a number; its word is 0")),
      Reads("LetterForADigit", "180 MHz\n8.9985\n10\n1O0\n", "180 MHz\r\n8.9985\r\n10\r\n0\r\n",
       Warning(4, "'1O0' is not a number; its word is 0")),
      Reads("EmptyLinesAndAnEmptyLastLine", "180 MHz\n8.9985\n\n\n100\n\n",
       "180 MHz\r\n8.9985\r\n0\r\n0\r\n100\r\n0\r\n",
       Warning(3, "the line is empty; it counts as 0") +
           Warning(4, "the line is empty; its word is 0") +
           Warning(6, "the line is empty; its word is 0")),
      Reads("ControlCharactersShownEscaped", "180 MHz\n8.9985\n10\n1\x02\t0\n",
       "180 MHz\r\n8.9985\r\n10\r\n0\r\n", Warning(4, "'1\\x02\\t0' is not a number; its word is 0")),
      Reads("TooLargeForTheDecimalReading", "180 MHz\n8.9985\n10\n2E38\n",
       "180 MHz\r\n8.9985\r\n10\r\n0\r\n", Warning(4, "'2E38' is not a number; its word is 0")),
      Reads("CtrlZAfterTheLastLineAddsNothing", "180 MHz\n8.9985\n10\n100\n\x1a\n\n", crlf, ""),
      Reads("CtrlZInAStepLineEndsItThere", "180 MHz\n8.9985\n10\n10\x1a" "0\n", "180 MHz\r\n8.9985\r\n10\r\n10\r\n",
       ""),
      Reads("CtrlZInLineOneLeavesNoLineTwo", "180 MHz\x1a\n8.9985\n", "180 MHz\r\n0\r\n",
       Warning(2, "the file ends before this line; the intermediate frequency is 0")),
      Reads("TwoLinesGiveNoWarningForTheUnwrittenStep", "180 MHz\n8.9985\n", "180 MHz\r\n8.9985\r\n",
       ""),
      Reads("ThirdBlankBeforeTheClockWarnsThenFails", "   180 MHz\n8.9985\n10\n", "",
       Warning(1, "'   180 MHz' is not a number; the clock is 0"), 200,
       "tunetab: the clock is 0 (nums.txt line 1)\n"),
  };
}

// The tool's output for nums_txt with these arguments, in a fresh directory.
struct Outcome {
  ChildResult result;
  std::optional<std::string> iftable;
  std::optional<std::string> decades;
  std::set<std::string> entries;
};

Outcome RunOn(const std::string& nums_txt, const std::vector<std::string>& arguments) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", nums_txt);
  std::vector<std::string> argv = {TUNETAB_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Outcome outcome{RunChild(argv, dir.path()), std::nullopt, std::nullopt, EntryNames(dir.path())};
  if (outcome.entries.contains("iftable.inc")) outcome.iftable = ReadBytes(dir / "iftable.inc");
  if (outcome.entries.contains("decades.inc")) outcome.decades = ReadBytes(dir / "decades.inc");
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), nums_txt);  // never rewritten
  return outcome;
}

class ListReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ListReading, TablesAreThoseOfTheCanonicalFileAndEachNoNumberWarns) {
  const ReadingCase& c = GetParam();
  const Outcome run = RunOn(c.nums_txt, {});
  EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.err, HostLineEnds(c.warnings + c.failure));
  if (c.exit_code != 0) {
    EXPECT_EQ(run.entries, std::set<std::string>{"nums.txt"});
    return;
  }
  EXPECT_EQ(run.result.out, "");
  const Outcome canonical = RunOn(c.canonical, {});
  ASSERT_EQ(canonical.result.exit_code, 0) << canonical.result.err;
  EXPECT_EQ(run.iftable, canonical.iftable);
  EXPECT_EQ(run.decades, canonical.decades);
}

// The same warnings in every mode; with --strict a warning ends the run
// with 106 before any table is opened or read, and without one --strict
// changes nothing.
TEST_P(ListReading, StrictMakesAWarningFatalInEveryMode) {
  const ReadingCase& c = GetParam();
  static const std::regex report(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");
  const std::vector<std::vector<std::string>> modes = {{}, {"-c"}, {"-r"}, {"-cr"}};
  for (const auto& mode : modes) {
    for (const char* strict : {"-s", "--strict"}) {
      std::vector<std::string> arguments = mode;
      arguments.emplace_back(strict);
      SCOPED_TRACE(::testing::PrintToString(arguments));
      const Outcome lax = RunOn(c.nums_txt, mode);
      const Outcome strict_run = RunOn(c.nums_txt, arguments);
      EXPECT_EQ(lax.result.err.substr(0, HostLineEnds(c.warnings).size()), HostLineEnds(c.warnings));
      if (c.warnings.empty()) {
        EXPECT_EQ(strict_run.result.exit_code, lax.result.exit_code);
        EXPECT_EQ(strict_run.result.out, lax.result.out);
        EXPECT_EQ(strict_run.result.err, lax.result.err);
        EXPECT_EQ(strict_run.entries, lax.entries);
        continue;
      }
      const int lines = static_cast<int>(std::count(c.warnings.begin(), c.warnings.end(), '\n'));
      EXPECT_EQ(strict_run.result.exit_code, 106);
      EXPECT_EQ(strict_run.result.out, "Runtime error 106 at 0000:0060.\r\n");
      EXPECT_EQ(strict_run.result.err,
                HostLineEnds(c.warnings + "tunetab: nums.txt gives no number on " +
                             std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                             ", and --strict makes that fatal\n"));
      EXPECT_EQ(strict_run.entries, std::set<std::string>{"nums.txt"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ListReading, ::testing::ValuesIn(ReadingCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// A checkout that converted the tables' line ends to LF: the check says
// so, and still fails.
TEST(CheckOfLfTables, SaysTheLineEndsAreLf) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", ExampleListFile());
  ASSERT_EQ(RunChild({TUNETAB_BINARY}, dir.path()).exit_code, 0);
  for (const char* name : {"iftable.inc", "decades.inc"}) {
    std::string bytes = ReadBytes(dir / name);
    std::erase(bytes, '\r');
    WriteBytes(dir / name, bytes);
  }
  const ChildResult result = RunChild({TUNETAB_BINARY, "--check"}, dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, HostLineEnds("iftable.inc: line ends are LF, not CR LF\n"
                                     "decades.inc: line ends are LF, not CR LF\n"));
  EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------------
// Without a terminal each answer read is followed by CR LF on stdout.

constexpr char kClockPrompt[] = "Give CLOCK frequency in MHz: ";
constexpr char kIfPrompt[] = "Give intermediate frequency in MHz: ";

struct AnswerCase {
  std::string name;
  std::string input;
  int exit_code = 0;
  std::string out;  // before the fatal error report, if any
  std::string err;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

std::vector<AnswerCase> AnswerCases() {
  const std::string both = std::string(kClockPrompt) + "\r\n" + kIfPrompt + "\r\n";
  return {
      {"LfAnswers", "180\n8.9985\n", 0, both, ""},
      {"CrLfAnswers", "180\r\n8.9985\r\n", 0, both, ""},
      {"LastAnswerWithoutLineEnd", "180\n8.9985", 0, both, ""},
      {"RestOfTheLineIsSkipped", "180 MHz\n8.9985 MHz\n", 0, both, ""},
      {"EmptyLinesEachGetTheirLineEnd", "\n180\n\n\n8.9985\n", 0,
       std::string(kClockPrompt) + "\r\n\r\n" + kIfPrompt + "\r\n\r\n\r\n", ""},
      {"NoNumberEndsTheRunOnItsOwnLine", "abc\n", 106, std::string(kClockPrompt) + "\r\n",
       "tunetab: the answer 'abc' is not a number\n"},
  };
}

class StandardInputAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(StandardInputAnswers, EachIsFollowedByALineEnd) {
  const AnswerCase& c = GetParam();
  const ScratchDir dir;

  const ChildResult result = RunTunetab(dir.path(), c.input);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  if (c.exit_code == 0) {
    EXPECT_EQ(result.out, HostLineEnds(c.out));
    EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
  } else {
    static const std::regex report(R"(Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");
    ASSERT_EQ(result.out.substr(0, c.out.size()), c.out) << result.out;
    EXPECT_TRUE(std::regex_match(result.out.substr(c.out.size()), report)) << result.out;
  }
  EXPECT_EQ(result.err, HostLineEnds(c.err));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, StandardInputAnswers, ::testing::ValuesIn(AnswerCases()),
                         [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tunetab::testing
