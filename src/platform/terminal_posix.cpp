// SPDX-License-Identifier: MIT
#include "platform/terminal_posix.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/signal_hold_posix.h"

namespace tunetab {

volatile std::sig_atomic_t break_pressed = 0;
struct termios saved_terminal;
struct termios raw_settings;
volatile std::sig_atomic_t raw_terminal = -1;
volatile std::sig_atomic_t redraw_pending = 0;
volatile std::sig_atomic_t continues = 0;

namespace {

// True while the process group is the terminal's foreground one: only then
// does the tool change the terminal's settings. Async-signal-safe.
bool OwnsTerminal(int fd) noexcept { return ::tcgetpgrp(fd) == ::getpgrp(); }

// True when a SIGTTIN would stop the process: not ignored, not held.
bool MayStopForInput() {
  struct sigaction current = {};
  sigset_t held;
  return ::sigaction(SIGTTIN, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
         ::sigprocmask(SIG_BLOCK, nullptr, &held) == 0 && sigismember(&held, SIGTTIN) == 0;
}

}  // namespace

const char* DeviceName(int fd) {
  if (fd == STDIN_FILENO) return "standard input";
  if (fd == STDOUT_FILENO) return "standard output";
  return "the terminal";
}

IoError DeviceFailure(int fd, const char* operation, int error) {
  IoError failure =
      DeviceRefusal(ErrorCodeFor(error), operation, DeviceName(fd), std::strerror(error));
  failure.cause.host_error = error;
  return failure;
}

bool SetTerminal(int fd, const struct termios& settings) noexcept {
  sigset_t quiet;
  sigset_t previous;
  sigemptyset(&quiet);
  sigaddset(&quiet, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &quiet, &previous);
  int result = 0;
  do {
    result = ::tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return result == 0;
}

void RestoreTerminalFromHandler() noexcept {
  const int fd = raw_terminal;
  if (fd >= 0 && OwnsTerminal(fd)) SetTerminal(fd, saved_terminal);
}

IoError RestoreTerminal() noexcept {
  const SignalHold hold(true);
  const int fd = raw_terminal;
  if (fd < 0) return {};
  if (!OwnsTerminal(fd)) {
    raw_terminal = -1;
    return {};
  }
  if (!SetTerminal(fd, saved_terminal)) return DeviceFailure(fd, "restore the settings of", errno);
  raw_terminal = -1;
  return {};
}

IoError EnterRawMode(int fd) {
  struct termios raw;
  int result = 0;
  do {
    result = ::tcgetattr(fd, &raw);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return DeviceFailure(fd, "read the settings of", errno);
  const SignalHold hold(true);
  saved_terminal = raw;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_settings = raw;
  raw_terminal = fd;
  if (!SetTerminal(fd, raw)) {
    const int error = errno;
    // Part of the settings may have been taken.
    if (SetTerminal(fd, saved_terminal)) raw_terminal = -1;
    return DeviceFailure(fd, "set up", error);
  }
  return {};
}

// A termination signal with a continue, as a shell's kill sends, ends a
// stopped background job.
IoError WaitForForeground(int fd) {
  for (;;) {
    const pid_t owner = ::tcgetpgrp(fd);
    if (owner == ::getpgrp()) return {};
    if (owner < 0 && errno == EINTR) continue;
    if (owner < 0) return DeviceFailure(fd, "find the foreground job of", errno);
    const std::sig_atomic_t before = continues;
    if (MayStopForInput()) ::kill(0, SIGTTIN);  // stops here until continued
    if (continues == before) {
      return Statement(ErrorCodeFor(EIO),
                       "the terminal belongs to another job, and tunetab cannot wait for it; run "
                       "tunetab in the foreground");
    }
  }
}

// SIGINT and SIGCONT are held back while the flags are tested and let in
// only during the wait, so a break or a continue just before the wait is
// not missed.
KeyRead ReadKey(int fd, int wait_ms, int& key, IoError& error) {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigaddset(&interrupt, SIGCONT);
  ::sigprocmask(SIG_BLOCK, &interrupt, &previous);
  int ready = -1;
  if (redraw_pending != 0) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return KeyRead::kNone;
  }
  if (break_pressed == 0) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const struct timespec wait = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    ready =
        ::pselect(fd + 1, &readable, nullptr, nullptr, wait_ms < 0 ? nullptr : &wait, &previous);
  }
  const int wait_error = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (break_pressed != 0) return KeyRead::kBreak;
  if (ready == 0 || (ready < 0 && wait_error == EINTR)) return KeyRead::kNone;
  if (ready < 0) {
    error = DeviceFailure(fd, "read", wait_error);
    return KeyRead::kEnded;
  }
  unsigned char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) {
    key = byte;
    return KeyRead::kKey;
  }
  if (got < 0 && errno == EINTR) return break_pressed != 0 ? KeyRead::kBreak : KeyRead::kNone;
  if (got < 0) error = DeviceFailure(fd, "read", errno);
  return KeyRead::kEnded;
}

}  // namespace tunetab
