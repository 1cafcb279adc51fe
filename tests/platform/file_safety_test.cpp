// SPDX-License-Identifier: MIT
// The built tool where others share its directory: links it must not
// follow, a nums.txt that appears during the dialogue, concurrent runs,
// FIFOs and devices, other users' owners and groups, the file-size limit, a
// temporary file that cannot be removed and Ctrl-Z on standard input. Only
// files and exit codes are asserted, never times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "expected_tables.h"
#include "platform/run_scenes.h"
#include "platform/test_users.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kHang = std::chrono::seconds(30);  // a hung tool, not a speed goal

const std::string kOldIf = "; earlier iftable.inc\r\n";
const std::string kOldDecades = "; earlier decades.inc\r\n";

struct Start {
  std::vector<std::string> arguments{};
  std::vector<std::string> env{};  // NAME=value on top of the test's
  std::optional<uid_t> user{};     // run as this uid (with gid and groups below)
  gid_t group = kNoGroup;
  std::vector<gid_t> groups{};
  rlim_t file_size_limit = RLIM_INFINITY;
};

struct End {
  int exit_code = -1;
  int signal = 0;
  bool hung = false;  // killed after kHang
  std::string out;
  std::string err;
};

// The tool without a terminal, its standard input a pipe the test writes
// and closes, standard output and error in files.
Launch ToolLaunch(const fs::path& dir, const Start& start) {
  Launch launch{.argv = {ReachableTool()},
                .dir = dir,
                .env = start.env,
                .input = Input::kPipe,
                .file_size_limit = start.file_size_limit};
  launch.argv.insert(launch.argv.end(), start.arguments.begin(), start.arguments.end());
  if (start.user) {
    launch.identity =
        Identity{*start.user, start.group,
                 std::vector<std::uint32_t>(start.groups.begin(), start.groups.end())};
  }
  return launch;
}

class Tool {
 public:
  Tool(const fs::path& dir, const Start& start = {}) : child_(ToolLaunch(dir, start)) {}

