// SPDX-License-Identifier: MIT
// Signals sent to the built tool: thousands at random moments of a run
// leave no file behind, and under a pseudo-terminal every terminating
// signal, a stop and a continue leave the terminal as the tool found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "expected_tables.h"
#include "platform/run_scenes.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#ifdef TUNETAB_SANITIZED_TOOL
constexpr int kRandomKills = 1000;  // the sanitized tool starts slowly
#else
constexpr int kRandomKills = 3000;
#endif

constexpr auto kPatience = std::chrono::seconds(60);
constexpr std::string_view kClockPrompt = "Give CLOCK frequency in MHz: ";
constexpr std::string_view kIfPrompt = "Give intermediate frequency in MHz: ";

// Signals another process sends; the synchronous ones are tried at the prompt.
std::vector<int> SentSignals() {
  return {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
          SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
}

std::vector<Scene> KilledScenes() {
  std::vector<Scene> picked;
  for (const Scene& scene : Scenes()) {
    if (scene.name == "TablesReplaced" || scene.name == "DialogueWritesAll" ||
        scene.name == "InPlace") {
      picked.push_back(scene);
    }
  }
  return picked;
}

TEST(RandomKills, LeaveNoFileBehind) {
  const std::vector<Scene> scenes = KilledScenes();
  const std::vector<int> signals = SentSignals();
  const ScratchDir dir;
  std::mt19937 random(20261222);

  // The kills are spread over about a whole run of each scene.
  std::vector<Clock::duration> run_time(scenes.size(), Clock::duration::zero());
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    for (int i = 0; i < 5; ++i) {
      Prepare(dir.path(), scenes[s]);
      const auto start = Clock::now();
      RunTool(dir.path(),
              {.input = scenes[s].input, .as_ordinary_user = scenes[s].closed_directory});
      run_time[s] = std::max(run_time[s], Clock::now() - start);
    }
  }

  int ended_by_signal = 0;
  int files_left_or_lost = 0;
  for (int kill = 0; kill < kRandomKills; ++kill) {
    const std::size_t s = static_cast<std::size_t>(kill) % scenes.size();
    const Scene& scene = scenes[s];
    const int signal_number = signals[random() % signals.size()];
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(run_time[s]);
    const std::chrono::microseconds delay(random() % (span.count() + 1));
    SCOPED_TRACE(scene.name + " signal " + std::to_string(signal_number) + " after " +
                 std::to_string(delay.count()) + " us");
    Prepare(dir.path(), scene);
    ToolProcess tool(dir.path(),
                     {.input = scene.input, .as_ordinary_user = scene.closed_directory});
    std::this_thread::sleep_for(delay);
    ::kill(tool.pid(), signal_number);
    const ToolEnd end = tool.Wait();
    fs::permissions(dir.path(), fs::perms(0755));

    if (end.signal != 0) {
      ++ended_by_signal;
      EXPECT_EQ(end.signal, signal_number);
    } else {
      EXPECT_EQ(end.exit_code, scene.clean_exit) << end.out;
    }
    const std::string fault = FilesFault(dir.path(), scene, end.signal == 0);
    if (!fault.empty()) ++files_left_or_lost;
    EXPECT_EQ(fault, "");
  }
  std::cout << kRandomKills << " kills at random moments, " << ended_by_signal << " ended the run, "
            << files_left_or_lost << " left or lost a file\n";
  EXPECT_GT(ended_by_signal, kRandomKills / 4);
}

// ---------------------------------------------------------------------------
// Under a pseudo-terminal. A small shell's part runs the tool in its own
// foreground process group, so that a stop signal really stops it.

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

class JobSession {
 public:
  JobSession(const fs::path& dir, const std::vector<std::string>& env = {})
      : settings_(FreshTerminalSettings()) {
    std::vector<std::string> env_strings;
    for (char** entry = environ; *entry != nullptr; ++entry) env_strings.emplace_back(*entry);
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    std::vector<char*> env_pointers;
    for (std::string& entry : env_strings) env_pointers.push_back(entry.data());
    env_pointers.push_back(nullptr);
    const std::string work_dir = dir.string();
    int pid_pipe[2] = {-1, -1};
    if (::pipe2(pid_pipe, O_CLOEXEC) != 0) return;
    struct winsize size = {25, 80, 0, 0};
    shell_ = ::forkpty(&master_, nullptr, &settings_, &size);
    if (shell_ == 0) RunShell(work_dir, env_pointers.data(), pid_pipe[1]);
    ::close(pid_pipe[1]);
    if (shell_ > 0 && ::read(pid_pipe[0], &tool_, sizeof tool_) != sizeof tool_) tool_ = -1;
    ::close(pid_pipe[0]);
  }
  ~JobSession() {
    if (tool_ > 0 && !finished_) ::kill(tool_, SIGKILL);
    if (shell_ > 0 && !finished_) ::waitpid(shell_, nullptr, 0);
    if (master_ >= 0) ::close(master_);
  }
  JobSession(const JobSession&) = delete;
  JobSession& operator=(const JobSession&) = delete;

