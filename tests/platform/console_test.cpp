// SPDX-License-Identifier: MIT
// The dialogue as a person has it: the built tool runs under a fresh
// pseudo-terminal in an empty directory, keys are typed into it and the
// screen, the exit status and the terminal settings afterwards are read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/terminal_session.h"

namespace {

namespace fs = std::filesystem;
using tunetab::testing::ExitCode;
using tunetab::testing::TerminalSession;

// Cursor home, then erase the whole display. The terminal tests want these bytes at offset 0 of
// the screen, before anything else the tool prints.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
// Both prompts are matched byte for byte, trailing space included, since the echo of the first key
// follows directly.
constexpr std::string_view kClockPrompt = "Give CLOCK frequency in MHz: ";
constexpr std::string_view kIfPrompt = "Give intermediate frequency in MHz: ";

// mkdtemp replaces the six X in the string's own buffer, hence a mutable string. An empty path
// means failure, which SetUp turns into a fatal assertion.
fs::path MakeTemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "console_test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Gives each test an empty directory for the tool to run in. A test that starts the tool several
// times shares that directory between its runs, so it either recreates it or relies on no run
// leaving a list file.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTemporaryDirectory();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Tests only that the name exists, so a directory called nums.txt would count too.
  bool ListFileWritten() const { return fs::exists(dir_ / "nums.txt"); }

  // The first two lines of the list file, line ends cut after the CR.
  std::string ListFileHead() const {
    // Binary mode keeps the CR, and getline drops only the LF, so the CR shows in the expected
    // text. A missing file gives just "|".
    std::ifstream in(dir_ / "nums.txt", std::ios::binary);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    return first + "|" + second;
  }

  fs::path dir_;
};

