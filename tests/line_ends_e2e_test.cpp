// SPDX-License-Identifier: MIT
// nums.txt as written by hand without a terminal: line ends, blanks after
// the numbers, the warnings and --strict, in every mode; and the line end
// after each answer read from standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

namespace fs = std::filesystem;

// A nums.txt as it may be written by hand, against the same content as
// the tool itself writes it (CR LF, nothing after the numbers, 0 for a
// line that gives no number): the tables must be the same bytes, and each
// line that gives no number one warning.
struct ReadingCase {
  // Becomes the end of the test's name, so it must be unique among the cases and hold only
  // letters, digits or underscores.
  std::string name;
  std::string nums_txt;
  // Left empty in a case whose run fails: there are no tables to compare, and the test returns
  // before using it.
  std::string canonical;  // CR LF lines that give the same values
  // Written with LF and passed through HostLineEnds when compared. Each warning must end in
  // exactly one LF, because the strict test counts them.
  std::string warnings;   // standard error, before any failure sentence
  int exit_code = 0;      // of the plain run
  std::string failure;    // the failure sentence of that run
};

// GoogleTest finds this by the argument's type and prints the name for a failed case, instead of
// the raw bytes of the struct.
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

// Warning(4, "'1O0' is not a number; its word is 0") gives "tunetab: nums.txt:4: '1O0' is not a
// number; its word is 0" and LF. Lines count from 1.
std::string Warning(int line, const std::string& finding) {
  return "tunetab: nums.txt:" + std::to_string(line) + ": " + finding + "\n";
}

// The defaults let a case that succeeds leave out its exit code and failure sentence. The values
// are passed on by position, so their order has to follow the fields of ReadingCase.
ReadingCase Reads(std::string name, std::string nums_txt, std::string canonical,
                  std::string warnings, int exit_code = 0, std::string failure = "") {
  return {std::move(name), std::move(nums_txt), std::move(canonical), std::move(warnings),
          exit_code, std::move(failure)};
}

// The warning's wording depends on the line: 2 is the intermediate frequency, 3 "counts as 0", and
// from 4 on "its word is 0". A CR joins only with an LF right after it, so LF CR ends two lines,
// the second one empty. In LineLongerThan255Warned, 252 zeros and "100E-1" make 258 characters;
// the first 255 end in "100", so the value is 100, where the whole line would give 10. Ctrl-Z ends
// the file where it stands, even within a line.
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
       Warning(2,
                   "'8.9985 MHz' is not a number; the intermediate frequency is 0; write the "
                   "number alone, in MHz") +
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
      Reads("ByteOrderMarkFirstIsSkipped", "\xEF\xBB\xBF" "180 MHz\r\n8.9985\r\n10\r\n100\r\n", crlf,
            ""),
      Reads("ByteOrderMarkLaterShownEscaped", "180 MHz\n8.9985\n10\n\xEF\xBB\xBF" "100\n",
            "180 MHz\r\n8.9985\r\n10\r\n0\r\n",
            Warning(4, "'\\xEF\\xBB\\xBF100' is not a number; its word is 0")),
      Reads("TerminalControlsShownEscapedUtf8AsItIs",
            "180 MHz\n8.9985\n10\n\x1b[2J\xc2\x9b\x9b" "1\n1 \xc2\xb5s\n",
            "180 MHz\r\n8.9985\r\n10\r\n0\r\n0\r\n",
            Warning(4, "'\\x1B[2J\\xC2\\x9B\\x9B1' is not a number; its word is 0") +
                Warning(5, "'1 \xc2\xb5s' is not a number; its word is 0")),
      Reads("LineLongerThan255Warned", "180 MHz\n8.9985\n10\n" + std::string(252, '0') + "100E-1\n",
            crlf, Warning(4, "the line is longer than 255 characters; only its first 255 are read")),
      Reads("LongLineThatGivesNoNumberWarnsTwice",
            "180 MHz\n8.9985\n10\n100\n" + std::string(300, 'x') + "\n",
            crlf + "0\r\n",
            Warning(5, "the line is longer than 255 characters; only its first 255 are read") +
                Warning(5, "'" + std::string(255, 'x') + "' is not a number; its word is 0")),
      Reads("ThirdBlankBeforeTheClockWarnsThenFails", "   180 MHz\n8.9985\n10\n", "",
       Warning(1, "'   180 MHz' is not a number; the clock is 0"), 200,
       "tunetab: the clock is 0 (nums.txt line 1)\n"),
  };
}