  void Type(const std::string& text) { child_.Write(text); }
  void CloseInput() { child_.CloseInput(); }
  bool Running() { return !child_.Poll(); }
  // Waits until standard output holds text; false when the tool ended or hung.
  bool WaitForOut(const std::string& text) {
    const auto deadline = Clock::now() + kHang;
    while (child_.Out().find(text) == std::string::npos) {
      if (Clock::now() > deadline || child_.Poll()) {
        return child_.Out().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  End Wait() {
    CloseInput();
    End end;
    std::optional<int> status = child_.WaitFor(kHang);
    if (!status) {
      end.hung = true;
      ::kill(child_.pid(), SIGKILL);
      status = child_.Wait();
    }
    const Ended ended = child_.Result(*status);
    end.exit_code = ended.exit_code;
    end.signal = ended.signal;
    end.out = ended.out;
    end.err = ended.err;
    return end;
  }

 private:
  Child child_;
};

End RunIn(const fs::path& dir, const Start& start = {}, const std::string& input = "") {
  Tool tool(dir, start);
  tool.Type(input);
  return tool.Wait();
}

bool Reported(const End& end, int code) {
  char text[32];
  std::snprintf(text, sizeof text, "Runtime error %03d at ", code);
  return end.out.find(text) != std::string::npos;
}

// An entry as it stands: absent, a link (by its target), a directory, or
// a file's bytes.
std::optional<std::string> Content(const fs::path& file) {
  const fs::file_status status = fs::symlink_status(file);
  if (!fs::exists(status)) return std::nullopt;
  if (fs::is_symlink(status)) return "link to " + fs::read_symlink(file).string();
  if (fs::is_directory(status)) return "directory";
  return ReadBytes(file);
}

// The example nums.txt and earlier tables.
void PutExample(const fs::path& dir) {
  WriteBytes(dir / "nums.txt", ExampleListFile());
  WriteBytes(dir / "iftable.inc", kOldIf);
  WriteBytes(dir / "decades.inc", kOldDecades);
}

// ---------------------------------------------------------------------------
// Links: written through where the host would follow them, never onto
// nums.txt or the other table, never planted by another user in a shared
// directory. A refused run ends with 5 before any table is written.
struct LinkCase {
  std::string name;
  std::function<void(const fs::path& dir, const fs::path& outside)> prepare;
  int exit_code;
  std::optional<uid_t> user{};  // the run's user; root when absent
  bool tables_written = false;  // the example tables reached their targets
};

TEST(Links, FollowedOnlyWhereTheHostWouldAndNeverOntoTheToolsOwnFiles) {
  const auto sticky = [](const fs::path& dir, uid_t owner) {
    ASSERT_EQ(::chown(dir.c_str(), owner, kNoGroup), 0);
    fs::permissions(dir, fs::perms(01777));
  };
  const auto planted = [](const fs::path& link, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, kNoGroup), 0);
  };
  const std::vector<LinkCase> cases = {
      {"decades.inc a link to nums.txt",
       [](const fs::path& dir, const fs::path&) {
         fs::remove(dir / "decades.inc");
         fs::create_symlink("nums.txt", dir / "decades.inc");
       },
       5},
      {"iftable.inc a link to nums.txt",
       [](const fs::path& dir, const fs::path&) {
         fs::remove(dir / "iftable.inc");
         fs::create_symlink("./nums.txt", dir / "iftable.inc");
       },
       5},
      {"decades.inc a link to iftable.inc",
       [](const fs::path& dir, const fs::path&) {
         fs::remove(dir / "decades.inc");
         fs::create_symlink("iftable.inc", dir / "decades.inc");
       },
       5},
      {"iftable.inc a link to decades.inc through a link",
       [](const fs::path& dir, const fs::path&) {
         fs::remove(dir / "iftable.inc");
         fs::create_symlink("hop", dir / "iftable.inc");
         fs::create_symlink(dir / "decades.inc", dir / "hop");
       },
       5},
      {"decades.inc a hard link of nums.txt",
       [](const fs::path& dir, const fs::path&) {
         fs::remove(dir / "decades.inc");
         fs::create_hard_link(dir / "nums.txt", dir / "decades.inc");
       },
       5},
      {"both tables one file",
       [](const fs::path& dir, const fs::path&) {
         fs::remove(dir / "decades.inc");
         fs::create_hard_link(dir / "iftable.inc", dir / "decades.inc");
       },
       5},
      {"links into a subfolder",
       [](const fs::path& dir, const fs::path& outside) {
         fs::remove(dir / "iftable.inc");
         fs::remove(dir / "decades.inc");
         WriteBytes(outside / "iftable.inc", kOldIf);
         fs::create_symlink(outside / "iftable.inc", dir / "iftable.inc");
         fs::create_symlink(outside / "decades.inc", dir / "decades.inc");  // dangling
       },
       0, std::nullopt, true},
      {"planted iftable.inc in a shared directory",
       [&](const fs::path& dir, const fs::path& outside) {
         sticky(dir, 0);
         fs::remove(dir / "iftable.inc");
         planted(dir / "iftable.inc", outside / "iftable.inc", kNobody);
         WriteBytes(outside / "iftable.inc", kOldIf);
       },
       5},
      {"planted decades.inc in a shared directory",
       [&](const fs::path& dir, const fs::path& outside) {
         sticky(dir, 0);
         fs::remove(dir / "decades.inc");
         planted(dir / "decades.inc", outside / "decades.inc", kNobody);
         WriteBytes(outside / "decades.inc", kOldDecades);
       },
       5},
      {"planted dangling link in a shared directory",
       [&](const fs::path& dir, const fs::path& outside) {
         sticky(dir, 0);
         fs::remove(dir / "decades.inc");
         planted(dir / "decades.inc", outside / "decades.inc", kNobody);
       },
       5},
      {"planted link, run by another user",
       [&](const fs::path& dir, const fs::path& outside) {
         sticky(dir, 0);
         fs::remove(dir / "iftable.inc");
         planted(dir / "iftable.inc", outside / "iftable.inc", kOtherUser);
         WriteBytes(outside / "iftable.inc", kOldIf);
         fs::permissions(outside / "iftable.inc", fs::perms(0666));
         for (const char* name : {"nums.txt", "decades.inc"}) {
           ASSERT_EQ(::chown((dir / name).c_str(), kNobody, kNoGroup), 0);
         }
       },
       5, kNobody},
      {"own link in a shared directory",
       [&](const fs::path& dir, const fs::path& outside) {
         sticky(dir, kOtherUser);
         fs::remove(dir / "iftable.inc");
         fs::remove(dir / "decades.inc");
         WriteBytes(outside / "iftable.inc", kOldIf);
         WriteBytes(outside / "decades.inc", kOldDecades);
         planted(dir / "iftable.inc", outside / "iftable.inc", 0);
         planted(dir / "decades.inc", outside / "decades.inc", 0);
       },
       0, std::nullopt, true},
      {"the directory owner's link in a shared directory",
       [&](const fs::path& dir, const fs::path& outside) {
         sticky(dir, kOtherUser);
         fs::remove(dir / "iftable.inc");
         fs::remove(dir / "decades.inc");
         WriteBytes(outside / "iftable.inc", kOldIf);
         WriteBytes(outside / "decades.inc", kOldDecades);
         planted(dir / "iftable.inc", outside / "iftable.inc", kOtherUser);
         planted(dir / "decades.inc", outside / "decades.inc", kOtherUser);
       },
       0, std::nullopt, true},
  };
  int tried = 0;
  int not_owned_replaced = 0;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir scratch;
    const fs::path dir = scratch / "work";
    const fs::path outside = scratch / "outside";
    fs::create_directory(dir);
    fs::create_directory(outside);
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(outside, fs::perms(0777));
    PutExample(dir);
    c.prepare(dir, outside);
    // Every regular file before the run, by path, and the links.
    std::map<fs::path, std::string> before;
    for (const fs::path& at : {dir, outside}) {
      for (const auto& entry : fs::directory_iterator(at)) {
        if (fs::is_symlink(entry.symlink_status())) {
          before[entry.path()] = "link to " + fs::read_symlink(entry.path()).string();
        } else {
          before[entry.path()] = ReadBytes(entry.path());
        }
      }
    }
    ++tried;
    Start start;
    if (c.user) start.user = *c.user;
    const End end = RunIn(dir, start);
    EXPECT_EQ(end.exit_code, c.exit_code) << end.out << end.err;
    if (c.exit_code != 0) {
      EXPECT_TRUE(Reported(end, c.exit_code)) << end.out;
      EXPECT_NE(end.err.find("tunetab: "), std::string::npos);
    }
    std::map<fs::path, std::string> after;
    for (const fs::path& at : {dir, outside}) {
      for (const auto& entry : fs::directory_iterator(at)) {
        if (fs::is_symlink(entry.symlink_status())) {
          after[entry.path()] = "link to " + fs::read_symlink(entry.path()).string();
        } else {
          after[entry.path()] = ReadBytes(entry.path());
        }
      }
    }
    if (!c.tables_written) {
      if (after != before) ++not_owned_replaced;
      EXPECT_EQ(after, before);
    } else {
      std::map<fs::path, std::string> expected = before;
      expected[outside / "iftable.inc"] = std::string(kExampleIfTable);
      expected[outside / "decades.inc"] = ExampleDecadesTable();
      EXPECT_EQ(after, expected);
    }
  }
  std::cout << tried << " link cases, " << not_owned_replaced
            << " replaced a file the tool must not touch\n";
}

