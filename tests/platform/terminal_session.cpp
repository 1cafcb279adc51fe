// SPDX-License-Identifier: MIT
#include "platform/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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
  // Both ends are closed again at once because only the settings read from the slave are wanted.
  // If openpty fails, the result stays all zero.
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
  // The fields are compared one by one because a byte comparison would also take in padding. Line
  // speeds and the line discipline are left out, so a change there goes unnoticed.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

Launch SessionLaunch(const fs::path& dir, const SessionStart& start, int terminal) {
  Launch launch{.argv = {TUNETAB_BINARY},
                .dir = dir,
                .env = start.env,
                .input = Input::kTerminal,
                .terminal = terminal,
                .ignored_signals = start.ignored_signals};
  launch.argv.insert(launch.argv.end(), start.arguments.begin(), start.arguments.end());
  // background is tested first, so it wins when both flags are set, and a background job gets its
  // own group without own_process_group.
  if (start.background) {
    launch.group = Group::kBackgroundJob;
  } else if (start.own_process_group) {
    launch.group = Group::kForegroundJob;
  }
  return launch;
}

}  // namespace

TerminalSession::TerminalSession(const fs::path& dir, const SessionStart& start)
    : settings_(FreshTerminalSettings()) {
  struct winsize size = {25, 80, 0, 0};
  int slave = -1;
  // On failure child_ stays empty, so started() is false and pid() is -1. settings_ goes in as the
  // terminal's initial state and stays unchanged as the baseline for later comparisons.
  if (::openpty(&master_, &slave, nullptr, &settings_, &size) != 0) return;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  // The slave is closed right after the launch. If this process kept it open, the master would see
  // no hang-up when the tool ends, and Finish would run to its deadline.
  child_.emplace(SessionLaunch(dir, start, slave));
  ::close(slave);
}

TerminalSession::~TerminalSession() {
  // The child goes first: members are destroyed only after this body, so without the reset the
  // master would close, and hang up the terminal, while the child is still held.
  child_.reset();
  if (master_ >= 0) ::close(master_);
}

void TerminalSession::Foreground() {
  if (child_) child_->Foreground();
}

void TerminalSession::Background() {
  if (child_) child_->Background();
}

bool TerminalSession::WaitForScreen(std::string_view text) {
  const auto deadline = Clock::now() + kPatience;
  // The search start is fixed for the whole wait, and seen_ moves only on success, so a failed
  // wait skips nothing. With seen_ 0 and the screen "ab ready", finding "ready" at 3 sets seen_ to
  // 8.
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
    // Pump serves as the pause between two looks at the state, and it drains the terminal so that
    // a full buffer cannot block the tool before it stops.
    Pump(10);
  }
  return true;
}

void TerminalSession::Type(std::string_view keys) {
  while (!keys.empty()) {
    // A write may take only part of the keys, so the loop goes on with the rest. An interrupted
    // write is repeated; after another error the remaining keys are dropped without a report.
    const ssize_t written = ::write(master_, keys.data(), keys.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

int TerminalSession::Finish(std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  // Reading goes on until the terminal closes, since a tool blocked on a full terminal could not
  // end.
  while (Pump(100)) {
    if (Clock::now() > deadline) return -1;
  }
  // Both phases share one deadline: with a patience of 500 ms and a terminal closed after 200 ms,
  // about 300 ms remain for the wait status.
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return child_ ? child_->WaitFor(rest).value_or(-1) : -1;
}

bool TerminalSession::SettingsAsFound() const {
  struct termios now = {};
  return ::tcgetattr(master_, &now) == 0 && SameSettings(now, settings_);
}

bool TerminalSession::SettingsRestored() const {
  struct termios now = {};
  // The flags are tested apart from settings_, so an all-zero baseline from a failed
  // FreshTerminalSettings cannot pass as restored.
  return ::tcgetattr(master_, &now) == 0 && SameSettings(now, settings_) &&
         (now.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
}

bool TerminalSession::InRawMode() const {
  struct termios now = {};
  return ::tcgetattr(master_, &now) == 0 && (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

bool TerminalSession::Pump(int wait_ms) {
  struct pollfd ready = {master_, POLLIN, 0};
  // A timeout and a failed poll both count as "nothing yet"; the callers' deadlines end their
  // loops. A hang-up is reported though only POLLIN is asked for, so the read below gets to see
  // it.
  if (::poll(&ready, 1, wait_ms) <= 0) return true;
  std::array<char, 4096> buffer;
  const ssize_t got = ::read(master_, buffer.data(), buffer.size());
  if (got > 0) {
    screen_.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
  }
  // Once the last slave is closed, Linux fails the read with EIO, which gives false here, as does
  // an end of file. Only an interrupted read counts as still open.
  return got < 0 && errno == EINTR;
}

// The tool's state letter from /proc ('T' when stopped), or '?'.
char TerminalSession::State() const {
  std::ifstream stat("/proc/" + std::to_string(pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The name in parentheses may itself hold spaces or ')', so the last ')' is the one that ends
  // it. In "42 (tunetab) T 1" it is at 11 and the state at 13. A process that is gone gives an
  // empty text and thus '?'.
  const auto name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
}

}  // namespace tunetab::testing
