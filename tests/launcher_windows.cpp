// SPDX-License-Identifier: MIT
// Run on Windows: the child is a detached process, so it has no console
// and CONIN$ cannot be opened; its standard input is a pipe (or NUL) and its
// output goes to temporary files. The POSIX-only parts of a launch are
// refused.
#include "launcher.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what + (": error " + std::to_string(::GetLastError())));
}

// Closes a handle when it goes out of scope.
struct OwnedHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : handle(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) ::CloseHandle(handle);
  }
};

SECURITY_ATTRIBUTES Inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

// An inheritable temporary file, removed when its handle is closed.
HANDLE TemporaryOutput() {
  std::wstring dir(MAX_PATH + 1, L'\0');
  dir.resize(::GetTempPathW(static_cast<DWORD>(dir.size()), dir.data()));
  std::wstring name(MAX_PATH + 1, L'\0');
  Require(::GetTempFileNameW(dir.c_str(), L"out", 0, name.data()) != 0, "GetTempFileName");
  SECURITY_ATTRIBUTES attributes = Inheritable();
  const HANDLE file =
      ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  Require(file != INVALID_HANDLE_VALUE, "CreateFile of an output file");
  return file;
}

std::string Contents(HANDLE file) {
  Require(::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER,
          "SetFilePointer");
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// What the tests on Windows use: text or null input, captured output, no
// job, identity, limits or ignored signals.
void RequireSupported(const Launch& launch) {
  const bool supported = (launch.input == Input::kNull || launch.input == Input::kText) &&
                         launch.out == Output::kCapture && launch.err == Output::kCapture &&
                         launch.group == Group::kNewSession && !launch.identity &&
                         !launch.file_size_limit && launch.ignored_signals.empty() &&
                         launch.env.empty() && !launch.argv.empty();
  if (!supported) throw std::invalid_argument("not a launch the Windows tests make");
}

// Standard input: NUL, or a pipe large enough for the whole text, whose
// write end the child does not inherit.
void OpenInput(const Launch& launch, OwnedHandle& read, OwnedHandle& write) {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  if (launch.input == Input::kNull) {
    read.handle = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &attributes, OPEN_EXISTING, 0, nullptr);
    Require(read.handle != INVALID_HANDLE_VALUE, "CreateFile NUL");
    return;
  }
  Require(::CreatePipe(&read.handle, &write.handle, &attributes,
                       static_cast<DWORD>(launch.text.size()) + 4096) != 0,
          "CreatePipe");
  Require(::SetHandleInformation(write.handle, HANDLE_FLAG_INHERIT, 0) != 0,
          "SetHandleInformation");
}

std::wstring CommandLine(const fs::path& program, const std::vector<std::string>& argv) {
  std::wstring command_line = Quoted(program.wstring());
  for (std::size_t i = 1; i < argv.size(); ++i) {
    command_line += L" " + Quoted(fs::path(argv[i]).wstring());
  }
  return command_line;
}

}  // namespace

int ExitCode(int status) { return status; }

int EndingSignal(int /*status*/) { return 0; }

Ended RunProgram(const Launch& launch) {
  RequireSupported(launch);
  const OwnedHandle out(TemporaryOutput());
  const OwnedHandle err(TemporaryOutput());

  OwnedHandle input_read;
  OwnedHandle input_write;
  OpenInput(launch, input_read, input_write);
  const fs::path program = fs::absolute(launch.argv.at(0));
  std::wstring command_line = CommandLine(program, launch.argv);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_read.handle;
  startup.hStdOutput = out.handle;
  startup.hStdError = err.handle;
  PROCESS_INFORMATION process{};
  // Wine's process creation fails now and then with an internal error
  // before the program starts (seen once in ten full runs on a busy
  // machine); the start, never the program, is tried again.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && started == 0; ++attempt) {
    if (attempt > 0) ::Sleep(100);
    started = ::CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr,
                               TRUE, DETACHED_PROCESS, nullptr,
                               fs::absolute(launch.dir).wstring().c_str(), &startup, &process);
    if (started == 0 && ::GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (started == 0) std::fputs("launcher: Wine refused the start (internal error); again\n", stderr);
  }
  Require(started != 0, "CreateProcess");
  const OwnedHandle child(process.hProcess);
  const OwnedHandle thread(process.hThread);
  ::CloseHandle(input_read.handle);
  input_read.handle = INVALID_HANDLE_VALUE;

  if (launch.input == Input::kText) {
    // The pipe holds all of it: a child that exits without reading is no
    // deadlock.
    DWORD written = 0;
    ::WriteFile(input_write.handle, launch.text.data(), static_cast<DWORD>(launch.text.size()),
                &written, nullptr);
    ::CloseHandle(input_write.handle);
    input_write.handle = INVALID_HANDLE_VALUE;
  }
  Require(::WaitForSingleObject(child.handle, INFINITE) == WAIT_OBJECT_0, "WaitForSingleObject");
  DWORD exit_code = 0;
  Require(::GetExitCodeProcess(child.handle, &exit_code) != 0, "GetExitCodeProcess");

  const int status = static_cast<int>(exit_code);
  return {status, ExitCode(status), EndingSignal(status), Contents(out.handle),
          Contents(err.handle)};
}

}  // namespace tunetab::testing
