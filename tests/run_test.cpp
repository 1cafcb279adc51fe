// SPDX-License-Identifier: MIT
// Run() in process with a scripted console: the dialogue, the 106 report
// and the break key.
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected_tables.h"
#include "failure.h"
#include "scratch_dir.h"

namespace tunetab {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// Recorded in place of a screen clear, so that one list of strings also checks where the clears
// fall among the writes.
constexpr char kClear[] = "<clear>";
constexpr char kClockPrompt[] = "Give CLOCK frequency in MHz: ";
constexpr char kIfPrompt[] = "Give intermediate frequency in MHz: ";

// Records what the run shows, in order; feeds the scripted lines.
class ScriptedConsole : public Console {
 public:
  std::vector<std::string> lines;  // typed answers, without line ends
  // Counted from 0, so 1 breaks the second read; -1 never equals the count and leaves every read
  // unbroken.
  int break_at_read = -1;          // the read during which the break key is pressed
  // Set by a broken read, or by a test before Run to have the key already pressed. Nothing here
  // resets it, so BreakPressed then keeps answering true.
  bool break_pressed = false;
  std::vector<std::string> shown;  // writes, kClear, "^C" and "report: ..."
  int reads = 0;

  LineRead ReadLine(LineText& line) override {
    // The break is tested before the script, so a broken read takes no line; the count goes up on
    // every call, whatever its result.
    if (reads++ == break_at_read) {
      break_pressed = true;
      shown.emplace_back("^C");
      return {LineStatus::kBreak, {}};
    }
    if (next_ == lines.size()) return {LineStatus::kEnded, {}};
    line = lines[next_++];
    // The line end is part of what is handed on, so an empty script entry arrives as CR LF and not
    // as an empty text.
    line += "\r\n";
    return {LineStatus::kLine, {}};
  }
  IoError ClearScreen() override {
    shown.emplace_back(kClear);
    return {};
  }
  IoError Write(std::string_view text) override {
    shown.emplace_back(text);
    return {};
  }
  IoError ShowBreak() override {
    shown.emplace_back("^C");
    return {};
  }
  bool BreakPressed() override { return break_pressed; }
  IoError WriteReport(std::string_view text) override {
    shown.push_back("report: " + std::string(text));
    return {};
  }

 private:
  std::size_t next_ = 0;
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The tests name the files without a directory, so this must come before Run. The working
    // directory belongs to the whole process, so these tests cannot run side by side in threads.
    fs::current_path(dir_.path());
  }
  // Leaves the directory before dir_ is destroyed and removes it; otherwise the process would stay
  // in a directory that is gone.
  void TearDown() override { fs::current_path(previous_); }

  testing::ScratchDir dir_;
  fs::path previous_;
  ScriptedConsole console_;
};

TEST_F(RunTest, DialogueClearsAsksTwiceAndClearsAgain) {
  console_.lines = {"180", "8.9985"};

  EXPECT_EQ(tunetab::Run(console_), 0);

  EXPECT_EQ(console_.shown, (std::vector<std::string>{kClear, kClockPrompt, kIfPrompt, kClear}));
  EXPECT_EQ(ReadBytes("nums.txt"), testing::ExampleListFile());
  EXPECT_EQ(ReadBytes("iftable.inc"), testing::kExampleIfTable);
}

TEST_F(RunTest, EmptyLineAtAPromptWaitsWithoutAskingAgain) {
  // One empty line comes before the clock and two before the intermediate frequency: five reads,
  // but still two prompts.
  console_.lines = {"", "180", "", "", "8.9985"};

  EXPECT_EQ(tunetab::Run(console_), 0);

  EXPECT_EQ(console_.shown, (std::vector<std::string>{kClear, kClockPrompt, kIfPrompt, kClear}));
  EXPECT_EQ(ReadBytes("nums.txt"), testing::ExampleListFile());
}

TEST_F(RunTest, WordThatIsNoNumberIsReported106AndWritesNothing) {
  console_.lines = {"abc", "8.9985"};

  EXPECT_EQ(tunetab::Run(console_), 106);

  // The clear, the clock prompt and the report: no second prompt and no second clear follow the
  // bad word.
  ASSERT_EQ(console_.shown.size(), 3u);
  EXPECT_EQ(console_.shown[1], kClockPrompt);
  EXPECT_TRUE(console_.shown[2].starts_with("report: Runtime error 106 at ")) << console_.shown[2];
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(RunTest, BreakWhileAnAnswerIsTypedEndsWith255BeforeNumsTxt) {
  console_.lines = {"180", "8.9985"};
  // Read 0 has already taken "180" when read 1 breaks, so one good answer alone must leave the
  // directory empty.
  console_.break_at_read = 1;

  EXPECT_EQ(tunetab::Run(console_), kBreakExitCode);

  EXPECT_EQ(console_.shown, (std::vector<std::string>{kClear, kClockPrompt, kIfPrompt, "^C"}));
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(RunTest, BreakDuringTheFilePhaseActsAfterBothTablesAreComplete) {
  // With nums.txt in place the run asks nothing, so the script stays empty and no prompt is
  // expected in shown.
  WriteBytes("nums.txt", testing::ExampleListFile());
  console_.break_pressed = true;

  EXPECT_EQ(tunetab::Run(console_), kBreakExitCode);

  EXPECT_EQ(console_.shown, (std::vector<std::string>{kClear, kClear, "^C"}));
  EXPECT_EQ(ReadBytes("iftable.inc"), testing::kExampleIfTable);
  EXPECT_EQ(ReadBytes("decades.inc"), testing::ExampleDecadesTable());
}

TEST_F(RunTest, BreakTakesThePlaceOfTheFatalErrorReport) {
  WriteBytes("nums.txt", "0 MHz\r\n8.9985\r\n10\r\n");  // clock 0: error 200
  console_.break_pressed = true;

  // An error and a break are pending together: the result is the break's code instead of 200, and
  // shown holds no report.
  EXPECT_EQ(tunetab::Run(console_), kBreakExitCode);

  EXPECT_EQ(console_.shown, (std::vector<std::string>{kClear, kClear, "^C"}));
  EXPECT_FALSE(fs::exists("iftable.inc"));
}

}  // namespace
}  // namespace tunetab