  bool started() const { return tool_ > 0; }
  pid_t tool() const { return tool_; }
  const std::string& screen() const { return screen_; }

  // Waits until the screen shows text after what was seen before, and the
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

  // Waits until the tool is stopped.
  bool WaitForStop() {
    const auto deadline = Clock::now() + kPatience;
    while (State() != 'T') {
      if (Clock::now() > deadline) return false;
      Pump(10);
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

  // Reads the screen until the tool has ended: its wait status (as the
  // shell's part passes it on), or -1.
  int Finish() {
    const auto deadline = Clock::now() + kPatience;
    while (Pump(100)) {
      if (Clock::now() > deadline) return -1;
    }
    int status = 0;
    while (::waitpid(shell_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      ::poll(nullptr, 0, 10);
    }
    finished_ = true;
    return status;
  }

  bool SettingsAsFound() const {
    struct termios now = {};
    return ::tcgetattr(master_, &now) == 0 && SameSettings(now, settings_);
  }
  bool InRawMode() const {
    struct termios now = {};
    return ::tcgetattr(master_, &now) == 0 && (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }

 private:
  [[noreturn]] static void RunShell(const std::string& work_dir, char** env, int pid_out) {
    const struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const pid_t tool = ::fork();
    if (tool == 0) {
      ::setpgid(0, 0);
      sigset_t quiet;
      sigemptyset(&quiet);
      sigaddset(&quiet, SIGTTOU);
      ::sigprocmask(SIG_BLOCK, &quiet, nullptr);
      ::tcsetpgrp(STDIN_FILENO, ::getpid());
      ::sigprocmask(SIG_UNBLOCK, &quiet, nullptr);
      char* const argv[] = {const_cast<char*>(TUNETAB_BINARY), nullptr};
      if (::chdir(work_dir.c_str()) == 0) ::execve(TUNETAB_BINARY, argv, env);
      ::_exit(127);
    }
    ::setpgid(tool, tool);
    [[maybe_unused]] const ssize_t sent = ::write(pid_out, &tool, sizeof tool);
    int status = 0;
    while (::waitpid(tool, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
      // Ends the same way.
      ::signal(WTERMSIG(status), SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::kill(::getpid(), WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
  }

  char State() const {
    std::ifstream stat("/proc/" + std::to_string(tool_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
  }

  // Takes what the tool wrote within wait_ms; false once the terminal is closed.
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
  pid_t shell_ = -1;
  pid_t tool_ = -1;
  bool finished_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
};

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The prompt and the line so far, shown again from the row's start.
std::string Redrawn(std::string_view prompt, const std::string& typed) {
  std::string text = "\r";
  text.append(prompt);
  text.append(typed);
  return text;
}

TEST(TerminalSignals, EveryTerminatingSignalRestoresTheTerminal) {
  std::vector<int> signals = {SIGHUP,    SIGQUIT, SIGILL,   SIGTRAP,      SIGABRT, SIGBUS,
                              SIGFPE,    SIGSEGV, SIGUSR1,  SIGUSR2,      SIGALRM, SIGTERM,
                              SIGSTKFLT, SIGXCPU, SIGXFSZ,  SIGVTALRM,    SIGPROF, SIGIO,
                              SIGPWR,    SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  int left_raw = 0;
  for (const bool second_question : {false, true}) {
    for (const int signal_number : signals) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) +
                   (second_question ? " at the second question" : " at the first"));
      const ScratchDir dir;
      JobSession tool(dir.path());
      ASSERT_TRUE(tool.started());
      ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
      if (second_question) {
        tool.Type("180\r");
        ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
      }
      tool.Type("12");
      ASSERT_TRUE(tool.WaitForScreen("12")) << tool.screen();
      ::kill(tool.tool(), signal_number);
      const int status = tool.Finish();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      if (!tool.SettingsAsFound()) ++left_raw;
      EXPECT_TRUE(tool.SettingsAsFound());
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
    }
  }
  std::cout << 2 * signals.size() << " signals at the prompt, " << left_raw
            << " left the terminal changed\n";
}

TEST(TerminalSignals, BrokenPipeIsIgnored) {
  const ScratchDir dir;
  JobSession tool(dir.path());
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
  ::kill(tool.tool(), SIGPIPE);
  tool.Type("180\r");
  ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
  tool.Type("8.9985\r");
  EXPECT_EQ(ExitCode(tool.Finish()), 0) << tool.screen();
  EXPECT_TRUE(tool.SettingsAsFound());
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
}

// Stopped: the terminal as found; continued: raw again, the prompt and the
// line so far shown again, and what is typed then echoed once.
TEST(TerminalSignals, StopGivesTheTerminalBackAndContinueRedrawsTheLine) {
  const struct {
    const char* name;
    bool second_question;
    std::string typed;  // before the stop
    std::string rest;   // after the continue
  } cases[] = {
      {"at the clock, part typed", false, "18", "0\r"},
      {"at the clock, nothing typed", false, "", "180\r"},
      {"at the intermediate frequency", true, "8.99", "85\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    JobSession tool(dir.path());
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.WaitForScreen(kClockPrompt)) << tool.screen();
    const std::string_view prompt = c.second_question ? kIfPrompt : kClockPrompt;
    if (c.second_question) {
      tool.Type("180\r");
      ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
    }
    tool.Type(c.typed);
    ASSERT_TRUE(tool.WaitForScreen(c.typed)) << tool.screen();
    for (int round = 0; round < 2; ++round) {
      ::kill(tool.tool(), SIGTSTP);
      ASSERT_TRUE(tool.WaitForStop()) << tool.screen();
      EXPECT_TRUE(tool.SettingsAsFound());
      ::kill(tool.tool(), SIGCONT);
      ASSERT_TRUE(tool.WaitForScreen(Redrawn(prompt, c.typed))) << tool.screen();
    }
    tool.Type(c.rest);
    if (!c.second_question) {
      ASSERT_TRUE(tool.WaitForScreen(kIfPrompt)) << tool.screen();
      tool.Type("8.9985\r");
    }
    const int status = tool.Finish();
    EXPECT_EQ(ExitCode(status), 0) << tool.screen();
    const std::string redrawn = Redrawn(prompt, c.typed);
    const std::string after = tool.screen().substr(tool.screen().rfind(redrawn) + redrawn.size());
    EXPECT_EQ(after.substr(0, c.rest.size() + 1), c.rest + "\n") << tool.screen();
    EXPECT_TRUE(tool.SettingsAsFound());
    EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
  }
}

// A terminal call interrupted by a signal is made again; one that fails
// ends the run with its code, and the terminal is still restored.
TEST(TerminalSignals, FailingTerminalSettingsAreNotIgnored) {
  const ScratchDir marks;
  const fs::path mark = marks / "fired";
  int runs = 0;
  for (const auto& [error, code] : {std::pair{EINTR, 0}, std::pair{EIO, 162}}) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE("tcsetattr #" + std::to_string(nth) + " errno " + std::to_string(error));
      ASSERT_LT(nth, 50);
      fs::remove(mark);
      const ScratchDir dir;
      JobSession tool(dir.path(), FaultEnvironment("tcsetattr", nth, error, mark));
      ASSERT_TRUE(tool.started());
      ++runs;
      // The answers are typed ahead: a failing raw mode ends the run before.
      tool.Type("180\r8.9985\r");
      const int status = tool.Finish();
      const bool fired = fs::exists(mark);
      EXPECT_TRUE(tool.SettingsAsFound());
      if (fired && code != 0) {
        EXPECT_EQ(ExitCode(status), code) << tool.screen();
        EXPECT_NE(tool.screen().find("Runtime error " + std::to_string(code) + " at "),
                  std::string::npos)
            << tool.screen();
        EXPECT_FALSE(fs::exists(dir / "nums.txt"));
      } else {
        EXPECT_EQ(ExitCode(status), 0) << tool.screen();
        EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
      }
      if (!fired) break;
    }
  }
  EXPECT_GT(runs, 4);
}

// The dialogue on a terminal under the faults of the file runs: whatever
// call fails, the terminal is left as found and no file is lost or left.
TEST(TerminalSignals, TerminalRunUnderFaultsLeavesTerminalAndFiles) {
  const char* const kinds[] = {"open",  "read",  "write", "tcsetattr",
                               "lstat", "fsync", "close", "rename"};
  const std::pair<int, int> faults[] = {{EIO, 162}, {EINTR, 162}, {ENOSPC, 101}};
  const Scene scene = [] {
    for (const Scene& s : Scenes()) {
      if (s.name == "DialogueWritesAll") return s;
    }
    return Scene{};
  }();
  const ScratchDir marks;
  const fs::path mark = marks / "fired";
  int runs = 0;
  int left_changed = 0;
  for (const char* kind : kinds) {
    for (const auto& [error, code] : faults) {
      for (long nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(kind) + " #" + std::to_string(nth) + " errno " +
                     std::to_string(error));
        ASSERT_LT(nth, 200);
        fs::remove(mark);
        const ScratchDir dir;
        JobSession tool(dir.path(), FaultEnvironment(kind, nth, error, mark));
        ASSERT_TRUE(tool.started());
        ++runs;
        tool.Type("180\r8.9985\r");
        const int status = tool.Finish();
        const bool fired = fs::exists(mark);
        if (!tool.SettingsAsFound()) ++left_changed;
        EXPECT_TRUE(tool.SettingsAsFound());
        const int exit_code = ExitCode(status);
        EXPECT_TRUE(exit_code == 0 || (fired && exit_code == code)) << status << tool.screen();
        EXPECT_EQ(FilesFault(dir.path(), scene, exit_code == 0), "") << tool.screen();
        if (!fired) break;
      }
    }
  }
  std::cout << runs << " runs on a terminal under faults, " << left_changed
            << " left the terminal changed\n";
}

}  // namespace
}  // namespace tunetab::testing