// The tool's output for nums_txt with these arguments, in a fresh directory.
struct Outcome {
  ChildResult result;
  // Empty when the run left no such table. Two empty values compare equal, so a test that compares
  // tables must first know that the runs succeeded.
  std::optional<std::string> iftable;
  std::optional<std::string> decades;
  // The names found in the directory after the run, nums.txt included. A run that wrote nothing
  // leaves exactly that one name.
  std::set<std::string> entries;
};

// Each call has a directory of its own, so no table of an earlier run can be taken for one of this
// run. The outcome holds the contents of the tables, not paths, and can be used after the
// directory object is gone.
Outcome RunOn(const std::string& nums_txt, const std::vector<std::string>& arguments) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", nums_txt);
  std::vector<std::string> argv = {TUNETAB_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The values in braces are evaluated from left to right, so the program has ended before
  // EntryNames lists the directory. Moving entries before result in the struct would list it too
  // early.
  Outcome outcome{RunChild(argv, dir.path()), std::nullopt, std::nullopt, EntryNames(dir.path())};
  // A table is read only if it is there: a failed run leaves none, and that is an expected outcome
  // here, not an error.
  if (outcome.entries.contains("iftable.inc")) outcome.iftable = ReadBytes(dir / "iftable.inc");
  if (outcome.entries.contains("decades.inc")) outcome.decades = ReadBytes(dir / "decades.inc");
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), nums_txt);  // never rewritten
  return outcome;
}

// Both tests below take their cases from this one fixture, so a new row in ReadingCases is tried
// with and without --strict.
class ListReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ListReading, TablesAreThoseOfTheCanonicalFileAndEachNoNumberWarns) {
  const ReadingCase& c = GetParam();
  const Outcome run = RunOn(c.nums_txt, {});
  EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.out << run.result.err;
  // Compared as a whole: a warning too many, one missing or a changed order fails, as does a
  // failure sentence that does not come last.
  EXPECT_EQ(run.result.err, HostLineEnds(c.warnings + c.failure));
  if (c.exit_code != 0) {
    // A failing run must not leave a table behind, not even an empty or partial one.
    EXPECT_EQ(run.entries, std::set<std::string>{"nums.txt"});
    return;
  }
  EXPECT_EQ(run.result.out, "");
  const Outcome canonical = RunOn(c.canonical, {});
  // Has to stop the test here: if both runs left no tables, the comparisons below would find two
  // empty values equal and pass.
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
    // The short and the long spelling have to behave alike. With four modes, two spellings and two
    // runs each, one case starts the program 16 times.
    for (const char* strict : {"-s", "--strict"}) {
      std::vector<std::string> arguments = mode;
      arguments.emplace_back(strict);
      SCOPED_TRACE(::testing::PrintToString(arguments));
      const Outcome lax = RunOn(c.nums_txt, mode);
      const Outcome strict_run = RunOn(c.nums_txt, arguments);
      // Only the beginning is compared, since a mode may have more to say after the warnings, such
      // as the failure sentence of a clock of 0.
      EXPECT_EQ(lax.result.err.substr(0, HostLineEnds(c.warnings).size()), HostLineEnds(c.warnings));
      // With nothing to warn about, the strict run has to equal the plain one in full, whatever
      // that mode's exit code is: the option may not add a message or a file.
      if (c.warnings.empty()) {
        EXPECT_EQ(strict_run.result.exit_code, lax.result.exit_code);
        EXPECT_EQ(strict_run.result.out, lax.result.out);
        EXPECT_EQ(strict_run.result.err, lax.result.err);
        EXPECT_EQ(strict_run.entries, lax.entries);
        continue;
      }
      // Counts in the expected warnings, not in the program's output, so the sentence built below
      // does not depend on the run it checks.
      const auto count = [&c](const std::string& text) {
        int found = 0;
        for (auto at = c.warnings.find(text); at != std::string::npos;
             at = c.warnings.find(text, at + 1)) {
          ++found;
        }
        return found;
      };
      const int long_lines = count("the line is longer than 255");
      // Each warning has one LF, and those that are not about length are about a missing number.
      // LongLineThatGivesNoNumberWarnsTwice has two LFs and one long line, which leaves 1: "gives
      // no number on 1 line and has 1 line longer than 255 characters".
      const int no_number = count("\n") - long_lines;
      const auto lines = [](int n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); };
      std::string sentence = "tunetab: nums.txt";
      if (no_number > 0) sentence += " gives no number on " + lines(no_number);
      if (no_number > 0 && long_lines > 0) sentence += " and";
      if (long_lines > 0) sentence += " has " + lines(long_lines) + " longer than 255 characters";
      // This holds for the clock of 0 as well: its plain run ends with 200, but under --strict the
      // warning ends the run first, with 106 and without the failure sentence.
      EXPECT_EQ(strict_run.result.exit_code, 106);
      EXPECT_EQ(strict_run.result.out, "Runtime error 106 at 0000:0060.\r\n");
      EXPECT_EQ(strict_run.result.err,
                HostLineEnds(c.warnings + sentence + ", and --strict makes that fatal\n"));
      EXPECT_EQ(strict_run.entries, std::set<std::string>{"nums.txt"});
    }
  }
}

