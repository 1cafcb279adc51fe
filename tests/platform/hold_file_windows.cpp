// SPDX-License-Identifier: MIT
// Another program holding a file, for the tests of the file services: an
// editor or a virus scanner. Waits up to WAIT_MS for PATH to open with the
// given sharing, says "held" (or "refused ERROR") on standard output, then
// holds it for HOLD_MS, or until standard input closes when HOLD_MS is -1.
// Usage: hold_file PATH none|read|read-write|all WAIT_MS HOLD_MS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: hold_file PATH none|read|read-write|all WAIT_MS HOLD_MS\n", stderr);
    return 2;
  }
  const std::wstring path = std::filesystem::path(argv[1]).wstring();
  DWORD share = 0;
  if (std::strcmp(argv[2], "read") == 0) share = FILE_SHARE_READ;
  if (std::strcmp(argv[2], "read-write") == 0) share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (std::strcmp(argv[2], "all") == 0) {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  const ULONGLONG wait_ms = std::strtoull(argv[3], nullptr, 10);
  const long hold_ms = std::strtol(argv[4], nullptr, 10);

  const ULONGLONG start = ::GetTickCount64();
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    handle = ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    // Not there yet is no refusal.
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) error = ::GetLastError();
    if (::GetTickCount64() - start >= wait_ms) {
      std::printf("refused %lu\n", error);
      return 3;
    }
    ::Sleep(1);
  }
  std::puts("held");
  std::fflush(stdout);
  if (hold_ms >= 0) {
    ::Sleep(static_cast<DWORD>(hold_ms));
  } else {
    char unused = 0;
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &unused, 1, &got, nullptr) != 0 &&
           got > 0) {
    }
  }
  ::CloseHandle(handle);
  return 0;
}
