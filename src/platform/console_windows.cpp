// SPDX-License-Identifier: MIT
// The console on the Win32 API: the process's console itself (CONIN$ and
// CONOUT$) with the line editor on raw key events, or, without a console,
// standard input and output.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <array>
#include <cstdio>
#include <string>

#include "failure.h"
#include "platform/files.h"
#include "platform/line_editor.h"

namespace tunetab {
namespace {

constexpr const char* kBreakEcho = "^C\r\n";

// Standard output and error in binary mode from the start, before any
// option is read: the help, the report and the check's lines are the same
// bytes as on Linux, not LF turned into CR LF by the C runtime.
const bool binary_standard_streams = [] {
  return _setmode(_fileno(stdout), _O_BINARY) != -1 && _setmode(_fileno(stderr), _O_BINARY) != -1;
}();

// Set by the control handler on Ctrl-C and Ctrl-Break; the event wakes a
// wait for a key.
volatile LONG break_pressed = 0;
HANDLE break_event = nullptr;

// The input mode to restore while the console is in raw mode, for the
// control handler; raw_console is null otherwise.
DWORD saved_mode = 0;
HANDLE volatile raw_console = nullptr;

void RestoreConsole() noexcept {
  const HANDLE input = ::InterlockedExchangePointer(const_cast<HANDLE*>(&raw_console), nullptr);
  if (input != nullptr) ::SetConsoleMode(input, saved_mode);
}

bool BreakFlag() { return break_pressed != 0; }

void StoreLastError() {
  const DWORD error = ::GetLastError();
  StoreRefusal(ErrorCodeFor(static_cast<int>(error)), "use the console",
               "Windows error " + std::to_string(error));
}

// Writes all of text to handle; a failure stores its code.
void WriteAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0) {
      return StoreLastError();
    }
    if (written == 0)
      return StoreRefusal(kDiskWriteError, "write to the console", "no byte written");
    text.remove_prefix(written);
  }
}

[[noreturn]] void Break(HANDLE output) {
  WriteAll(output, kBreakEcho);
  throw BreakKey{};
}

// Line input and echo off: each key comes as an input record. Ctrl-C and
// Ctrl-Break stay with the system, which hands them to the control handler.
bool EnterRawMode(HANDLE input) {
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode) == 0) {
    StoreLastError();
    return false;
  }
  saved_mode = mode;
  raw_console = input;
  const DWORD raw = (mode | ENABLE_PROCESSED_INPUT) &
                    ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
  if (::SetConsoleMode(input, raw) == 0) {
    raw_console = nullptr;
    StoreLastError();
    return false;
  }
  return true;
}

enum class KeyRead { kKeys, kBreak, kEnded };

// Waits for the next input event; the keys of a key press (its repeat
// count times) go to keys as bytes: cursor and function keys give none,
// and characters beyond 8 bits are dropped.
KeyRead ReadKeys(HANDLE input, std::wstring& keys) {
  keys.clear();
  const std::array<HANDLE, 2> waits = {input, break_event};
  const DWORD count = break_event != nullptr ? 2 : 1;
  const DWORD woke = ::WaitForMultipleObjects(count, waits.data(), FALSE, INFINITE);
  if (BreakFlag()) return KeyRead::kBreak;
  if (woke == WAIT_FAILED) {
    StoreLastError();
    return KeyRead::kEnded;
  }
  INPUT_RECORD record{};
  DWORD got = 0;
  if (::ReadConsoleInputW(input, &record, 1, &got) == 0) {
    StoreLastError();
    return KeyRead::kEnded;
  }
  if (got == 0 || record.EventType != KEY_EVENT) return KeyRead::kKeys;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const wchar_t c = key.uChar.UnicodeChar;
  if (key.bKeyDown == 0 || c == 0 || c > 0xFF) return KeyRead::kKeys;
  keys.assign(key.wRepeatCount == 0 ? 1 : key.wRepeatCount, c);
  return KeyRead::kKeys;
}

// What both consoles share: text to one handle, the break flag and the
// report on standard output.
class HandleConsole : public Console {
 public:
  explicit HandleConsole(HANDLE output) : output_(output) {}

  void Write(std::string_view text) override {
    if (!IoErrorPending()) WriteAll(output_, text);
  }
  void ShowBreak() override { Write(kBreakEcho); }
  bool BreakPressed() override { return BreakFlag(); }
  void WriteReport(std::string_view text) override {
    WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), text);
  }

 protected:
  HANDLE output() const { return output_; }

 private:
  HANDLE output_;
};