// The generator takes the test's name from the case, so a failure names the kind of file and not a
// bare index.
INSTANTIATE_TEST_SUITE_P(EndToEnd, ListReading, ::testing::ValuesIn(ReadingCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// A clock in Hz where MHz is meant: a warning that names the unit, the
// run goes on with the words of that clock (all 0); --strict makes it
// fatal in every mode, also with a line that gives no number.
TEST(ClockPlausibility, AClockBeyondAnyDdsChipWarnsAndStrictMakesItFatal) {
  const std::string clock_warning = Warning(
      1, "the clock '125000000' MHz is above 20000 MHz, more than any DDS chip runs at; line 1 "
         "is in MHz, not Hz");
  // 125 MHz written in Hz, while the intermediate frequency is in MHz as it should be. The other
  // lines are plain numbers, so the clock is the one thing to warn about.
  const std::string in_hz = "125000000\r\n0.455\r\n10\r\n100\r\n";
  const Outcome lax = RunOn(in_hz, {});
  EXPECT_EQ(lax.result.exit_code, 0);
  EXPECT_EQ(lax.result.err, HostLineEnds(clock_warning));
  // Stops the test if the table is missing, because the next check looks inside the optional.
  ASSERT_TRUE(lax.decades);
  // The row for the step of 100: its byte is 000h although the line gave a good number, which is
  // the visible effect of the wrong clock.
  EXPECT_NE(lax.decades->find("            retlw    000h     ;      100.000000\r\n"),
            std::string::npos)
      << *lax.decades;
  // The first element names its type so that the list's type can be deduced; the others can then
  // be bare braces. The modes also cover -s joined to another letter and the C format.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--strict"}, {"-cs"}, {"-rs"}, {"-s", "-f", "c"}}) {
    SCOPED_TRACE(::testing::PrintToString(mode));
    const Outcome strict = RunOn(in_hz, mode);
    EXPECT_EQ(strict.result.exit_code, 106);
    EXPECT_EQ(strict.result.err, HostLineEnds(clock_warning +
                                              "tunetab: nums.txt gives a clock above 20000 MHz, "
                                              "and --strict makes that fatal\n"));
    // No table is left in either format, so the strict run stops before it writes words that are
    // all 0.
    EXPECT_EQ(strict.entries, std::set<std::string>{"nums.txt"});
  }
  // Two kinds of findings in one file: the warnings come in the order of the lines, but the
  // closing sentence names the missing number first and the clock second, under a single "gives".
  const Outcome both = RunOn("125000000\r\n4.9152 MHz\r\n10\r\n100\r\n", {"-s"});
  EXPECT_EQ(both.result.exit_code, 106);
  EXPECT_EQ(both.result.err,
            HostLineEnds(clock_warning +
                         Warning(2,
                                 "'4.9152 MHz' is not a number; the intermediate frequency is 0; "
                                 "write the number alone, in MHz") +
                         "tunetab: nums.txt gives no number on 1 line and a clock above 20000 "
                         "MHz, and --strict makes that fatal\n"));
  // The most plausible clock and below: no warning.
  for (const char* clock : {"20000", "180", "0.001"}) {
    // Run with --strict, so a warning would show as exit code 106 too. 20000 itself passes: the
    // limit counts as plausible, and only a clock above it is refused. The file has no step line,
    // which is no finding either.
    const Outcome plain = RunOn(std::string(clock) + "\r\n0\r\n10\r\n", {"--strict"});
    EXPECT_EQ(plain.result.exit_code, 0) << clock << plain.result.err;
    EXPECT_EQ(plain.result.err, "") << clock;
  }
}

// A checkout that converted the tables' line ends, in each format and
// either way: the check says which line ends it found and which the tool
// writes, points to .gitattributes, and still fails.
struct ConvertedCase {
  std::string name;
  std::vector<std::string> format;  // the arguments that choose it
  // The tables whose line ends the test changes, in the order the verdict names them. A table left
  // out here stays as written and must not appear in the verdict.
  std::vector<std::string> tables;
  bool first_line_only = false;  // the first line end converted, else all
  // All that --check prints on standard output, one line for each converted table, written with
  // LF.
  std::string verdict;
};

void PrintTo(const ConvertedCase& c, std::ostream* os) { *os << c.name; }

// CR LF made LF, or LF made CR LF: all line ends, or the first.
std::string Converted(const std::string& written, bool first_line_only) {
  // The direction follows from the content: a CR anywhere means the tool wrote CR LF, so CRs are
  // dropped; otherwise CRs are added. One function thus serves both formats.
  const bool to_lf = written.find('\r') != std::string::npos;
  std::string converted;
  bool done = false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!done && to_lf && written[i] == '\r') {
      // Stays false when the whole file is to be converted, so the next line end is handled too.
      // With first_line_only, "a\r\nb\r\n" becomes "a\nb\r\n", and "a\nb\n" becomes "a\r\nb\n".
      done = first_line_only;
      // Drops just the CR; the LF after it is copied on the next turn.
      continue;
    }
    if (!done && !to_lf && written[i] == '\n') {
      done = first_line_only;
      converted += '\r';
    }
    converted += written[i];
  }
  return converted;
}

