// SPDX-License-Identifier: MIT
// The directory lock where the directory cannot be read: a 0333 directory
// and a 1733 drop box. Two runs around an edit of nums.txt always leave one
// run's pair of tables and no lock file; where no lock can be had at all,
// the run says so and ends before it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "expected_tables.h"
#include "platform/test_users.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOtherList = "100 MHz CLOCK\r\n  10.700000\r\n10\r\n1000\r\n100000\r\n";

using Pair = std::pair<std::string, std::string>;

Pair TablesOf(const std::string& list) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", list);
  EXPECT_EQ(RunTool(dir.path(), {}).exit_code, 0);
  return {ReadBytes(dir / "iftable.inc"), ReadBytes(dir / "decades.inc")};
}

struct DirectorySetup {
  const char* name;
  fs::perms mode;
  uid_t owner;           // of the directory (the user owns the old tables)
  bool first_as_nobody;  // else as root
  bool second_as_nobody;
};

TEST(UnreadableDirectory, ConcurrentRunsNeverGiveAMixedPair) {
#ifdef TUNETAB_SANITIZED_TOOL
  constexpr int kPairs = 48;  // per setup; the sanitized tool starts slowly
#else
  constexpr int kPairs = 96;
#endif
  constexpr int kSideBySide = 8;
  const Pair example = {std::string(kExampleIfTable), ExampleDecadesTable()};
  const Pair other = TablesOf(kOtherList);
  const DirectorySetup setups[] = {
      {"0333, the user's own", fs::perms(0333), kNobody, true, true},
      {"1733 drop box", fs::perms(01733), 0, true, true},
      {"0333, root and the user", fs::perms(0333), kNobody, false, true},
  };
  const ScratchDir scratch;
  fs::permissions(scratch.path(), fs::perms(0755));
  int pairs = 0;
  int failed = 0;
  int mixed = 0;
  for (const DirectorySetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    for (int batch = 0; batch < kPairs / kSideBySide; ++batch) {
      std::vector<fs::path> dirs;
      std::vector<std::unique_ptr<ToolProcess>> firsts;
      std::vector<std::unique_ptr<ToolProcess>> seconds;
      for (int i = 0; i < kSideBySide; ++i) {
        const fs::path dir = scratch / ("pair" + std::to_string(i));
        dirs.push_back(dir);
        if (fs::exists(dir)) fs::permissions(dir, fs::perms(0755));
        fs::remove_all(dir);
        fs::create_directory(dir);
        WriteBytes(dir / "nums.txt", ExampleListFile());
        WriteBytes(dir / "iftable.inc", "; earlier iftable.inc\r\n");
        WriteBytes(dir / "decades.inc", "; earlier decades.inc\r\n");
        for (const char* name : {"iftable.inc", "decades.inc"}) {
          ASSERT_EQ(::chown((dir / name).c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chown(dir.c_str(), setup.owner, setup.owner), 0);
        fs::permissions(dir, setup.mode);
      }
      for (int i = 0; i < kSideBySide; ++i) {
        firsts.push_back(std::make_unique<ToolProcess>(
            dirs[i], ToolStart{.as_ordinary_user = setup.first_as_nobody}));
        WriteBytes(dirs[i] / "nums.txt.new", kOtherList);
        fs::rename(dirs[i] / "nums.txt.new", dirs[i] / "nums.txt");
        seconds.push_back(std::make_unique<ToolProcess>(
            dirs[i], ToolStart{.as_ordinary_user = setup.second_as_nobody}));
      }
      for (int i = 0; i < kSideBySide; ++i) {
        const ToolEnd a = firsts[i]->Wait();
        const ToolEnd b = seconds[i]->Wait();
        fs::permissions(dirs[i], fs::perms(0755));
        ++pairs;
        if (a.exit_code != 0 || b.exit_code != 0) ++failed;
        EXPECT_EQ(a.exit_code, 0) << a.out << a.err;
        EXPECT_EQ(b.exit_code, 0) << b.out << b.err;
        const Pair tables = {ReadBytes(dirs[i] / "iftable.inc"),
                             ReadBytes(dirs[i] / "decades.inc")};
        const bool whole = tables == example || tables == other;
        if (!whole) ++mixed;
        EXPECT_TRUE(whole);
        EXPECT_EQ(EntryNames(dirs[i]),
                  (std::set<std::string>{"nums.txt", "iftable.inc", "decades.inc"}));
      }
      if (HasFailure()) break;
    }
  }
  std::cout << pairs << " concurrent pairs in unreadable directories, " << failed
            << " with a failed run, " << mixed << " with a mixed pair of tables\n";
}

// The lock file and the file system's sync under faults: every call of
// each kind fails in turn with EIO; each table is its old bytes or the new
// ones, the exit code is 0 or the fault's, and only a lock file that could
// not be locked or removed is left behind.
TEST(UnreadableDirectory, FaultsLoseNothing) {
  const ScratchDir dir;
  const ScratchDir marks;
  fs::permissions(marks.path(), fs::perms(0777));
  const fs::path mark = marks / "fired";
  const std::string old_if = "; earlier iftable.inc\r\n";
  const std::string old_decades = "; earlier decades.inc\r\n";
  long runs = 0;
  long fired_runs = 0;
  for (const char* kind : {"open", "fstat", "lstat", "flock", "fchmod", "mkostemp", "write",
                           "fsync", "syncfs", "close", "rename", "unlink"}) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(kind) + " #" + std::to_string(nth));
      ASSERT_LT(nth, 100);
      fs::permissions(dir.path(), fs::perms(0755));
      for (const std::string& name : EntryNames(dir.path())) fs::remove_all(dir / name);
      WriteBytes(dir / "nums.txt", ExampleListFile());
      WriteBytes(dir / "iftable.inc", old_if);
      WriteBytes(dir / "decades.inc", old_decades);
      for (const char* name : {"iftable.inc", "decades.inc"}) {
        ASSERT_EQ(::chown((dir / name).c_str(), kNobody, kNobody), 0);
      }
      ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
      fs::permissions(dir.path(), fs::perms(0333));
      fs::remove(mark);
      const ToolEnd end = RunTool(
          dir.path(), {.env = FaultEnvironment(kind, nth, EIO, mark), .as_ordinary_user = true});
      fs::permissions(dir.path(), fs::perms(0755));
      const bool fired = fs::exists(mark);
      ++runs;
      if (fired) ++fired_runs;
      EXPECT_TRUE(end.exit_code == 0 || (fired && end.exit_code == 162)) << end.out << end.err;
      const std::string if_now = ReadBytes(dir / "iftable.inc");
      const std::string decades_now = ReadBytes(dir / "decades.inc");
      EXPECT_TRUE(if_now == old_if || if_now == kExampleIfTable) << if_now;
      EXPECT_TRUE(decades_now == old_decades || decades_now == ExampleDecadesTable());
      if (end.exit_code == 0) {
        EXPECT_EQ(if_now, kExampleIfTable);
        EXPECT_EQ(decades_now, ExampleDecadesTable());
      }
      std::set<std::string> entries = {"nums.txt", "iftable.inc", "decades.inc"};
      // A lock file that could not be locked is not removed either: it
      // is removed only by a holder of its lock.
      const std::string failed(kind);
      if ((failed == "unlink" || failed == "flock") && fired) entries.insert(".tunetab.lock");
      EXPECT_EQ(EntryNames(dir.path()), entries);
      if (!fired) break;
    }
  }
  std::cout << runs << " runs in a 0333 directory, " << fired_runs << " with a fault\n";
}