// ---------------------------------------------------------------------------
// A nums.txt that appears while the questions are answered is kept byte for
// byte, and not followed; the run ends with 162 and writes nothing.
TEST(AppearingListFile, IsKeptAndNotFollowed) {
  const struct {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& victim)> plant;
  } cases[] = {
      {"a file", [](const fs::path& dir, const fs::path&) { WriteBytes(dir / "nums.txt", "x\r\n"); }},
      {"a link to a file",
       [](const fs::path& dir, const fs::path& victim) {
         WriteBytes(victim, "victim\r\n");
         fs::create_symlink(victim, dir / "nums.txt");
       }},
      {"a dangling link", [](const fs::path& dir,
                             const fs::path& victim) { fs::create_symlink(victim, dir / "nums.txt"); }},
      {"a directory", [](const fs::path& dir, const fs::path&) { fs::create_directory(dir / "nums.txt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const ScratchDir elsewhere;
    const fs::path victim = elsewhere / "victim";
    Tool tool(dir.path());
    tool.Type("180\r\n");
    ASSERT_TRUE(tool.WaitForOut("Give intermediate frequency in MHz: "));
    c.plant(dir.path(), victim);
    const std::optional<std::string> planted = Content(dir / "nums.txt");
    const std::optional<std::string> victim_before = Content(victim);
    tool.Type("8.9985\r\n");
    const End end = tool.Wait();
    EXPECT_EQ(end.exit_code, 162) << end.out << end.err;
    EXPECT_TRUE(Reported(end, 162)) << end.out;
    EXPECT_NE(end.err.find("nums.txt appeared"), std::string::npos) << end.err;
    EXPECT_EQ(Content(dir / "nums.txt"), planted);
    EXPECT_EQ(Content(victim), victim_before);
    EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{"nums.txt"});
  }
}

// Where the file system lacks the no-replace move, a second name and the
// removal of the first publish nums.txt just as well.
TEST(AppearingListFile, PublishedByLinkWhereTheMoveCannotRefuse) {
  const ScratchDir dir;
  const ScratchDir marks;
  const fs::path mark = marks / "fired";
  Start start;
  start.env = FaultEnvironment("rename", 1, EINVAL, mark);
  const End end = RunIn(dir.path(), start, "180\n8.9985\n");
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_EQ(end.exit_code, 0) << end.out << end.err;
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
  EXPECT_EQ(ReadBytes(dir / "iftable.inc"), std::string(kExampleIfTable));
  EXPECT_EQ(EntryNames(dir.path()),
            (std::set<std::string>{"nums.txt", "iftable.inc", "decades.inc"}));
}

// ---------------------------------------------------------------------------
// Concurrent runs in one directory: one at a time, whatever the setup; both
// end with 0 and the tables are one run's complete pair.
enum class Layout { kFresh, kOldTables, kInPlace, kEdited, kDialogue };

TEST(ConcurrentRuns, OneAtATimeAndNeverAMixedPair) {
#ifdef TUNETAB_SANITIZED_TOOL
  constexpr int kPairs = 96;  // per setup; the sanitized tool starts slowly
#else
  constexpr int kPairs = 200;  // per setup
#endif
  const std::string other_list = "100 MHz CLOCK\r\n  10.700000\r\n10\r\n1000\r\n100000\r\n";
  // The other list's tables, as a run alone writes them.
  std::pair<std::string, std::string> other_tables;
  {
    const ScratchDir dir;
    WriteBytes(dir / "nums.txt", other_list);
    ASSERT_EQ(RunIn(dir.path()).exit_code, 0);
    other_tables = {ReadBytes(dir / "iftable.inc"), ReadBytes(dir / "decades.inc")};
  }
  const std::pair<std::string, std::string> example_tables = {std::string(kExampleIfTable),
                                                              ExampleDecadesTable()};
  const struct {
    const char* name;
    Layout setup;
  } setups[] = {{"fresh", Layout::kFresh},
                {"old tables", Layout::kOldTables},
                {"in place", Layout::kInPlace},
                {"nums.txt edited between the starts", Layout::kEdited},
                {"both start the dialogue", Layout::kDialogue}};
  // Pairs run side by side, each pair in a directory of its own.
  constexpr int kSideBySide = 8;
  const ScratchDir scratch;
  fs::permissions(scratch.path(), fs::perms(0755));
  int pairs = 0;
  int spurious = 0;
  int mixed = 0;
  for (const auto& s : setups) {
    SCOPED_TRACE(s.name);
    Start start;
    if (s.setup == Layout::kInPlace) start.user = kNobody;
    for (int batch = 0; batch < kPairs / kSideBySide; ++batch) {
      std::vector<fs::path> dirs;
      std::vector<std::unique_ptr<Tool>> firsts;
      std::vector<std::unique_ptr<Tool>> seconds;
      for (int i = 0; i < kSideBySide; ++i) {
        const fs::path dir = scratch / ("pair" + std::to_string(i));
        dirs.push_back(dir);
        if (fs::exists(dir)) fs::permissions(dir, fs::perms(0755));
        fs::remove_all(dir);
        fs::create_directory(dir);
        if (s.setup != Layout::kDialogue) WriteBytes(dir / "nums.txt", ExampleListFile());
        if (s.setup != Layout::kFresh && s.setup != Layout::kDialogue) {
          WriteBytes(dir / "iftable.inc", kOldIf);
          WriteBytes(dir / "decades.inc", kOldDecades);
          fs::permissions(dir / "iftable.inc", fs::perms(0666));
          fs::permissions(dir / "decades.inc", fs::perms(0666));
        }
        if (s.setup == Layout::kInPlace) fs::permissions(dir, fs::perms(0555));
      }
      for (int i = 0; i < kSideBySide; ++i) {
        firsts.push_back(std::make_unique<Tool>(dirs[i], start));
        firsts.back()->Type("180\n8.9985\n");
        firsts.back()->CloseInput();
        if (s.setup == Layout::kEdited) {
          WriteBytes(dirs[i] / "nums.txt.new", other_list);
          fs::rename(dirs[i] / "nums.txt.new", dirs[i] / "nums.txt");
        }
        seconds.push_back(std::make_unique<Tool>(dirs[i], start));
        seconds.back()->Type("180\n8.9985\n");
      }
      for (int i = 0; i < kSideBySide; ++i) {
        const End a = firsts[i]->Wait();
        const End b = seconds[i]->Wait();
        const fs::path& dir = dirs[i];
        fs::permissions(dir, fs::perms(0755));
        ++pairs;
        if (a.exit_code != 0 || b.exit_code != 0) ++spurious;
        EXPECT_EQ(a.exit_code, 0) << a.out << a.err;
        EXPECT_EQ(b.exit_code, 0) << b.out << b.err;
        const std::pair<std::string, std::string> tables = {ReadBytes(dir / "iftable.inc"),
                                                            ReadBytes(dir / "decades.inc")};
        const bool whole =
            tables == example_tables || (s.setup == Layout::kEdited && tables == other_tables);
        if (!whole) ++mixed;
        EXPECT_TRUE(whole);
        EXPECT_EQ(EntryNames(dir),
                  (std::set<std::string>{"nums.txt", "iftable.inc", "decades.inc"}));
      }
      if (HasFailure()) break;
    }
  }
  std::cout << pairs << " concurrent pairs, " << spurious << " with a failed run, " << mixed
            << " with a mixed or damaged pair of tables\n";
}

// A run that finds the directory locked waits and writes nothing meanwhile;
// after the lock's patience it ends with 33, its report and the sentence
// that another process holds the lock. A check waits as well (it reads
// only while no one writes), but not for another check. The run that gives
// up sees its monotonic clock at 40 times its pace (the fault shim): its
// 10 s pass in a quarter of a second.
TEST(ConcurrentRuns, LockedDirectoryWaitsThenGivesUp) {
  const ScratchDir dir;
  PutExample(dir.path());
  const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  const End beside_reader = RunIn(dir.path(), {.arguments = {"--check"}});
  EXPECT_EQ(beside_reader.exit_code, 1) << beside_reader.out;
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  Tool check(dir.path(), {.arguments = {"--check"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(check.Running());
  ::flock(held, LOCK_UN);
  const End checked = check.Wait();
  EXPECT_EQ(checked.exit_code, 1) << checked.out << checked.err;
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  Tool waiting(dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadBytes(dir / "iftable.inc"), kOldIf);  // nothing written while locked
  ::flock(held, LOCK_UN);
  const End after = waiting.Wait();
  EXPECT_EQ(after.exit_code, 0) << after.out << after.err;
  EXPECT_EQ(ReadBytes(dir / "iftable.inc"), std::string(kExampleIfTable));

  PutExample(dir.path());
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const End gave_up = RunIn(dir.path(), {.env = PacedClockEnvironment(40)});
  ::close(held);
  EXPECT_EQ(gave_up.exit_code, 33) << gave_up.out;
  EXPECT_TRUE(Reported(gave_up, 33)) << gave_up.out;
  EXPECT_EQ(gave_up.err, "tunetab: another process holds the lock on '" + dir.path().string() +
                            "' and held it for 10 seconds; try again when it has ended\n");
  EXPECT_EQ(ReadBytes(dir / "iftable.inc"), kOldIf);
  EXPECT_EQ(ReadBytes(dir / "decades.inc"), kOldDecades);
  EXPECT_EQ(EntryNames(dir.path()),
            (std::set<std::string>{"nums.txt", "iftable.inc", "decades.inc"}));
}

// ---------------------------------------------------------------------------
// FIFOs and devices: never read or replaced, never a hang; 5 and the report.
TEST(OddFileKinds, EndWith5AndNeverHang) {
  const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); };
  // The devices are nodes of their own in the scratch directory (the
  // numbers of zero and full): the machine's are never a target.
  const auto device = [](const fs::path& at, unsigned minor) {
    ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0);
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;
  } kinds[] = {
      {"nums.txt a FIFO without a writer", [&](const fs::path& d) { fifo(d / "nums.txt"); }},
      {"nums.txt a link to a zero device",
       [&](const fs::path& d) {
         device(d / "zero", 5);
         fs::create_symlink("zero", d / "nums.txt");
       }},
      {"nums.txt a full device", [&](const fs::path& d) { device(d / "nums.txt", 7); }},
      {"iftable.inc a FIFO without a reader",
       [&](const fs::path& d) {
         WriteBytes(d / "nums.txt", ExampleListFile());
         fifo(d / "iftable.inc");
       }},
      {"decades.inc a link to a zero device",
       [&](const fs::path& d) {
         WriteBytes(d / "nums.txt", ExampleListFile());
         device(d / "zero", 5);
         fs::create_symlink(d / "zero", d / "decades.inc");
       }},
  };
  int cases = 0;
  int hangs = 0;
  for (const auto& kind : kinds) {
    for (const bool check : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (check ? ", --check" : ""));
      const ScratchDir dir;
      kind.prepare(dir.path());
      const std::set<std::string> entries = EntryNames(dir.path());
      const bool table_case = std::string(kind.name).find("nums.txt") != 0;
      ++cases;
      const End end = RunIn(dir.path(), {.arguments = check ? std::vector<std::string>{"--check"}
                                                          : std::vector<std::string>{}});
      if (end.hung) ++hangs;
      EXPECT_FALSE(end.hung);
      if (check && table_case) {
        EXPECT_EQ(end.exit_code, 1) << end.out;  // the check reads what is there
      } else {
        EXPECT_EQ(end.exit_code, 5) << end.out << end.err;
        EXPECT_TRUE(Reported(end, 5)) << end.out;
      }
      // Nothing else written: the first table waits until the kinds are checked.
      std::set<std::string> now = EntryNames(dir.path());
      if (!check && kind.name[0] == 'd') now.erase("iftable.inc");
      EXPECT_EQ(now, entries);
    }
  }
  std::cout << cases << " runs on FIFOs and devices, " << hangs << " hung\n";
}

