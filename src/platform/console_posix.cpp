// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "failure.h"
#include "platform/files.h"
#include "platform/line_editor.h"
#include "platform/signals_posix.h"

namespace tunetab {
namespace {

constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr const char* kBreakEcho = "^C\r\n";
constexpr int kEscapeWaitMs = 50;

volatile std::sig_atomic_t break_pressed = 0;

// The terminal settings to restore, and the raw ones, while the terminal is
// in raw mode, for the signal handlers; raw_terminal is -1 otherwise.
struct termios saved_terminal;
struct termios raw_settings;
volatile std::sig_atomic_t raw_terminal = -1;
// Set when the process continues after a stop: the line is shown again.
volatile std::sig_atomic_t redraw_pending = 0;

// tcsetattr, again when a signal interrupts it. Async-signal-safe.
bool SetTerminal(int fd, const struct termios& settings) noexcept {
  int result = 0;
  do {
    result = ::tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// What a sentence calls a descriptor.
std::string DeviceName(int fd) {
  if (fd == STDIN_FILENO) return "standard input";
  if (fd == STDOUT_FILENO) return "standard output";
  return "the terminal";
}

// Stores the code of a refused operation on fd, with its sentence.
void FailOn(int fd, std::string_view operation, int error) {
  StoreRefusal(ErrorCodeFor(error), std::string(operation) + " " + DeviceName(fd),
               std::strerror(error));
}

// From a signal handler: the settings found before raw mode, raw_terminal kept.
void RestoreTerminalFromHandler() noexcept {
  const int fd = raw_terminal;
  if (fd >= 0) SetTerminal(fd, saved_terminal);
}

// Leaves raw mode; a failure stores its code and raw mode stays recorded,
// for the handlers and a later try.
void RestoreTerminal() noexcept {
  const SignalHold hold(true);
  const int fd = raw_terminal;
  if (fd < 0) return;
  if (!SetTerminal(fd, saved_terminal)) {
    FailOn(fd, "restore the settings of", errno);
    return;
  }
  raw_terminal = -1;
}

// Writes all of text to fd; a failure stores its code. A reader that has
// gone (EPIPE) only loses the text.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE) return;
    if (written <= 0) {
      if (written < 0) FailOn(fd, "write to", errno);
      if (written == 0)
        StoreRefusal(kDiskWriteError, "write to " + DeviceName(fd), "no byte written");
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void Break(int fd) {
  WriteAll(fd, kBreakEcho);
  throw BreakKey{};
}

enum class KeyRead { kKey, kNone, kBreak, kEnded };

// Waits for one byte from fd, at most wait_ms (-1: for ever). SIGINT and
// SIGCONT are held back while the flags are tested and let in only during
// the wait, so a break or a continue just before the wait is not missed.
KeyRead ReadKey(int fd, int wait_ms, int& key) {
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
    FailOn(fd, "read", wait_error);
    return KeyRead::kEnded;
  }
  unsigned char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) {
    key = byte;
    return KeyRead::kKey;
  }
  if (got < 0 && errno == EINTR) return break_pressed != 0 ? KeyRead::kBreak : KeyRead::kNone;
  if (got < 0) FailOn(fd, "read", errno);
  return KeyRead::kEnded;
}

// Signals, flow control, input translation, echo and output processing
// off, one byte at a time.
bool EnterRawMode(int fd) {
  struct termios raw;
  int result = 0;
  do {
    result = ::tcgetattr(fd, &raw);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    FailOn(fd, "read the settings of", errno);
    return false;
  }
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
    FailOn(fd, "set up", error);
    return false;
  }
  return true;
}

// What both consoles share: text to one descriptor, the break flag and the
// report on standard output.
class DescriptorConsole : public Console {
 public:
  explicit DescriptorConsole(int output) : output_(output) {}

  void Write(std::string_view text) override {
    if (!IoErrorPending()) WriteAll(output_, text);
  }
  void ShowBreak() override { Write(kBreakEcho); }
  bool BreakPressed() override { return break_pressed != 0; }
  void WriteReport(std::string_view text) override { WriteAll(STDOUT_FILENO, text); }

 private:
  int output_;
};

// The terminal: screen control and the line editor in raw mode.
class TerminalConsole final : public DescriptorConsole {
 public:
  explicit TerminalConsole(int fd) : DescriptorConsole(fd), fd_(fd) {}
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  ~TerminalConsole() override {
    RestoreTerminal();
    ::close(fd_);
  }

  void ClearScreen() override {
    DescriptorConsole::Write(kClearScreen);
    row_.clear();
  }

