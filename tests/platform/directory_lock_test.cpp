// SPDX-License-Identifier: MIT
// The directory lock on each host: a second holder waits, up to its
// patience, then gets 33; once the first gives it up the second gets it;
// another directory has a lock of its own; nothing is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/files.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Tries the lock of the current directory from another thread: the code it
// ended with, 0 when it got the lock.
int LockFromAnotherThread(milliseconds patience) {
  int code = -1;
  std::thread other([&] {
    DirectoryLock lock;
    code = LockDirectory(lock, patience).code;
    if (code == 0 && lock.host == -1) code = -2;  // no lock taken
  });
  other.join();
  return code;
}

TEST(DirectoryLock, OneHolderAtATime) {
  const ScratchDir dir;
  const ScratchDir other_dir;
  const fs::path start = fs::current_path();
  fs::current_path(dir.path());
  {
    DirectoryLock held;
    ASSERT_EQ(LockDirectory(held).code, 0);
    ASSERT_NE(held.host, -1);
    EXPECT_EQ(LockFromAnotherThread(milliseconds(200)), kDirectoryLocked);
    EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});

    fs::current_path(other_dir.path());
    EXPECT_EQ(LockFromAnotherThread(milliseconds(200)), 0);
    fs::current_path(dir.path());
  }
  EXPECT_EQ(LockFromAnotherThread(milliseconds(200)), 0);
  fs::current_path(start);
  EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace tunetab::testing