// Checks in a 0333 directory share its lock file; the last to end removes
// it (two ending at once may both find the other still holding it: then a
// later run removes it), so a check alone leaves none behind.
TEST(UnreadableDirectory, ChecksLeaveNoLockFile) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", ExampleListFile());
  ASSERT_EQ(RunTool(dir.path(), {}).exit_code, 0);
  const std::set<std::string> entries = EntryNames(dir.path());
  ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
  fs::permissions(dir.path(), fs::perms(0333));
  std::vector<std::unique_ptr<ToolProcess>> checks;
  for (int i = 0; i < 8; ++i) {
    checks.push_back(std::make_unique<ToolProcess>(
        dir.path(), ToolStart{.as_ordinary_user = true, .arguments = {"--check"}}));
  }
  for (const auto& check : checks) {
    const ToolEnd end = check->Wait();
    EXPECT_EQ(end.exit_code, 0) << end.out << end.err;
  }
  const ToolEnd alone = RunTool(dir.path(), {.as_ordinary_user = true, .arguments = {"--check"}});
  EXPECT_EQ(alone.exit_code, 0) << alone.out << alone.err;
  fs::permissions(dir.path(), fs::perms(0755));
  EXPECT_EQ(EntryNames(dir.path()), entries);
}

// A directory the user may only search: neither it nor a lock file in it
// can be locked, so the run ends with 5 and its sentence before it writes,
// though the tables themselves could be overwritten. A lock file planted
// as a link, a FIFO or a directory is never followed or opened for good.
TEST(UnreadableDirectory, NoLockNoWrite) {
  const struct {
    const char* name;
    fs::perms mode;
    std::string plant;  // what stands at the lock file's name
    int code;
    std::string sentence;
  } cases[] = {
      {"search only", fs::perms(0111), "", 5,
       "the directory cannot be read, and its lock file cannot be used: Permission denied"},
      {"lock file a link", fs::perms(0333), "link", 3,
       "the directory cannot be read, and its lock file cannot be used: Too many levels of "
       "symbolic links"},
      {"lock file a FIFO", fs::perms(0333), "fifo", 5,
       "the directory cannot be read, and its lock file cannot be used: Permission denied"},
      {"lock file a directory", fs::perms(0333), "directory", 5,
       "the directory cannot be read, and its lock file cannot be used: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    WriteBytes(dir / "nums.txt", ExampleListFile());
    WriteBytes(dir / "iftable.inc", "; earlier iftable.inc\r\n");
    WriteBytes(dir / "decades.inc", "; earlier decades.inc\r\n");
    fs::permissions(dir / "iftable.inc", fs::perms(0666));
    fs::permissions(dir / "decades.inc", fs::perms(0666));
    WriteBytes(dir / "elsewhere", "kept\n");
    if (c.plant == "link") fs::create_symlink("elsewhere", dir / ".tunetab.lock");
    if (c.plant == "fifo") {
      ASSERT_EQ(::mkfifo((dir / ".tunetab.lock").c_str(), 0666), 0);
    }
    if (c.plant == "directory") fs::create_directory(dir / ".tunetab.lock");
    const std::set<std::string> entries = EntryNames(dir.path());
    fs::permissions(dir.path(), c.mode);
    const ToolEnd end = RunTool(dir.path(), {.as_ordinary_user = true});
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(end.exit_code, c.code) << end.out << end.err;
    EXPECT_EQ(end.err, "tunetab: cannot lock '" + dir.path().string() + "': " + c.sentence + "\n");
    EXPECT_EQ(ReadBytes(dir / "iftable.inc"), "; earlier iftable.inc\r\n");
    EXPECT_EQ(ReadBytes(dir / "decades.inc"), "; earlier decades.inc\r\n");
    EXPECT_EQ(ReadBytes(dir / "elsewhere"), "kept\n");
    EXPECT_EQ(EntryNames(dir.path()), entries);
  }
}

}  // namespace
}  // namespace tunetab::testing
