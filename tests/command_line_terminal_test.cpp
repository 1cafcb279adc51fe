// SPDX-License-Identifier: MIT
// Options on a real pseudo-terminal: --check and --report never clear the
// screen nor ask, and leave the terminal as they found it; -C runs the
// dialogue on the terminal in the other directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "expected_tables.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);  // a hung tool, not a speed goal
constexpr std::string_view kEscape = "\x1b";
constexpr std::string_view kClockPrompt = "Give CLOCK frequency in MHz: ";
constexpr std::string_view kIfPrompt = "Give intermediate frequency in MHz: ";

// The tool with arguments on a fresh pseudo-terminal, which is also its
// standard input and output.
class Terminal {
 public:
  Terminal(const fs::path& dir, const std::vector<std::string>& arguments) {
    int slave = -1;
    struct winsize size = {25, 80, 0, 0};
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave, &settings_);
    ::close(slave);
    std::vector<std::string> argv = {TUNETAB_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, &settings_, &size);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) == 0) ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  const std::string& screen() const { return screen_; }

  // Waits for text on the screen while the tool reads keys in raw mode.
  bool WaitFor(std::string_view text) {
    const auto deadline = Clock::now() + kPatience;
    while (screen_.find(text) == std::string::npos || !InRawMode()) {
      if (Clock::now() > deadline || !Pump(20)) return false;
    }
    return true;
  }

  void Type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t written = ::write(master_, keys.data(), keys.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      keys.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // Reads until the tool has ended; its exit code, or -1.
  int Finish() {
    const auto deadline = Clock::now() + kPatience;
    while (Pump(100)) {
      if (Clock::now() > deadline) return -1;
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    finished_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool SettingsRestored() const {
    struct termios now = {};
    return ::tcgetattr(master_, &now) == 0 && now.c_lflag == settings_.c_lflag &&
           now.c_iflag == settings_.c_iflag && now.c_oflag == settings_.c_oflag;
  }

 private:
  bool InRawMode() const {
    struct termios now = {};
    return ::tcgetattr(master_, &now) == 0 && (now.c_lflag & ICANON) == 0;
  }

  bool Pump(int wait_ms) {
    struct pollfd ready = {master_, POLLIN, 0};
    if (::poll(&ready, 1, wait_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) {
      screen_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    return got < 0 && errno == EINTR;
  }

  struct termios settings_ = {};
  int master_ = -1;
  pid_t pid_ = -1;
  bool finished_ = false;
  std::string screen_;
};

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
  Terminal terminal(dir.path(), c.arguments);

  EXPECT_EQ(terminal.Finish(), c.exit_code) << terminal.screen();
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
  Terminal terminal(dir.path(), {"-C", "fw"});

  ASSERT_TRUE(terminal.WaitFor(kClockPrompt)) << terminal.screen();
  terminal.Type("180\r");
  ASSERT_TRUE(terminal.WaitFor(kIfPrompt)) << terminal.screen();
  terminal.Type("8.9985\r");
  EXPECT_EQ(terminal.Finish(), 0) << terminal.screen();

  EXPECT_TRUE(terminal.SettingsRestored());
  EXPECT_EQ(ReadBytes(dir / "fw" / "nums.txt"), ExampleListFile());
  EXPECT_EQ(ReadBytes(dir / "fw" / "iftable.inc"), std::string(kExampleIfTable));
  EXPECT_EQ(ReadBytes(dir / "fw" / "decades.inc"), ExampleDecadesTable());
  EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{"fw"});
}

}  // namespace
}  // namespace tunetab::testing
