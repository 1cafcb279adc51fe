// SPDX-License-Identifier: MIT
// Entry states from the Win32 file times (100 ns units); directories are
// opened with backup semantics to set theirs. Names with "/", as the
// tests write them.
#include <gtest/gtest.h>
#include <windows.h>

#include "entry_state.h"
#include "scratch_dir.h"

namespace tunetab::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNanosecondsPerTick = 100;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

}  // namespace

EntryState StateOf(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_NE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data), 0) << path;
  EntryState state;
  state.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!state.directory) state.bytes = ReadBytes(path);
  state.mtime_ns = Ticks(data.ftLastWriteTime) * kNanosecondsPerTick;
  return state;
}

Snapshot Take(const fs::path& dir) {
  Snapshot snapshot = {{".", StateOf(dir)}};
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    snapshot[fs::relative(entry.path(), dir).generic_string()] = StateOf(entry.path());
  }
  return snapshot;
}

void AgeEverything(const fs::path& dir) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t old =
      static_cast<std::uint64_t>(Ticks(now) - 400LL * 24 * 3600 * kTicksPerSecond);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(old);
  time.dwHighDateTime = static_cast<DWORD>(old >> 32);
  const auto age = [&](const fs::path& path) {
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    EXPECT_NE(::SetFileTime(handle, &time, &time, &time), 0) << path;
    ::CloseHandle(handle);
  };
  for (const auto& entry : fs::recursive_directory_iterator(dir)) age(entry.path());
  age(dir);
}

}  // namespace tunetab::testing
