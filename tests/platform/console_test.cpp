// SPDX-License-Identifier: MIT
// The dialogue as a person has it: the built tool runs under a fresh
// pseudo-terminal in an empty directory, keys are typed into it and the
// screen, the exit status and the terminal settings afterwards are read.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kClockPrompt = "Give CLOCK frequency in MHz: ";
constexpr std::string_view kIfPrompt = "Give intermediate frequency in MHz: ";

fs::path MakeTemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "console_test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The settings of a new pseudo-terminal: the tool gets these and must
// leave them so.
struct termios FreshTerminalSettings() {
  int master = -1;
  int slave = -1;
  struct termios settings = {};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &settings);
    ::close(slave);
    ::close(master);
  }
  return settings;
}

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// One run of the tool on a pseudo-terminal.
class TerminalSession {
 public:
  explicit TerminalSession(const fs::path& directory) : settings_(FreshTerminalSettings()) {
    struct winsize size = {25, 80, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, &settings_, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) == 0) ::execl(TUNETAB_BINARY, TUNETAB_BINARY, nullptr);
      ::_exit(127);
    }
  }
  ~TerminalSession() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

  // Waits until the screen shows text (after what it showed before) and the
  // tool reads keys in raw mode.
  bool WaitForScreen(std::string_view text) {
    const auto deadline = Clock::now() + kPatience;
    const std::size_t from = seen_;
    while (screen_.find(text, from) == std::string::npos || !InRawMode()) {
      if (Clock::now() > deadline || !Pump(20)) return false;
    }
    seen_ = screen_.find(text, from) + text.size();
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

  // Reads the screen until the tool has ended; its wait status, or -1.
  int Finish() {
    const auto deadline = Clock::now() + kPatience;
    while (Pump(100)) {
      if (Clock::now() > deadline) return -1;
    }
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      ::poll(nullptr, 0, 10);
    }
    finished_ = true;
    return status;
  }

  // The settings of the terminal now, as the tool left them.
  bool SettingsRestored() const {
    struct termios now = {};
    return ::tcgetattr(master_, &now) == 0 && SameSettings(now, settings_) &&
           (now.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
  }

 private:
  bool InRawMode() const {
    struct termios now = {};
    return ::tcgetattr(master_, &now) == 0 && (now.c_lflag & ICANON) == 0;
  }

  // Takes what the tool wrote within wait_ms; false once it has closed the
  // terminal.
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

  struct termios settings_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool finished_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTemporaryDirectory();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool ListFileWritten() const { return fs::exists(dir_ / "nums.txt"); }

  // The first two lines of the list file, line ends cut after the CR.
  std::string ListFileHead() const {
    std::ifstream in(dir_ / "nums.txt", std::ios::binary);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    return first + "|" + second;
  }

  fs::path dir_;
};

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST_F(ConsoleTest, AnswersAreEditedAsTyped) {
  const struct {
    const char* name;
    std::string clock_keys;
    std::string clock_echo;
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
      {"empty line waits", "\r\r90.5 MHz\r", "\r\n\r\n90.5 MHz\r\n", "10.5\r", "10.5\r\n",
       " 90.500000 MHz CLOCK\r| 10.500000\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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
    EXPECT_NE(screen.find(std::string(kClockPrompt) + c.clock_echo + std::string(kIfPrompt) +
                          c.if_echo),
              std::string::npos)
        << screen;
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
  ASSERT_TRUE(tool.WaitForScreen("999\b \b\b \b\b \b")) << tool.screen();
  tool.Type("90.5\r");
  ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
  tool.Type("10.5\r");
  EXPECT_EQ(ExitCode(tool.Finish()), 0) << tool.screen();
  EXPECT_EQ(ListFileHead(), " 90.500000 MHz CLOCK\r| 10.500000\r");
  EXPECT_TRUE(tool.SettingsRestored());
}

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
      ASSERT_TRUE(tool.WaitForScreen("12"));
      ::kill(tool.pid(), SIGINT);
    } else {
      tool.Type("\x03");
    }
    const int status = tool.Finish();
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
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_FALSE(ListFileWritten());
    EXPECT_TRUE(tool.SettingsRestored());
  }
}

TEST_F(ConsoleTest, NonNumberEndsTheRunWithError106) {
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
  int to_tool[2];
  int from_tool[2];
  PipedRun run;
  if (::pipe(to_tool) != 0 || ::pipe(from_tool) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal
    ::dup2(to_tool[0], STDIN_FILENO);
    ::dup2(from_tool[1], STDOUT_FILENO);
    ::close(to_tool[1]);
    ::close(from_tool[0]);
    if (::chdir(directory.c_str()) == 0) ::execl(TUNETAB_BINARY, TUNETAB_BINARY, nullptr);
    ::_exit(127);
  }
  ::close(to_tool[0]);
  ::close(from_tool[1]);
  [[maybe_unused]] const ssize_t written = ::write(to_tool[1], input.data(), input.size());
  ::close(to_tool[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(from_tool[0], buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(from_tool[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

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
    EXPECT_EQ(run.output.find("Runtime error 106 at ") != std::string::npos, c.exit_code == 106);
    if (c.exit_code == 0) {
      EXPECT_EQ(ListFileHead(), " 90.500000 MHz CLOCK\r| 10.500000\r");
    } else {
      EXPECT_FALSE(ListFileWritten());
    }
  }
}

}  // namespace
