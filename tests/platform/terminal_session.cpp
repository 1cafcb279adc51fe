// SPDX-License-Identifier: MIT
#include "platform/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);  // a hung tool, not a speed goal

// The settings of a new pseudo-terminal: the tool gets these and must leave
// them so.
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

// What execve needs, made before the fork.
struct Exec {
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string dir;
};

Exec MakeExec(const fs::path& dir, const SessionStart& start) {
  Exec exec;
  exec.dir = dir.string();
  std::vector<std::string> args = {TUNETAB_BINARY};
  args.insert(args.end(), start.arguments.begin(), start.arguments.end());
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  env.insert(env.end(), start.env.begin(), start.env.end());
  exec.strings = args;
  exec.strings.insert(exec.strings.end(), env.begin(), env.end());
  for (std::size_t i = 0; i < exec.strings.size(); ++i) {
    (i < args.size() ? exec.argv : exec.envp).push_back(exec.strings[i].data());
  }
  exec.argv.push_back(nullptr);
  exec.envp.push_back(nullptr);
  return exec;
}

[[noreturn]] void RunTool(const Exec& exec) {
  if (::chdir(exec.dir.c_str()) == 0) ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
  ::_exit(127);
}

// The shell's part: the tool in its own process group, in the foreground
// unless asked otherwise; its pid goes to pid_out, fg and bg come from
// control, and the shell's part ends as the tool did.
[[noreturn]] void RunShell(const Exec& exec, int pid_out, int control, const SessionStart& start) {
  const pid_t tool = ::fork();
  if (tool == 0) {
    ::setpgid(0, 0);
    if (!start.background) {
      sigset_t quiet;
      sigemptyset(&quiet);
      sigaddset(&quiet, SIGTTOU);
      ::sigprocmask(SIG_BLOCK, &quiet, nullptr);
      ::tcsetpgrp(STDIN_FILENO, ::getpid());
      ::sigprocmask(SIG_UNBLOCK, &quiet, nullptr);
    }
    for (const int signal_number : start.ignored_signals) ::signal(signal_number, SIG_IGN);
    RunTool(exec);
  }
  ::setpgid(tool, tool);
  ::signal(SIGTTOU, SIG_IGN);  // the shell's part hands the terminal on from anywhere
  [[maybe_unused]] const ssize_t sent = ::write(pid_out, &tool, sizeof tool);
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(tool, &status, control >= 0 ? WNOHANG : 0);
    if (ended == tool) break;
    if (ended < 0 && errno != EINTR) ::_exit(125);
    if (control < 0) continue;
    struct pollfd ready = {control, POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    char command = 0;
    if (::read(control, &command, 1) != 1) {
      control = -1;
      continue;
    }
    ::tcsetpgrp(STDIN_FILENO, command == 'f' ? tool : ::getpgrp());
    ::kill(-tool, SIGCONT);
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

}  // namespace

TerminalSession::TerminalSession(const fs::path& dir, const SessionStart& start)
    : settings_(FreshTerminalSettings()) {
  const Exec exec = MakeExec(dir, start);
  struct winsize size = {25, 80, 0, 0};
  if (!start.own_process_group && !start.background) {
    child_ = ::forkpty(&master_, nullptr, &settings_, &size);
    if (child_ == 0) RunTool(exec);
    tool_ = child_;
    return;
  }
  std::array<int, 2> pid_pipe = {-1, -1};
  std::array<int, 2> control = {-1, -1};
  if (::pipe2(pid_pipe.data(), O_CLOEXEC) != 0 || ::pipe2(control.data(), O_CLOEXEC) != 0) return;
  child_ = ::forkpty(&master_, nullptr, &settings_, &size);
  if (child_ == 0) {
    // Signals that kill the tool with a core dump leave none behind.
    const struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::close(control[1]);
    RunShell(exec, pid_pipe[1], control[0], start);
  }
  ::close(pid_pipe[1]);
  ::close(control[0]);
  control_ = control[1];
  if (child_ > 0 && ::read(pid_pipe[0], &tool_, sizeof tool_) != sizeof tool_) tool_ = -1;
  ::close(pid_pipe[0]);
}

TerminalSession::~TerminalSession() {
  if (tool_ > 0 && !finished_) ::kill(tool_, SIGKILL);
  if (child_ > 0 && !finished_) ::waitpid(child_, nullptr, 0);
  if (master_ >= 0) ::close(master_);
  if (control_ >= 0) ::close(control_);
}

void TerminalSession::Foreground() {
  [[maybe_unused]] const ssize_t sent = ::write(control_, "f", 1);
}

void TerminalSession::Background() {
  [[maybe_unused]] const ssize_t sent = ::write(control_, "b", 1);
}

bool TerminalSession::WaitForScreen(std::string_view text) {
  const auto deadline = Clock::now() + kPatience;
  const std::size_t from = seen_;
  while (screen_.find(text, from) == std::string::npos || !InRawMode()) {
    if (Clock::now() > deadline || !Pump(20)) return false;
  }
  seen_ = screen_.find(text, from) + text.size();
  return true;
}

bool TerminalSession::WaitForOutput(std::string_view text) {
  const auto deadline = Clock::now() + kPatience;
  const std::size_t from = seen_;
  while (screen_.find(text, from) == std::string::npos) {
    if (Clock::now() > deadline || !Pump(20)) return false;
  }
  seen_ = screen_.find(text, from) + text.size();
  return true;
}

bool TerminalSession::WaitForStop() {
  const auto deadline = Clock::now() + kPatience;
  while (State() != 'T') {
    if (Clock::now() > deadline) return false;
    Pump(10);
  }
  return true;
}

void TerminalSession::Type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t written = ::write(master_, keys.data(), keys.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

int TerminalSession::Finish() {
  const auto deadline = Clock::now() + kPatience;
  while (Pump(100)) {
    if (Clock::now() > deadline) return -1;
  }
  int status = 0;
  while (::waitpid(child_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) return -1;
    ::poll(nullptr, 0, 10);
  }
  finished_ = true;
  return status;
}

bool TerminalSession::SettingsAsFound() const {
  struct termios now = {};
  return ::tcgetattr(master_, &now) == 0 && SameSettings(now, settings_);
}

bool TerminalSession::SettingsRestored() const {
  struct termios now = {};
  return ::tcgetattr(master_, &now) == 0 && SameSettings(now, settings_) &&
         (now.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
}

bool TerminalSession::InRawMode() const {
  struct termios now = {};
  return ::tcgetattr(master_, &now) == 0 && (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

bool TerminalSession::Pump(int wait_ms) {
  struct pollfd ready = {master_, POLLIN, 0};
  if (::poll(&ready, 1, wait_ms) <= 0) return true;
  std::array<char, 4096> buffer;
  const ssize_t got = ::read(master_, buffer.data(), buffer.size());
  if (got > 0) {
    screen_.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && errno == EINTR;
}

// The tool's state letter from /proc ('T' when stopped), or '?'.
char TerminalSession::State() const {
  std::ifstream stat("/proc/" + std::to_string(tool_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace tunetab::testing
