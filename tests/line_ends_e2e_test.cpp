// SPDX-License-Identifier: MIT
// Line ends the tool meets without a terminal: the warning for a nums.txt
// with LF line ends, in every mode, and the line end after each answer
// read from standard input.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "expected_tables.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

const std::string kLfWarning =
    "tunetab: warning: nums.txt has LF line ends, so its lines were read as one; convert it "
    "with: unix2dos nums.txt\n";

struct LfCase {
  std::string name;
  std::string nums_txt;
  std::vector<std::string> arguments;
  int exit_code = 0;
  bool warns = false;
};

void PrintTo(const LfCase& c, std::ostream* os) { *os << c.name; }

std::vector<LfCase> LfCases() {
  const std::string lf_only = "180 MHz\n8.9985\n10\n100\n";
  const std::string crlf = ExampleListFile();
  std::vector<LfCase> cases;
  // Modes: the plain run, the check (tables absent: exit 1), the report.
  const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
      {"Run", {}}, {"Check", {"-c"}}, {"Report", {"-r"}}, {"CheckAndReport", {"-cr"}}};
  for (const auto& [mode, arguments] : modes) {
    const int missing = arguments.empty() || arguments[0] == "-r" ? 0 : 1;
    const std::vector<LfCase> per_mode = {
        {"LfOnly", lf_only, arguments, missing, true},
        {"CrLf", crlf, arguments, missing, false},
        {"CrOnly", "180 MHz\r8.9985\r10\r100\r", arguments, missing, false},
        {"OneLoneLfInAListLine", "180 MHz\r\n8.9985\r\n10\r\n100\n200\r\n", arguments, missing,
         true},
        {"LfAfterCtrlZIsNeverRead", crlf + "\x1a\n\n", arguments, missing, false},
        {"LfInTheDroppedPartOfALongLine",
         "180 MHz\r\n8.9985\r\n10\r\n" + std::string(300, 'x') + "\n\r\n", arguments, missing,
         true},
        {"WarnsBeforeAFatalError", "   180 MHz\n8.9985\n10\n", arguments, 200, true},
    };
    for (LfCase c : per_mode) {
      c.name = mode + c.name;
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

class LfWarning : public ::testing::TestWithParam<LfCase> {};

TEST_P(LfWarning, OneLineOnStandardErrorAndNothingElseChanges) {
  const LfCase& c = GetParam();
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", c.nums_txt);
  std::vector<std::string> argv = {TUNETAB_BINARY};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());

  const ChildResult result = RunChild(argv, dir.path());

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  EXPECT_EQ(result.err, c.warns ? kLfWarning : "");
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), c.nums_txt);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, LfWarning, ::testing::ValuesIn(LfCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// The tables of an LF-only file are those of the same run without the
// warning: the file is read as it always was.
TEST(LfWarningRun, TablesAreThoseOfTheUnchangedReading) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", "180 MHz\n8.9985\n10\n100\n");
  const ChildResult result = RunChild({TUNETAB_BINARY}, dir.path());
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(ReadBytes(dir / "iftable.inc"), IfTable(kZeroBlock));
  EXPECT_EQ(ReadBytes(dir / "decades.inc"), DecadesTable({}));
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
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

std::vector<AnswerCase> AnswerCases() {
  const std::string both = std::string(kClockPrompt) + "\r\n" + kIfPrompt + "\r\n";
  return {
      {"LfAnswers", "180\n8.9985\n", 0, both},
      {"CrLfAnswers", "180\r\n8.9985\r\n", 0, both},
      {"LastAnswerWithoutLineEnd", "180\n8.9985", 0, both},
      {"RestOfTheLineIsSkipped", "180 MHz\n8.9985 MHz\n", 0, both},
      {"EmptyLinesEachGetTheirLineEnd", "\n180\n\n\n8.9985\n", 0,
       std::string(kClockPrompt) + "\r\n\r\n" + kIfPrompt + "\r\n\r\n\r\n"},
      {"NoNumberEndsTheRunOnItsOwnLine", "abc\n", 106, std::string(kClockPrompt) + "\r\n"},
  };
}

class StandardInputAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(StandardInputAnswers, EachIsFollowedByALineEnd) {
  const AnswerCase& c = GetParam();
  const ScratchDir dir;

  const ChildResult result = RunTunetab(dir.path(), c.input);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  if (c.exit_code == 0) {
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
  } else {
    static const std::regex report(R"(Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");
    ASSERT_EQ(result.out.substr(0, c.out.size()), c.out) << result.out;
    EXPECT_TRUE(std::regex_match(result.out.substr(c.out.size()), report)) << result.out;
  }
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, StandardInputAnswers, ::testing::ValuesIn(AnswerCases()),
                         [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tunetab::testing
