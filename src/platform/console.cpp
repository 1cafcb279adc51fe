// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "failure.h"
#include "platform/files.h"
#include "platform/line_editor.h"

namespace tunetab {
namespace {

constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr const char* kBreakEcho = "^C\r\n";
constexpr int kEscapeWaitMs = 50;

volatile std::sig_atomic_t break_pressed = 0;

// The terminal settings to restore while the terminal is in raw mode, for
// the signal handlers; raw_terminal is -1 otherwise.
struct termios saved_terminal;
volatile std::sig_atomic_t raw_terminal = -1;

void RestoreTerminal() noexcept {
  const int fd = raw_terminal;
  if (fd < 0) return;
  ::tcsetattr(fd, TCSANOW, &saved_terminal);
  raw_terminal = -1;
}

// Writes all of text to fd; a failure stores its code.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      SetIoError(written < 0 ? ErrorCodeFor(errno) : std::uint16_t{kDiskWriteError});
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

// Waits for one byte from fd, at most wait_ms (-1: for ever). SIGINT is
// held back while the break flag is tested and let in only during the
// wait, so a break just before the wait is not missed.
KeyRead ReadKey(int fd, int wait_ms, int& key) {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ::sigprocmask(SIG_BLOCK, &interrupt, &previous);
  int ready = -1;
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
    SetIoError(ErrorCodeFor(wait_error));
    return KeyRead::kEnded;
  }
  unsigned char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) {
    key = byte;
    return KeyRead::kKey;
  }
  if (got < 0 && errno == EINTR) return break_pressed != 0 ? KeyRead::kBreak : KeyRead::kNone;
  if (got < 0) SetIoError(ErrorCodeFor(errno));
  return KeyRead::kEnded;
}

// Signals, flow control, input translation, echo and output processing
// off, one byte at a time.
bool EnterRawMode(int fd) {
  struct termios raw;
  if (::tcgetattr(fd, &raw) != 0) {
    SetIoError(ErrorCodeFor(errno));
    return false;
  }
  saved_terminal = raw;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_terminal = fd;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    raw_terminal = -1;
    SetIoError(ErrorCodeFor(errno));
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

  void ClearScreen() override { Write(kClearScreen); }

  bool ReadLine(std::string& line) override {
    if (IoErrorPending()) return false;
    if (break_pressed != 0) Break(fd_);
    if (!EnterRawMode(fd_)) return false;
    struct RawModeGuard {
      ~RawModeGuard() { RestoreTerminal(); }
    } guard;
    StartLine(editor_);
    for (;;) {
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
};

// Without a terminal: lines from standard input, text to standard output.
class StreamConsole final : public DescriptorConsole {
 public:
  StreamConsole() : DescriptorConsole(STDOUT_FILENO) {}

  void ClearScreen() override {}

  bool ReadLine(std::string& line) override {
    if (IoErrorPending()) return false;
    if (break_pressed != 0) Break(STDOUT_FILENO);
    std::string text;
    bool any = false;
    for (;;) {
      int byte = 0;
      const KeyRead read = ReadKey(STDIN_FILENO, -1, byte);
      if (read == KeyRead::kBreak) Break(STDOUT_FILENO);
      if (read == KeyRead::kNone) continue;
      if (read == KeyRead::kEnded) {
        if (!any || IoErrorPending()) return false;
        break;  // a last line without a line end
      }
      any = true;
      if (byte == '\n') break;
      if (text.size() < kMaxTypedLine + 1) text.push_back(static_cast<char>(byte));
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > kMaxTypedLine) text.resize(kMaxTypedLine);
    line = text + "\r\n";
    // The line end a terminal would echo: what follows starts on its own line.
    Write("\r\n");
    return true;
  }
};

void OnBreak(int /*signal_number*/) { break_pressed = 1; }

void OnTermination(int signal_number) {
  RestoreTerminal();
  DiscardUnfinishedOutput();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns at a break
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

std::unique_ptr<Console> OpenConsole() {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::make_unique<StreamConsole>();
  return std::make_unique<TerminalConsole>(fd);
}

void InstallSignalHandlers() {
  Handle(SIGINT, OnBreak);
  Handle(SIGTERM, OnTermination);
  Handle(SIGHUP, OnTermination);
}

}  // namespace tunetab
