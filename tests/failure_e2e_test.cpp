// SPDX-License-Identifier: MIT
// Every failure of a run, end to end: the sentence on standard error that
// says what failed, and the report line on standard output with its fixed
// location. Host refusals that a test directory cannot produce are
// injected with the fault shim. The reports shown in the README and the
// manual page are those the tool prints.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expected_tables.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

// The tool's first open is that of /dev/tty; the second looks up nums.txt.

struct Fault {
  const char* kind = nullptr;  // none
  int error = 0;
  long nth = 1;  // which call of the kind fails
};

struct FailureCase {
  std::string name;
  std::string nums_txt;  // empty: none
  std::function<void(const fs::path&)> prepare;
  Fault fault;
  std::string input;
  std::string report;    // the whole report line, without CR LF
  std::string sentence;  // standard error, without "tunetab: " and the LF
  std::string out_before = "";  // standard output before the report
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string Lines(const std::string& first_lines, int from, int to) {
  std::string text = first_lines;
  for (int n = from; n <= to; ++n) text += std::to_string(n) + "\r\n";
  return text;
}

const std::string kHead = "180 MHz\r\n8.9985\r\n10\r\n";
const std::string kClockPrompt = "Give CLOCK frequency in MHz: ";

std::vector<FailureCase> FailureCases() {
  const auto none = [](const fs::path&) {};
  return {
      {"ClockZero", "0 MHz\r\n8.9985\r\n10\r\n", none, {}, "",
       "Runtime error 200 at 0005:0010.", "the clock is 0 (nums.txt line 1)"},
      {"StepAtHalfTheClock", kHead + "95000000\r\n", none, {}, "",
       "Runtime error 207 at 0005:0022.",
       "decades.inc: the step 95000000 Hz (nums.txt line 4) is at or above half the clock "
       "(90000000 Hz)"},
      {"IfAboveHalfTheClock", "10 MHz\r\n8.9985\r\n10\r\n", none, {}, "",
       "Runtime error 207 at 0005:0012.",
       "iftable.inc: the intermediate frequency 8998500 Hz (nums.txt line 2) is at or above "
       "half the clock (5000000 Hz)"},
      {"NegativeStep", kHead + "-10.5\r\n", none, {}, "", "Runtime error 201 at 0005:0023.",
       "decades.inc: the step -10.5 Hz (nums.txt line 4) is negative"},
      {"NegativeClock", "-180 MHz\r\n8.9985\r\n", none, {}, "", "Runtime error 201 at 0005:0013.",
       "iftable.inc: the clock -180000000 Hz is negative (nums.txt line 1)"},
      {"StepTooLargeForAWord", kHead + "1E37\r\n", none, {}, "",
       "Runtime error 205 at 0005:0021.",
       "decades.inc: the step 10000000000000000000000000000000000000 Hz (nums.txt line 4) is too "
       "large: its word overflows (clock 180000000 Hz)"},
      {"ClockOfTwoTo127Hz", "1E33 MHz\r\n8.9985\r\n", none, {}, "",
       "Runtime error 205 at 0006:0030.",
       "the clock is at least 2^127 Hz, about 1.7E38 Hz (nums.txt line 1)"},
      {"IfOfTwoTo127Hz", "180 MHz\r\n1E33\r\n", none, {}, "", "Runtime error 205 at 0006:0031.",
       "the intermediate frequency is at least 2^127 Hz, about 1.7E38 Hz (nums.txt line 2)"},
      {"TwentyFifthStep", Lines("180 MHz\r\n8.9985\r\n", 1, 25), none, {}, "",
       "Runtime error 201 at 0006:0025.", "nums.txt line 27 is step 25; the limit is 24 steps"},
      {"AnswerIsNoNumber", "", none, {}, "180MHz\n", "Runtime error 106 at 0000:0031.",
       "the answer '180MHz' is not a number", kClockPrompt + "\r\n"},
      {"SecondAnswerIsNoNumber", "", none, {}, "180\n8,9985\n", "Runtime error 106 at 0000:0041.",
       "the answer '8,9985' is not a number",
       kClockPrompt + "\r\nGive intermediate frequency in MHz: \r\n"},
      {"InputEndsBeforeAnAnswer", "", none, {}, "\n", "Runtime error 106 at 0000:0031.",
       "the input ended before an answer", kClockPrompt + "\r\n"},
      {"ListFileIsADirectory", "", [](const fs::path& dir) { fs::create_directory(dir / "nums.txt"); },
       {}, "", "Runtime error 005 at 0006:0020.", "cannot open 'nums.txt': Is a directory"},
      {"ReadOnlyTable", kHead,
       [](const fs::path& dir) {
         WriteBytes(dir / "iftable.inc", "old");
         fs::permissions(dir / "iftable.inc", fs::perms(0444));
       },
       {}, "", "Runtime error 005 at 0007:0010.",
       "cannot create 'iftable.inc': the file is read-only"},
      // The first block of decades.inc meets a full disk (a device is never written).
      {"FullDisk", kHead, none, {"write", ENOSPC, 7}, "", "Runtime error 101 at 0007:0021.",
       "cannot write 'decades.inc': No space left on device"},
      {"PresenceTestRefused", kHead, none, {"lstat", EACCES}, "",
       "Runtime error 005 at 0000:0020.", "cannot look up 'nums.txt': Permission denied"},
      // The third open: after the terminal and the directory for its lock.
      {"TooManyOpenFiles", kHead, none, {"open", EMFILE, 3}, "", "Runtime error 004 at 0006:0020.",
       "cannot open 'nums.txt': Too many open files"},
      {"DeviceNotReady", kHead, none, {"open", ENXIO, 3}, "", "Runtime error 152 at 0006:0020.",
       "cannot open 'nums.txt': No such device or address"},
      {"ReadOnlyFileSystem", kHead, none, {"mkostemp", EROFS}, "",
       "Runtime error 150 at 0007:0010.", "cannot create 'iftable.inc': Read-only file system"},
      {"WriteToDiskFails", kHead, none, {"fsync", EIO}, "", "Runtime error 162 at 0007:0012.",
       "cannot write 'iftable.inc': Input/output error"},
      {"NewTableCannotBeMovedIntoPlace", kHead, none, {"rename", EACCES}, "",
       "Runtime error 005 at 0007:0012.",
       "cannot move the new file to 'iftable.inc': Permission denied"},
      {"StandardInputFails", "", none, {"read", EIO}, "180\n", "Runtime error 162 at 0000:0031.",
       "cannot read standard input: Input/output error", kClockPrompt},
      {"PromptCannotBeWritten", "", none, {"write", EIO}, "180\n",
       "Runtime error 162 at 0000:0030.", "cannot write to standard output: Input/output error"},
      {"DefaultListFileNotCreated", "", none, {"mkostemp", EACCES}, "180\n8.9985\n",
       "Runtime error 005 at 0006:0010.", "cannot create 'nums.txt': Permission denied",
       kClockPrompt + "\r\nGive intermediate frequency in MHz: \r\n"},
  };
}

class FailureSentence : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureSentence, OneLineOnStandardErrorThenTheReport) {
  const FailureCase& c = GetParam();
  const ScratchDir dir;
  const ScratchDir marks;
  if (!c.nums_txt.empty()) WriteBytes(dir / "nums.txt", c.nums_txt);
  c.prepare(dir.path());
  ToolStart start{.input = c.input};
  if (c.fault.kind != nullptr) {
    start.env = FaultEnvironment(c.fault.kind, c.fault.nth, c.fault.error, marks / "fired");
  }

