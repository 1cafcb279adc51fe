// SPDX-License-Identifier: MIT
// Standard output and error as Windows shows them: at a console through
// its wide output, so that a character shows as itself whatever the
// console's code page; redirected, the UTF-8 bytes that the manifest
// declares. Every line ends in CR LF on both streams, as the report line
// does.
#include "platform/streams_windows.h"

#include <array>
#include <cstddef>

#include "bounded.h"
#include "failure.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/wide_windows.h"

namespace tunetab {
namespace {

// The pieces of text written at once: at most kPieceBytes of UTF-8, whose
// LFs may each take a CR more.
constexpr std::size_t kPieceBytes = 256;
using Piece = BoundedText<2 * kPieceBytes>;

// The next piece of text, ending on a whole character, each LF not after a
// CR as CR LF; previous is the byte before the piece (0 at the start).
Piece TakePiece(std::string_view& text, char& previous) {
  const std::size_t bytes = WholeCharacters(text, kPieceBytes);
  Piece piece;
  for (std::size_t i = 0; i < bytes; ++i) {
    if (text[i] == '\n' && previous != '\r') piece.push_back('\r');
    piece.push_back(text[i]);
    previous = text[i];
  }
  text.remove_prefix(bytes);
  return piece;
}

IoError StreamFailure(DWORD error, const char* operation) {
  BoundedText<32> message("Windows error ");
  AppendDecimal(message, error);
  return Refusal(ErrorCodeFor(static_cast<int>(error)), operation, message);
}

IoError NothingWritten(const char* operation) {
  return Refusal(kDiskWriteError, operation, "no byte written");
}

IoError WriteWide(HANDLE handle, std::string_view piece, const char* operation) {
  WideText<Piece::capacity()> wide;
  ToWide(piece, wide);  // a byte of UTF-8 never gives more than one unit
  std::wstring_view rest = wide.View();
  while (!rest.empty()) {
    DWORD written = 0;
    if (::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ==
        0) {
      return StreamFailure(::GetLastError(), operation);
    }
    if (written == 0) return NothingWritten(operation);
    rest.remove_prefix(written);
  }
  return {};
}

IoError WriteBytes(HANDLE handle, std::string_view piece, const char* operation) {
  while (!piece.empty()) {
    DWORD written = 0;
    if (::WriteFile(handle, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) ==
        0) {
      const DWORD error = ::GetLastError();
      // A reader that has gone only loses the text, as on POSIX.
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) return {};
      return StreamFailure(error, operation);
    }
    if (written == 0) return NothingWritten(operation);
    piece.remove_prefix(written);
  }
  return {};
}

}  // namespace

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

IoError WriteStandardText(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  const char* const operation =
      which == STD_ERROR_HANDLE ? "write to standard error" : "write to standard output";
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  const bool console = IsConsole(handle);
  char previous = 0;
  while (!text.empty()) {
    const Piece piece = TakePiece(text, previous);
    if (IoError error =
            console ? WriteWide(handle, piece, operation) : WriteBytes(handle, piece, operation)) {
      return error;
    }
  }
  return {};
}

void WaitForKeyInOwnConsole() {
  // Answers redirected: a script's run, not a window's.
  if (!IsConsole(::GetStdHandle(STD_INPUT_HANDLE))) return;
  std::array<DWORD, 2> processes{};
  if (::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) != 1) return;
  const HANDLE input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && screen != INVALID_HANDLE_VALUE &&
      ::GetConsoleMode(input, &mode) != 0) {
    // Key by key, without echo: any key pressed after the line ends the
    // wait (Ctrl-C stays with the control handler).
    ::SetConsoleMode(input, (mode | ENABLE_PROCESSED_INPUT) &
                                ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                    ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
    ::FlushConsoleInputBuffer(input);
    Piece line("\n");
    line.append(kPressAKey).append("\n");
    WriteWide(screen, line, "the console");
    for (;;) {
      INPUT_RECORD record{};
      DWORD got = 0;
      if (::ReadConsoleInputW(input, &record, 1, &got) == 0) break;
      if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) break;
    }
    ::SetConsoleMode(input, mode);
  }
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  if (screen != INVALID_HANDLE_VALUE) ::CloseHandle(screen);
}

void WriteToStandardError(std::string_view text) { WriteStandardText(STD_ERROR_HANDLE, text); }

bool WriteToStandardOutput(std::string_view text) {
  return !WriteStandardText(STD_OUTPUT_HANDLE, text);
}

}  // namespace tunetab
