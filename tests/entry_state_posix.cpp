// SPDX-License-Identifier: MIT
// Entry states from lstat: links, FIFOs and devices by their kind, times in
// nanoseconds, a link's own time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "entry_state.h"
#include "scratch_dir.h"

namespace tunetab::testing {

namespace fs = std::filesystem;

EntryState StateOf(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  EntryState state;
  state.directory = S_ISDIR(info.st_mode);
  if (S_ISLNK(info.st_mode)) {
    state.bytes = "link to " + fs::read_symlink(path).string();
  } else if (S_ISFIFO(info.st_mode)) {
    state.bytes = "fifo";
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    state.bytes = "device " + std::to_string(info.st_rdev);
  } else if (!state.directory) {
    state.bytes = ReadBytes(path);
  }
  state.mtime_ns = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  return state;
}

Snapshot Take(const fs::path& dir) {
  Snapshot snapshot = {{".", StateOf(dir)}};
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    snapshot[fs::relative(entry.path(), dir).string()] = StateOf(entry.path());
  }
  return snapshot;
}

void AgeEverything(const fs::path& dir) {
  const struct timespec old = {std::time(nullptr) - 400L * 24 * 3600, 0};
  const struct timespec times[2] = {old, old};
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    EXPECT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  EXPECT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

}  // namespace tunetab::testing