class CheckOfConvertedTables : public ::testing::TestWithParam<ConvertedCase> {};

// The tool writes its own tables first and only their line ends are changed, so the verdict can
// come from nothing but the line ends.
TEST_P(CheckOfConvertedTables, SaysWhichLineEndsWereFoundAndWhichAreWritten) {
  const ConvertedCase& c = GetParam();
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", ExampleListFile());
  std::vector<std::string> run = {TUNETAB_BINARY};
  run.insert(run.end(), c.format.begin(), c.format.end());
  // The tables have to exist before they can be read back and converted, so a failure here ends
  // the test.
  ASSERT_EQ(RunChild(run, dir.path()).exit_code, 0);
  for (const std::string& name : c.tables) {
    WriteBytes(dir / name, Converted(ReadBytes(dir / name), c.first_line_only));
  }
  // Added to the same arguments, so the check looks for the tables of the format that was just
  // written. Without -f c it would look for the other pair.
  run.emplace_back("--check");
  const ChildResult result = RunChild(run, dir.path());
  // Different line ends still count as a difference: the explanation helps the reader but does not
  // let the check pass.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, HostLineEnds(c.verdict));
  // The advice comes once, also when two tables were converted, and on standard error, apart from
  // the verdicts.
  EXPECT_EQ(result.err,
            HostLineEnds("tunetab: a checkout converts the tables' line ends: mark them -text in "
                         ".gitattributes, then run 'git add --renormalize .' and commit\n"));
}