TEST_F(ConsoleTest, AnswersAreEditedAsTyped) {
  // Each row pairs the keys typed at a prompt with the exact bytes the screen must show for them.
  // A rubbed-out character echoes as "\b \b"; cursor and function key sequences echo nothing. In
  // the first row 18x, delete, 0 leaves 180.
  const struct {
    const char* name;
    // Key strings are split after some hex escapes because the escape would otherwise take
    // following hex digits: "\x7f" "0" is two characters, "\x7f0" is one oversized escape.
    std::string clock_keys;
    std::string clock_echo;
    // The recall keys copy from the previous answer, starting at the current column. After 90.5,
    // typing 1 and Ctrl-F appends 0.5 and gives 10.5. Typing 2 and Ctrl-D twice gives "20.",
    // delete removes the point, Ctrl-D brings it back, and 4 makes 20.4.
    std::string if_keys;
    std::string if_echo;
    std::string list_file_head;
  } cases[] = {
      {"delete and cursor keys", "18x\x7f" "0\x1b[D\x1b[A\r", "18x\b \b0\r\n",
       "\x1bOP8.9985\x1b[[A\r", "8.9985\r\n", "180.000000 MHz CLOCK\r|  8.998500\r"},
      {"Esc and Ctrl-A clear", "999\x1b" "90.5\r", "999\b \b\b \b\b \b90.5\r\n",
       "77\x01" "10.7\x08\x13.5\r", "77\b \b\b \b10.7\b \b\b \b.5\r\n",
       " 90.500000 MHz CLOCK\r| 10.500000\r"},
      {"Ctrl-F recalls the rest", "90.5\r", "90.5\r\n", "1\x06\r", "10.5\r\n",
       " 90.500000 MHz CLOCK\r| 10.500000\r"},
      {"Ctrl-D recalls one", "90.5\r", "90.5\r\n", "2\x04\x04\x7f\x04" "4\r", "20.\b \b.4\r\n",
       " 90.500000 MHz CLOCK\r| 20.400000\r"},
      {"the longest line: keys past 126 characters are ignored",
       "180 " + std::string(130, 'x') + "\r", "180 " + std::string(122, 'x') + "\r\n", "10.5\r",
       "10.5\r\n", "180.000000 MHz CLOCK\r| 10.500000\r"},
      {"empty line waits", "\r\r90.5 MHz\r", "\r\n\r\n90.5 MHz\r\n", "10.5\r", "10.5\r\n",
       " 90.500000 MHz CLOCK\r| 10.500000\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A list file left by the previous case would keep the tool from asking its questions, so each
    // case starts from an empty directory.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    TerminalSession tool(dir_);
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
    tool.Type(c.clock_keys);
    ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
    tool.Type(c.if_keys);
    const int status = tool.Finish();

    const std::string& screen = tool.screen();
    EXPECT_EQ(screen.find(kClearScreen), 0u) << screen;
    // One search for the joined string proves the order as well as the content: nothing may stand
    // between a prompt, its echo and the next prompt.
    EXPECT_NE(screen.find(std::string(kClockPrompt) + c.clock_echo + std::string(kIfPrompt) +
                          c.if_echo),
              std::string::npos)
        << screen;
    // Searching from one past the first match shows that the clock prompt is never repeated, not
    // even after empty lines.
    EXPECT_EQ(screen.find(kClockPrompt, 1 + screen.find(kClockPrompt)), std::string::npos);
    EXPECT_EQ(screen.find("Runtime error"), std::string::npos) << screen;
    EXPECT_EQ(ExitCode(status), 0) << screen;
    EXPECT_TRUE(tool.SettingsRestored());
    EXPECT_EQ(ListFileHead(), c.list_file_head);
  }
}

TEST_F(ConsoleTest, LoneEscClearsTheLineWhenNoKeyFollows) {
  TerminalSession tool(dir_);
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
  tool.Type("999\x1b");
  // The rub-out must appear while no further key has been sent. Typing 90.5 earlier would repeat
  // the case above where a key follows Esc at once.
  ASSERT_TRUE(tool.WaitForScreen("999\b \b\b \b\b \b")) << tool.screen();
  tool.Type("90.5\r");
  ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
  tool.Type("10.5\r");
  EXPECT_EQ(ExitCode(tool.Finish()), 0) << tool.screen();
  EXPECT_EQ(ListFileHead(), " 90.500000 MHz CLOCK\r| 10.500000\r");
  EXPECT_TRUE(tool.SettingsRestored());
}

// How long a tool may take to end after the break key: a bound on a hung
// tool, not a speed goal.
constexpr std::chrono::milliseconds kBreakPatience{5000};

TEST_F(ConsoleTest, BreakKeyEndsTheRunBeforeTheListFileIsWritten) {
  const struct {
    const char* name;
    bool at_second_question;
    bool by_signal;
  } cases[] = {
      {"Ctrl-C at the clock", false, false},
      {"Ctrl-C at the intermediate frequency", true, false},
      {"SIGINT at the clock", false, true},
      {"SIGINT at the intermediate frequency", true, true},
  };
  // The directory is not recreated here, because every run must end without writing a list file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalSession tool(dir_);
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
    if (c.at_second_question) {
      tool.Type("90.5\r");
      ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
    }
    tool.Type("12");
    if (c.by_signal) {
      // A signal does not queue behind the typed keys as Ctrl-C does, so the echo of 12 has to be
      // seen first for "12^C" to come out in that order.
      ASSERT_TRUE(tool.WaitForScreen("12"));
      ::kill(tool.pid(), SIGINT);
    } else {
      tool.Type("\x03");
    }
    // The tool ends at once on the break key; one that ignores it fails
    // here, by this wait, not by the test's timeout.
    const int status = tool.Finish(kBreakPatience);
    ASSERT_NE(status, -1) << "the tool was still running " << kBreakPatience.count()
                          << " ms after the break key; the screen: " << tool.screen();
    EXPECT_NE(tool.screen().find("12^C\r\n"), std::string::npos) << tool.screen();
    EXPECT_EQ(tool.screen().find("Runtime error"), std::string::npos) << tool.screen();
    EXPECT_EQ(ExitCode(status), 255);
    EXPECT_FALSE(ListFileWritten());
    EXPECT_TRUE(tool.SettingsRestored());
  }
}