// The process's console: the screen cleared through its buffer, keys
// through the line editor.
class WindowsConsole final : public HandleConsole {
 public:
  WindowsConsole(HANDLE input, HANDLE screen) : HandleConsole(screen), input_(input) {}
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;
  ~WindowsConsole() override {
    RestoreConsole();
    ::CloseHandle(input_);
    ::CloseHandle(output());
  }

  // Blanks the whole buffer in the current colours, cursor to the top left.
  void ClearScreen() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (IoErrorPending() || ::GetConsoleScreenBufferInfo(output(), &info) == 0) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD origin = {0, 0};
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(output(), L' ', cells, origin, &done);
    ::FillConsoleOutputAttribute(output(), info.wAttributes, cells, origin, &done);
    ::SetConsoleCursorPosition(output(), origin);
  }

  bool ReadLine(std::string& line) override {
    if (IoErrorPending()) return false;
    if (BreakFlag()) Break(output());
    if (!EnterRawMode(input_)) return false;
    struct RawModeGuard {
      ~RawModeGuard() { RestoreConsole(); }
    } guard;
    StartLine(editor_);
    std::wstring keys;
    for (;;) {
      const KeyRead read = ReadKeys(input_, keys);
      if (read == KeyRead::kBreak) Break(output());
      if (read == KeyRead::kEnded) return false;
      for (const wchar_t key : keys) {
        if (Feed(static_cast<int>(key), line)) return true;
        // Esc is a key of its own here, never the start of a sequence.
        if (key == 0x1B && Feed(kEscapeTimeout, line)) return true;
        if (IoErrorPending()) return false;
      }
    }
  }

 private:
  // One key to the editor and its echo to the screen; true when the line
  // is complete.
  bool Feed(int key, std::string& line) {
    const EditStep step = FeedKey(editor_, key);
    if (step.action == EditAction::kBreak) {
      WriteAll(output(), step.echo);
      Break(output());
    }
    Write(step.echo);
    const bool entered = step.action == EditAction::kEnter;
    if (entered) line = editor_.line + "\r\n";
    return entered;
  }

  HANDLE input_;
  LineEditor editor_;
};

// Without a console: lines from standard input, text to standard output.
class StreamConsole final : public HandleConsole {
 public:
  StreamConsole()
      : HandleConsole(::GetStdHandle(STD_OUTPUT_HANDLE)),
        input_(::GetStdHandle(STD_INPUT_HANDLE)) {}

  void ClearScreen() override {}

  bool ReadLine(std::string& line) override {
    if (IoErrorPending()) return false;
    if (BreakFlag()) Break(output());
    StreamLine typed;
    for (;;) {
      char byte = 0;
      DWORD got = 0;
      const BOOL ok = ::ReadFile(input_, &byte, 1, &got, nullptr);
      if (BreakFlag()) Break(output());
      if (ok == 0 || got == 0) {
        // The writer closing a pipe is its end, not a failure.
        const DWORD error = ok == 0 ? ::GetLastError() : ERROR_SUCCESS;
        if (error != ERROR_SUCCESS && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
          StoreRefusal(ErrorCodeFor(static_cast<int>(error)), "read standard input",
                       "Windows error " + std::to_string(error));
        }
        if (!typed.any || IoErrorPending()) return false;
        break;  // a last line without a line end
      }
      if (FeedStreamByte(typed, byte)) break;
    }
    line = FinishStreamLine(typed);
    // The line end a console would echo: what follows starts on its own line.
    Write("\r\n");
    return true;
  }

 private:
  HANDLE input_;
};

HANDLE OpenConsoleDevice(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// Ctrl-C and Ctrl-Break record the break key; closing the console, logging
// off and shutting down restore the console and remove an unfinished
// output file before the process ends.
BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ::InterlockedExchange(&break_pressed, 1);
      if (break_event != nullptr) ::SetEvent(break_event);
      return TRUE;
    default:
      RestoreConsole();
      DiscardUnfinishedOutput();
      return FALSE;
  }
}

}  // namespace

std::unique_ptr<Console> OpenConsole() {
  const HANDLE input = OpenConsoleDevice(L"CONIN$");
  const HANDLE screen = OpenConsoleDevice(L"CONOUT$");
  if (input != INVALID_HANDLE_VALUE && screen != INVALID_HANDLE_VALUE) {
    return std::make_unique<WindowsConsole>(input, screen);
  }
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  if (screen != INVALID_HANDLE_VALUE) ::CloseHandle(screen);
  return std::make_unique<StreamConsole>();
}

void InstallSignalHandlers() {
  break_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

}  // namespace tunetab