  // Also keeps the text of the cursor's row, to show it again after a stop.
  void Write(std::string_view text) override {
    DescriptorConsole::Write(text);
    const auto line_end = text.find_last_of('\n');
    if (line_end == std::string_view::npos) {
      row_.append(text);
    } else {
      row_.assign(text.substr(line_end + 1));
    }
  }

  bool ReadLine(std::string& line) override {
    if (IoErrorPending()) return false;
    if (break_pressed != 0) Break(fd_);
    if (!EnterRawMode(fd_)) return false;
    struct RawModeGuard {
      ~RawModeGuard() { RestoreTerminal(); }
    } guard;
    StartLine(editor_);
    const std::string prompt = row_;
    for (;;) {
      if (redraw_pending != 0) {
        redraw_pending = 0;
        Write("\r" + prompt + editor_.line);
      }
      int key = 0;
      const bool escape_pending = editor_.escape == EscapeState::kEscape;
      const KeyRead read = ReadKey(fd_, escape_pending ? kEscapeWaitMs : -1, key);
      if (read == KeyRead::kBreak) Break(fd_);
      if (read == KeyRead::kEnded) return false;
      if (read == KeyRead::kNone) {
        if (!escape_pending) continue;
        key = kEscapeTimeout;
      }
      const EditStep step = FeedKey(editor_, key);
      if (step.action == EditAction::kBreak) {
        WriteAll(fd_, step.echo);
        Break(fd_);
      }
      Write(step.echo);
      if (IoErrorPending()) return false;
      if (step.action == EditAction::kEnter) {
        line = editor_.line + "\r\n";
        return true;
      }
    }
  }

 private:
  int fd_;
  LineEditor editor_;
  std::string row_;
};

// Without a terminal: lines from standard input, text to standard output.
class StreamConsole final : public DescriptorConsole {
 public:
  StreamConsole() : DescriptorConsole(STDOUT_FILENO) {}

  void ClearScreen() override {}

  bool ReadLine(std::string& line) override {
    if (IoErrorPending()) return false;
    if (break_pressed != 0) Break(STDOUT_FILENO);
    StreamLine typed;
    for (;;) {
      int byte = 0;
      const KeyRead read = ReadKey(STDIN_FILENO, -1, byte);
      if (read == KeyRead::kBreak) Break(STDOUT_FILENO);
      if (read == KeyRead::kNone) continue;
      if (read == KeyRead::kEnded) {
        if (!typed.any || IoErrorPending()) return false;
        break;  // a last line without a line end
      }
      if (FeedStreamByte(typed, static_cast<char>(byte))) break;
    }
    line = FinishStreamLine(typed);
    // The line end a terminal would echo: what follows starts on its own line.
    Write("\r\n");
    return true;
  }
};

void OnBreak(int /*signal_number*/) { break_pressed = 1; }

void SetDisposition(int signal_number, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns at a break
  ::sigaction(signal_number, &action, nullptr);
}

void SetDisposition(int signal_number, void (*handler)(int)) {
  sigset_t none;
  sigemptyset(&none);
  SetDisposition(signal_number, handler, none);
}

// Ends the process by the same signal once the terminal and the files are
// in order; the signal stays blocked until the handler returns.
void OnTermination(int signal_number) {
  RestoreTerminalFromHandler();
  DiscardUnfinishedOutput();
  SetDisposition(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// A stop (SIGTSTP): the terminal as it was found while the process is stopped.
void OnStop(int /*signal_number*/) {
  const int saved_errno = errno;
  RestoreTerminalFromHandler();
  SetDisposition(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until continued
  SetDisposition(SIGTSTP, OnStop);
  errno = saved_errno;
}

// Continued: raw mode again, and the prompt and the line typed so far are
// shown again by the line reader.
void OnContinue(int /*signal_number*/) {
  const int saved_errno = errno;
  const int fd = raw_terminal;
  if (fd >= 0) {
    SetTerminal(fd, raw_settings);
    redraw_pending = 1;
  }
  errno = saved_errno;
}

}  // namespace

std::unique_ptr<Console> OpenConsole() {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::make_unique<StreamConsole>();
  return std::make_unique<TerminalConsole>(fd);
}

void InstallSignalHandlers() {
  SetDisposition(SIGINT, OnBreak);
  SetDisposition(SIGPIPE, SIG_IGN);
  SetDisposition(SIGTSTP, OnStop);
  SetDisposition(SIGCONT, OnContinue);
  // One termination handler at a time.
  const sigset_t all = TerminationSignalSet();
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&all, signal_number) != 1) continue;
    struct sigaction current = {};
    // A signal ignored by whoever started the tool (nohup) stays ignored.
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      continue;
    }
    SetDisposition(signal_number, OnTermination, all);
  }
}

}  // namespace tunetab