// ---------------------------------------------------------------------------
// Another member of the table's group keeps its group (and its mode); one
// outside the group is told that the group is lost. Root keeps the owner.
TEST(OwnerAndGroup, KeptAsEditorsKeepThem) {
  const ScratchDir scratch;
  const fs::path dir = scratch / "shared";
  fs::create_directory(dir);
  fs::permissions(scratch.path(), fs::perms(0755));
  ASSERT_EQ(::chown(dir.c_str(), 0, kUsers), 0);
  fs::permissions(dir, fs::perms(0775));
  PutExample(dir);
  for (const char* name : {"iftable.inc", "decades.inc"}) {
    ASSERT_EQ(::chown((dir / name).c_str(), 0, kUsers), 0);
    fs::permissions(dir / name, fs::perms(0664));
  }
  struct stat info;
  // Two members of the group, one after the other.
  for (const uid_t member : {kNobody, kOtherUser}) {
    SCOPED_TRACE("member " + std::to_string(member));
    const End end = RunIn(dir, {.user = member, .group = kNoGroup, .groups = {kUsers}});
    EXPECT_EQ(end.exit_code, 0) << end.out << end.err;
    EXPECT_EQ(end.err, "");
    for (const char* name : {"iftable.inc", "decades.inc"}) {
      ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
      EXPECT_EQ(info.st_gid, kUsers) << name;
      EXPECT_EQ(info.st_mode & 07777, 0664u) << name;
    }
  }
  EXPECT_EQ(ReadBytes(dir / "decades.inc"), ExampleDecadesTable());

  // Outside the group: replaced where it may write, the group named as lost.
  fs::permissions(dir, fs::perms(0777));
  for (const char* name : {"iftable.inc", "decades.inc"}) {
    ASSERT_EQ(::chown((dir / name).c_str(), 0, kUsers), 0);
    fs::permissions(dir / name, fs::perms(0666));
  }
  const End outsider = RunIn(dir, {.user = kNobody, .group = kNoGroup});
  EXPECT_EQ(outsider.exit_code, 0) << outsider.out << outsider.err;
  EXPECT_NE(outsider.err.find("iftable.inc had the group users"), std::string::npos)
      << outsider.err;
  ASSERT_EQ(::stat((dir / "iftable.inc").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u);

  // Root replacing another user's table keeps its owner and group.
  ASSERT_EQ(::chown((dir / "iftable.inc").c_str(), kOtherUser, kUsers), 0);
  const End root = RunIn(dir);
  EXPECT_EQ(root.exit_code, 0) << root.out << root.err;
  ASSERT_EQ(::stat((dir / "iftable.inc").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOtherUser);
  EXPECT_EQ(info.st_gid, kUsers);
}

// ---------------------------------------------------------------------------
// A write past the file-size limit fails like any other write: 101 and the
// report, the old table kept, in the temporary-file path and in place.
TEST(FileSizeLimit, EndsWith101AndKeepsTheOldTable) {
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "temporary file");
    const ScratchDir scratch;
    const fs::path dir = scratch / "work";
    fs::create_directory(dir);
    fs::permissions(scratch.path(), fs::perms(0755));
    PutExample(dir);
    const std::string long_old = kOldDecades + std::string(1500, ';') + "\r\n";
    WriteBytes(dir / "decades.inc", long_old);
    Start start{.file_size_limit = 1024};  // ulimit -f 1
    if (in_place) {
      fs::permissions(dir / "iftable.inc", fs::perms(0666));
      fs::permissions(dir / "decades.inc", fs::perms(0666));
      fs::permissions(dir, fs::perms(0555));
      start.user = kNobody;
    }
    const End end = RunIn(dir, start);
    fs::permissions(dir, fs::perms(0755));
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_code, 101) << end.out << end.err;
    EXPECT_TRUE(Reported(end, 101)) << end.out;
    EXPECT_EQ(ReadBytes(dir / "iftable.inc"), std::string(kExampleIfTable));
    EXPECT_EQ(ReadBytes(dir / "decades.inc"), long_old);
    EXPECT_EQ(EntryNames(dir), (std::set<std::string>{"nums.txt", "iftable.inc", "decades.inc"}));
  }
}