INSTANTIATE_TEST_SUITE_P(
    BothFormats, CheckOfConvertedTables,
    ::testing::Values(
        ConvertedCase{"PicTablesMadeLf",
                      {},
                      {"iftable.inc", "decades.inc"},
                      false,
                      "iftable.inc: line ends are LF, not CR LF\n"
                      "decades.inc: line ends are LF, not CR LF\n"},
        ConvertedCase{"PicTableWithOneLfLine",
                      {},
                      {"decades.inc"},
                      true,
                      "decades.inc: line ends are CR LF and LF, not CR LF\n"},
        ConvertedCase{"CHeadersMadeCrLf",
                      {"-f", "c"},
                      {"iftable.h", "decades.h"},
                      false,
                      "iftable.h: line ends are CR LF, not LF\n"
                      "decades.h: line ends are CR LF, not LF\n"},
        ConvertedCase{"CHeaderWithOneCrLfLine",
                      {"--format=c"},
                      {"iftable.h"},
                      true,
                      "iftable.h: line ends are CR LF and LF, not LF\n"}),
    [](const auto& case_info) { return case_info.param.name; });

// ---------------------------------------------------------------------------
// Without a terminal each answer read is followed by CR LF on stdout.

constexpr char kClockPrompt[] = "Give CLOCK frequency in MHz: ";
// Both prompts are compared byte for byte, including the blank at the end, after which the line
// end for the answer follows.
constexpr char kIfPrompt[] = "Give intermediate frequency in MHz: ";

struct AnswerCase {
  std::string name;
  std::string input;
  int exit_code = 0;
  // Holds CR LF after each answer that was read, in the failing cases too. The fatal report is
  // matched by a pattern, so it is not repeated in the rows.
  std::string out;  // before the fatal error report, if any
  std::string err;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// An empty line is not an answer: the prompt is not repeated, but the line gets its CR LF, so
// "\n180\n" gives two. 61 zeros and "0180E-1" make 68 characters, over the 64 an answer may have.
// In the last row, 120 blanks and "8.9985" fill the 126 characters of a line, and the "00" after
// them is cut off. The run is refused although the part that was kept is a number.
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
      {"AnAnswerOfMoreThan64CharactersDoesNotFit", std::string(61, '0') + "0180E-1\n8.9985\n", 106,
       std::string(kClockPrompt) + "\r\n",
       "tunetab: the answer '" + std::string(61, '0') + "0180E-1' is longer than 64 characters\n"},
      {"AnAnswerCutWithItsLineDoesNotFit",
       "180\n" + std::string(120, ' ') + "8.998500\n", 106,
       std::string(kClockPrompt) + "\r\n" + kIfPrompt + "\r\n",
       "tunetab: the answer '8.9985' runs on past the 126 characters of a line\n"},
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
    // The accepted inputs all give the same two values, so one expected file serves them, and "180
    // MHz" leaves no trace of its unit in it.
    EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
  } else {
    EXPECT_FALSE(fs::exists(dir / "nums.txt"));
    static const std::regex report(R"(Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");
    // Has to be an ASSERT: it proves that the output is at least as long as c.out. With a shorter
    // one, the substr below would throw instead of reporting a failed check.
    ASSERT_EQ(result.out.substr(0, c.out.size()), c.out) << result.out;
    // Matches the whole rest, so nothing may stand between the last line end and the report or
    // after it. The pattern takes any three digits; the code itself is checked through the exit
    // code above.
    EXPECT_TRUE(std::regex_match(result.out.substr(c.out.size()), report)) << result.out;
  }
  EXPECT_EQ(result.err, HostLineEnds(c.err));
}

// Names each test after its row, so the names in AnswerCases follow the same rule as those in
// ReadingCases: unique, and without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(EndToEnd, StandardInputAnswers, ::testing::ValuesIn(AnswerCases()),
                         [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tunetab::testing
