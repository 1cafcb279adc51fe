// SPDX-License-Identifier: MIT
// Options on a real pseudo-terminal: --check and --report never clear the
// screen nor ask, and leave the terminal as they found it; -C runs the
// dialogue on the terminal in the other directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "expected_tables.h"
#include "platform/terminal_session.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEscape = "\x1b";
constexpr std::string_view kClockPrompt = "Give CLOCK frequency in MHz: ";
constexpr std::string_view kIfPrompt = "Give intermediate frequency in MHz: ";

struct QuietCase {
  std::string name;
  std::vector<std::string> arguments;
  bool list_file;
  int exit_code;
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class QuietOnTheTerminal : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietOnTheTerminal, NoScreenControlNoQuestions) {
  const QuietCase& c = GetParam();
  const ScratchDir dir;
  if (c.list_file) WriteBytes(dir / "nums.txt", ExampleListFile());
  TerminalSession terminal(dir.path(), {.arguments = c.arguments});

  EXPECT_EQ(ExitCode(terminal.Finish()), c.exit_code) << terminal.screen();
  EXPECT_EQ(terminal.screen().find(kEscape), std::string::npos) << terminal.screen();
  EXPECT_EQ(terminal.screen().find(kClockPrompt), std::string::npos) << terminal.screen();
  EXPECT_TRUE(terminal.SettingsRestored());
  EXPECT_EQ(fs::exists(dir / "nums.txt"), c.list_file);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, QuietOnTheTerminal,
    ::testing::Values(QuietCase{"CheckWithTablesMissing", {"--check"}, true, 1},
                      QuietCase{"CheckWithoutListFile", {"-c"}, false, 2},
                      QuietCase{"Report", {"-r"}, true, 0},
                      QuietCase{"ReportWithoutListFile", {"--report"}, false, 2},
                      QuietCase{"Help", {"--help"}, false, 0},
                      QuietCase{"UsageError", {"--bogus"}, false, 64}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(DirectoryOnTheTerminal, DialogueRunsInTheOtherDirectory) {
  const ScratchDir dir;
  fs::create_directory(dir / "fw");
  TerminalSession terminal(dir.path(), {.arguments = {"-C", "fw"}});

  ASSERT_TRUE(terminal.WaitForScreen(kClockPrompt)) << terminal.screen();
  terminal.Type("180\r");
  ASSERT_TRUE(terminal.WaitForScreen(kIfPrompt)) << terminal.screen();
  terminal.Type("8.9985\r");
  EXPECT_EQ(ExitCode(terminal.Finish()), 0) << terminal.screen();

  EXPECT_TRUE(terminal.SettingsRestored());
  EXPECT_EQ(ReadBytes(dir / "fw" / "nums.txt"), ExampleListFile());
  EXPECT_EQ(ReadBytes(dir / "fw" / "iftable.inc"), std::string(kExampleIfTable));
  EXPECT_EQ(ReadBytes(dir / "fw" / "decades.inc"), ExampleDecadesTable());
  EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{"fw"});
}

// Backspace after a two-byte UTF-8 character removes the whole character,
// so the answer is the number left.
TEST(Utf8OnTheTerminal, BackspaceRemovesAWholeCharacter) {
  const ScratchDir dir;
  TerminalSession terminal(dir.path(), {});

  ASSERT_TRUE(terminal.WaitForScreen(kClockPrompt)) << terminal.screen();
  terminal.Type("180\xc3\xa9\x7f\r");
  ASSERT_TRUE(terminal.WaitForScreen(kIfPrompt)) << terminal.screen();
  terminal.Type("8.9985\r");
  EXPECT_EQ(ExitCode(terminal.Finish()), 0) << terminal.screen();

  EXPECT_NE(terminal.screen().find("180\xc3\xa9\b \b"), std::string::npos) << terminal.screen();
  EXPECT_TRUE(terminal.SettingsRestored());
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
  EXPECT_EQ(ReadBytes(dir / "iftable.inc"), std::string(kExampleIfTable));
}

// An answer that does not fit ends the run with 106 and says so, the
// terminal given back: 67 characters (18 MHz, which the first 64 would
// read as 180), and a line of 130 keys, of which the editor keeps 126.
TEST(LongAnswerOnTheTerminal, EndsWith106AndSaysSo) {
  const std::string zeros(61, '0');
  const struct {
    std::string keys;
    std::string sentence;
  } cases[] = {
      {zeros + "0180E-1\r",
       std::string("the answer '").append(zeros).append("0180E-1' is longer than 64 characters")},
      {std::string(130, '1').append("\r"),
       std::string("the answer '").append(126, '1').append("' is longer than 64 characters")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const ScratchDir dir;
    TerminalSession terminal(dir.path(), {});
    ASSERT_TRUE(terminal.WaitForScreen(kClockPrompt)) << terminal.screen();
    terminal.Type(c.keys);
    EXPECT_EQ(ExitCode(terminal.Finish()), 106) << terminal.screen();
    EXPECT_NE(terminal.screen().find(std::string("tunetab: ").append(c.sentence).append("\r\n")),
              std::string::npos)
        << terminal.screen();
    EXPECT_NE(terminal.screen().find("Runtime error 106 at 0000:0031."), std::string::npos)
        << terminal.screen();
    EXPECT_TRUE(terminal.SettingsRestored());
    EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace tunetab::testing