// ---------------------------------------------------------------------------
// A temporary file that cannot be removed on a failing run is named on
// standard error, so that the user can remove it.
TEST(FailingRemoval, NamesTheLeftTemporaryFile) {
  const ScratchDir dir;
  const ScratchDir marks;
  const fs::path mark = marks / "fired";
  WriteBytes(dir / "nums.txt", "180 MHz\r\n8.9985\r\n10\r\n100\r\n90000000\r\n");
  Start start;
  start.env = FaultEnvironment("unlink", 1, EIO, mark);
  const End end = RunIn(dir.path(), start);
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_EQ(end.exit_code, 207) << end.out;
  std::set<std::string> left = EntryNames(dir.path());
  left.erase("nums.txt");
  left.erase("iftable.inc");
  ASSERT_EQ(left.size(), 1u);
  const std::string temporary = *left.begin();
  EXPECT_EQ(temporary.rfind(".decades.inc.", 0), 0u) << temporary;
  EXPECT_NE(end.err.find("could not remove the unfinished file"), std::string::npos) << end.err;
  EXPECT_NE(end.err.find(temporary), std::string::npos) << end.err;
}

// ---------------------------------------------------------------------------
// On standard input a Ctrl-Z ends the data: an answer before it counts, and
// a question after it finds no answer (106, no nums.txt).
TEST(CtrlZOnStandardInput, EndsTheInput) {
  const struct {
    const char* name;
    std::string input;
    int exit_code;
  } cases[] = {
      {"after the first answer", "180\r\n\x1a", 106},
      {"first", "\x1a" "180\r\n8.9985\r\n", 106},
      {"right after the first number", "180\x1a" "8.9985\r\n", 106},
      {"ending the last answer", "180\r\n8.9985\x1a", 0},
      {"after both answers", "180\r\n8.9985\r\n\x1a", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const End end = RunIn(dir.path(), {}, c.input);
    EXPECT_EQ(end.exit_code, c.exit_code) << end.out;
    if (c.exit_code == 0) {
      EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
    } else {
      EXPECT_TRUE(Reported(end, c.exit_code)) << end.out;
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
    }
  }
}

// ---------------------------------------------------------------------------
// The calls of the lock, the owner and group, the room check and the removal
// under injected faults, for every N, in every scene: no file is lost, a
// temporary file is left only where standard error names it, and the exit
// code is the clean run's or the injected error's. Tables owned by another
// user make the owner calls happen.
TEST(NewCallsUnderFaults, LoseNoFile) {
  const struct {
    int error;
    int code;
  } faults[] = {{EIO, 162}, {EACCES, 5}, {EROFS, 150}, {ENOSPC, 101}, {EINTR, 162}};
  const ScratchDir marks;
  fs::permissions(marks.path(), fs::perms(0777));
  const fs::path mark = marks / "fired";
  int runs = 0;
  int fired_runs = 0;
  int lost = 0;
  for (const char* kind : {"flock", "fchown", "fallocate", "unlink"}) {
    int fired_for_kind = 0;
    for (const Scene& scene : Scenes()) {
      for (const auto& fault : faults) {
        for (long nth = 1;; ++nth) {
          SCOPED_TRACE(scene.name + " " + kind + " #" + std::to_string(nth) + " errno " +
                       std::to_string(fault.error));
          ASSERT_LT(nth, 50);
          const ScratchDir scratch;
          const fs::path dir = scratch / "work";
          fs::create_directory(dir);
          fs::permissions(scratch.path(), fs::perms(0755));
          Prepare(dir, scene);
          if (scene.old_tables && !scene.closed_directory) {
            for (const char* name : {"iftable.inc", "decades.inc"}) {
              ASSERT_EQ(::chown((dir / name).c_str(), kOtherUser, kUsers), 0);
            }
          }
          fs::remove(mark);
          Start start{.env = FaultEnvironment(kind, nth, fault.error, mark)};
          if (scene.closed_directory) start.user = kNobody;
          const End end = RunIn(dir, start, scene.input);
          fs::permissions(dir, fs::perms(0755));
          const bool fired = fs::exists(mark);
          ++runs;
          if (fired) ++fired_runs, ++fired_for_kind;
          EXPECT_EQ(end.signal, 0);
          EXPECT_TRUE(end.exit_code == scene.clean_exit || (fired && end.exit_code == fault.code))
              << end.exit_code << "\n"
              << end.out << end.err;
          // A temporary file left by a failed removal is named.
          for (const std::string& name : EntryNames(dir)) {
            if (name.front() == '.' && end.err.find(name) != std::string::npos) {
              fs::remove(dir / name);
            }
          }
          const std::string fault_found =
              FilesFault(dir, scene, !fired || end.exit_code == scene.clean_exit);
          if (!fault_found.empty()) ++lost;
          EXPECT_EQ(fault_found, "") << end.out << end.err;
          if (!fired) break;
        }
      }
    }
    EXPECT_GT(fired_for_kind, 0) << kind << " never failed";
  }
  std::cout << runs << " runs under faults of the new calls, " << fired_runs
            << " with a fault injected, " << lost << " lost or left a file\n";
}

}  // namespace
}  // namespace tunetab::testing