  const ToolEnd end = RunTool(dir.path(), start);

  if (c.fault.kind != nullptr) {
    ASSERT_TRUE(fs::exists(marks / "fired")) << "the fault never fired";
  }
  const int code = std::stoi(c.report.substr(14, 3));
  EXPECT_EQ(end.exit_code, code);
  EXPECT_EQ(end.out, c.out_before + c.report + "\r\n");
  EXPECT_EQ(end.err, "tunetab: " + c.sentence + "\n");
}

INSTANTIATE_TEST_SUITE_P(Tool, FailureSentence, ::testing::ValuesIn(FailureCases()),
                         [](const auto& case_info) { return case_info.param.name; });

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A report shown in the documents is one that a run above prints.
TEST(DocumentedReports, AreThoseOfARealRun) {
  std::set<std::string> printed;
  for (const FailureCase& c : FailureCases()) printed.insert(c.report);
  static const std::regex report(R"(Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.)");
  int shown = 0;
  for (const char* document : {"README.md", "man/tunetab.1"}) {
    const std::string text = Contents(fs::path(TUNETAB_SOURCE_DIR) / document);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), report);
         it != std::sregex_iterator(); ++it) {
      ++shown;
      EXPECT_TRUE(printed.contains(it->str())) << document << ": " << it->str();
    }
  }
  EXPECT_GT(shown, 0);
}

}  // namespace
}  // namespace tunetab::testing
