// SPDX-License-Identifier: MIT
// The built tool on a fresh pseudo-terminal, as a person runs it: the
// screen is read, keys are typed, and the terminal settings the tool leaves
// are compared with the ones it found.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher.h"

namespace tunetab::testing {

struct SessionStart {
  std::vector<std::string> arguments{};  // after the program name
  std::vector<std::string> env{};        // NAME=value, on top of the test's environment
  // Started as a shell starts a job: a small shell's part puts the tool in its
  // own foreground process group, so that a stop signal really stops it, and
  // passes its wait status on.
  bool own_process_group = false;
  // Started as a background job (`tunetab &`): in its own process group, the
  // shell's part keeping the terminal; implies own_process_group.
  bool background = false;
  // Ignored in the tool from its start, as `trap '' TTOU` leaves them.
  std::vector<int> ignored_signals{};
};

class TerminalSession {
 public:
  TerminalSession(const std::filesystem::path& dir, const SessionStart& start = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return child_ && child_->started(); }
  pid_t pid() const { return child_ ? child_->pid() : -1; }  // the tool itself, for signals
  const std::string& screen() const { return screen_; }

  // Waits until the screen shows text after what earlier waits saw, and the
  // tool reads keys in raw mode.
  bool WaitForScreen(std::string_view text);
  // Waits until the screen shows text after what earlier waits saw, in any mode.
  bool WaitForOutput(std::string_view text);
  // Waits until the tool is stopped.
  bool WaitForStop();
  void Type(std::string_view keys);
  // As a shell's fg and bg: the terminal to the tool's process group or
  // back to the shell's part, then SIGCONT to the tool's group.
  void Foreground();
  void Background();
  // Reads the screen until the tool has ended: its wait status, or -1 when
  // it has not ended within patience (the default: a hung tool).
  int Finish(std::chrono::milliseconds patience = std::chrono::seconds(60));

  // The terminal settings now are the ones the tool found.
  bool SettingsAsFound() const;
  // As found, and lines are edited, echoed and break keys signal again.
  bool SettingsRestored() const;
  // No line editing, no echo, no signals from keys.
  bool InRawMode() const;

 private:
  // Takes what the tool wrote within wait_ms; false once the terminal is closed.
  bool Pump(int wait_ms);
  char State() const;

  struct termios settings_ = {};
  int master_ = -1;
  std::optional<Child> child_;
  std::string screen_;
  std::size_t seen_ = 0;
};

}  // namespace tunetab::testing