TEST_F(ConsoleTest, TerminationSignalsRestoreTheTerminal) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TerminalSession tool(dir_);
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
    ::kill(tool.pid(), signal_number);
    const int status = tool.Finish();
    // The status must show death by the signal itself. A tool that restored the terminal and then
    // exited with a code would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_FALSE(ListFileWritten());
    EXPECT_TRUE(tool.SettingsRestored());
  }
}

TEST_F(ConsoleTest, NonNumberEndsTheRunWithError106) {
  // The first word must be a number as a whole: "12abc" fails despite its leading digits, and a
  // bare sign fails too, whereas "90.5 MHz" is accepted elsewhere because the blank ends the word.
  for (const char* keys : {"abc\r", "12abc 5\r", "-\r"}) {
    SCOPED_TRACE(keys);
    TerminalSession tool(dir_);
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
    tool.Type(keys);
    const int status = tool.Finish();
    EXPECT_NE(tool.screen().find("Runtime error 106 at "), std::string::npos) << tool.screen();
    EXPECT_EQ(tool.screen().find(kIfPrompt), std::string::npos);
    EXPECT_EQ(ExitCode(status), 106);
    EXPECT_FALSE(ListFileWritten());
    EXPECT_TRUE(tool.SettingsRestored());
  }
}

TEST_F(ConsoleTest, PresentListFileMeansNoQuestions) {
  // A directory of that name is present, and its open fails with 5.
  fs::create_directory(dir_ / "nums.txt");
  TerminalSession tool(dir_);
  ASSERT_TRUE(tool.started());
  const int status = tool.Finish();
  EXPECT_EQ(tool.screen().find(kClearScreen), 0u) << tool.screen();
  EXPECT_EQ(tool.screen().find("Give"), std::string::npos) << tool.screen();
  EXPECT_NE(tool.screen().find("Runtime error 005 at "), std::string::npos) << tool.screen();
  // The message pads the code to three digits, while the exit status is the plain number.
  EXPECT_EQ(ExitCode(status), 5);
  EXPECT_TRUE(tool.SettingsRestored());
}

// Without a controlling terminal the answers come from standard input and
// the prompts go to standard output, without screen control.
struct PipedRun {
  std::string output;
  int status = -1;
};

PipedRun RunWithoutTerminal(const fs::path& directory, const std::string& input) {
  namespace launch = tunetab::testing;
  // Standard error is not captured, so the prompts and the runtime error text that the test looks
  // for must arrive on standard output.
  const launch::Ended ended = launch::RunProgram({.argv = {TUNETAB_BINARY},
                                           .dir = directory,
                                           .input = launch::Input::kText,
                                           .text = input,
                                           .err = launch::Output::kInherit});
  return {ended.out, ended.status};
}

// The second input covers a blank line that is skipped, CR LF line ends and a last line without an
// end. The last input fails at the second answer, so both prompts are out by then.
TEST_F(ConsoleTest, WithoutTerminalAnswersComeFromStandardInput) {
  const struct {
    std::string input;
    int exit_code;
    bool both_prompts;
  } cases[] = {
      {"90.5\n10.5\n", 0, true},
      {"\r\n90.5 MHz\r\n10.5", 0, true},
      {"abc\n", 106, false},
      {"90.5\nx\n", 106, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const PipedRun run = RunWithoutTerminal(dir_, c.input);
    EXPECT_EQ(ExitCode(run.status), c.exit_code) << run.output;
    EXPECT_EQ(run.output.find(kClockPrompt), 0u) << run.output;
    EXPECT_EQ(run.output.find(kIfPrompt) != std::string::npos, c.both_prompts) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    // Comparing the two conditions checks both ways: the message appears on failure and is absent
    // on success.
    EXPECT_EQ(run.output.find("Runtime error 106 at ") != std::string::npos, c.exit_code == 106);
    if (c.exit_code == 0) {
      EXPECT_EQ(ListFileHead(), " 90.500000 MHz CLOCK\r| 10.500000\r");
    } else {
      EXPECT_FALSE(ListFileWritten());
    }
  }
}

}  // namespace
