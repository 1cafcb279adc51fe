// SPDX-License-Identifier: MIT
// The overwrite in place (a directory that refuses new entries) of the
// built tool, judged by the assembler and the compiler: under every fault
// kind of the shim, after a SIGKILL following any host call, and on a real
// full ext2 disk (no fallocate), each table is its old bytes (perhaps
// followed by blanks, which must still build), its complete new ones, or
// one that gpasm or gcc refuses; never a table part old, part new that
// builds.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "expected_tables.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

// 23 words in decades.inc: longer old tables than the example's.
const std::string kLongList =
    "180 MHz\r\n10.7\r\n10\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"
    "100\r\n1000\r\n10000\r\n100000\r\n1000000\r\n10000000\r\n455000\r\n8998500\r\n"
    "10700000\r\n264035\r\n299046\r\n89999999\r\n0\r\n";
// One word in decades.inc: shorter old tables, which the overwrite grows.
const std::string kShortList = "100 MHz CLOCK\r\n  10.7\r\n10\r\n1000\r\n";

struct Format {
  std::string name;
  std::vector<std::string> arguments;
  std::string if_name;
  std::string decades_name;
};

const Format kPic = {"include files", {}, "iftable.inc", "decades.inc"};
const Format kC = {"C headers", {"-fc"}, "iftable.h", "decades.h"};

struct Tables {
  std::string if_table;
  std::string decades;
};

// The tables of list, as a run alone writes them.
Tables TablesOf(const std::string& list, const Format& format) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", list);
  const ToolEnd end = RunTool(dir.path(), {.arguments = format.arguments});
  if (end.exit_code != 0) throw std::runtime_error("clean run failed: " + end.out);
  return {ReadBytes(dir / format.if_name), ReadBytes(dir / format.decades_name)};
}

// Whether the pair builds: the firmware assembled by gpasm with the include
// files, or a C file that includes both headers compiled by gcc.
bool Builds(const Format& format, const Tables& tables) {
  const ScratchDir dir;
  WriteBytes(dir / format.if_name, tables.if_table);
  WriteBytes(dir / format.decades_name, tables.decades);
  const fs::path firmware = fs::path(TUNETAB_SOURCE_DIR) / "examples" / "firmware" / "tables.asm";
  if (format.arguments.empty()) {
    return RunChild({"gpasm", "-o", "tables.hex", "-I", dir.path().string(), firmware.string()},
                    dir.path())
               .exit_code == 0;
  }
  WriteBytes(dir / "use.c",
             "#include \"iftable.h\"\n#include \"decades.h\"\nint main(void) { return 0; }\n");
  return RunChild({"gcc", "-std=c11", "-fsyntax-only", "-I", dir.path().string(), "use.c"},
                  dir.path())
             .exit_code == 0;
}

enum class State { kOld, kNew, kRefused, kMixed };

bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(' ') == text.npos; }

// One table's state, the other table of the pair taken as its good new one.
State Judge(const Format& format, bool is_if, const std::string& now, const std::string& old,
            const std::string& fresh, const Tables& good) {
  if (now == fresh) return State::kNew;
  Tables pair = good;
  (is_if ? pair.if_table : pair.decades) = now;
  const bool builds = Builds(format, pair);
  if (now.starts_with(old) && OnlyBlanks(std::string_view(now).substr(old.size()))) {
    return builds ? State::kOld : State::kMixed;  // blanks after the old table must build
  }
  return builds ? State::kMixed : State::kRefused;
}

struct InPlaceScene {
  std::string name;
  Format format;
  std::string old_list;
};

void PrintTo(const InPlaceScene& scene, std::ostream* os) { *os << scene.name; }

std::vector<InPlaceScene> InPlaceScenes() {
  return {{"LongerOldIncludeFiles", kPic, kLongList},
          {"ShorterOldIncludeFiles", kPic, kShortList},
          {"LongerOldHeaders", kC, kLongList},
          {"ShorterOldHeaders", kC, kShortList}};
}

// The scene's directory: nums.txt of the example and the old tables, which
// every user may write, in a directory that refuses new entries.
void Prepare(const fs::path& dir, const InPlaceScene& scene, const Tables& old,
             const std::string& list = ExampleListFile()) {
  fs::permissions(dir, fs::perms(0755));
  for (const std::string& name : EntryNames(dir)) fs::remove_all(dir / name);
  WriteBytes(dir / "nums.txt", list);
  WriteBytes(dir / scene.format.if_name, old.if_table);
  WriteBytes(dir / scene.format.decades_name, old.decades);
  fs::permissions(dir / scene.format.if_name, fs::perms(0666));
  fs::permissions(dir / scene.format.decades_name, fs::perms(0666));
  fs::permissions(dir, fs::perms(0555));
}

struct Tally {
  std::map<State, long> states;
  long runs = 0;
  long hits = 0;  // runs the fault or signal reached
};

// Judges both tables after a run and counts their states; empty when none
// is mixed, else what is.
std::string JudgeRun(const fs::path& dir, const InPlaceScene& scene, const Tables& old,
                     const Tables& fresh, Tally& tally) {
  std::string fault;
  const std::string if_now = ReadBytes(dir / scene.format.if_name);
  const std::string decades_now = ReadBytes(dir / scene.format.decades_name);
  const State if_state = Judge(scene.format, true, if_now, old.if_table, fresh.if_table, fresh);
  const State decades_state =
      Judge(scene.format, false, decades_now, old.decades, fresh.decades, fresh);
  ++tally.states[if_state];
  ++tally.states[decades_state];
  if (if_state == State::kMixed) fault += "mixed " + scene.format.if_name + ":\n" + if_now;
  if (decades_state == State::kMixed) {
    fault += "mixed " + scene.format.decades_name + ":\n" + decades_now;
  }
  const std::set<std::string> entries = {"nums.txt", scene.format.if_name,
                                         scene.format.decades_name};
  if (EntryNames(dir) != entries) fault += "other entries left; ";
  return fault;
}

void Report(const std::string& what, Tally tally) {
  std::cout << what << ": " << tally.runs << " runs, " << tally.hits << " reached; tables old "
            << tally.states[State::kOld] << ", new " << tally.states[State::kNew]
            << ", refused " << tally.states[State::kRefused] << ", mixed "
            << tally.states[State::kMixed] << "\n";
}

class InPlace : public ::testing::TestWithParam<InPlaceScene> {};

const char* const kKinds[] = {"lstat", "open",  "mkostemp",  "fstat", "fchmod",   "faccessat",
                              "read",  "write", "ftruncate", "fsync", "close",    "rename",
                              "unlink", "flock", "link",     "fchown", "fallocate"};

struct Fault {
  int error;
  int code;
};
constexpr Fault kFaults[] = {{EIO, 162}, {ENOSPC, 101}};

// Every call of every kind fails in turn: no mixed table, and the faults
// that reach the overwrite leave refused tables as well as old ones.
TEST_P(InPlace, EveryFaultLeavesOldNewOrRefusedTables) {
  const InPlaceScene& scene = GetParam();
  const Tables old = TablesOf(scene.old_list, scene.format);
  const Tables fresh = TablesOf(ExampleListFile(), scene.format);
  ASSERT_TRUE(Builds(scene.format, old));
  ASSERT_TRUE(Builds(scene.format, fresh));
  const ScratchDir dir;
  const ScratchDir marks;
  fs::permissions(marks.path(), fs::perms(0777));
  const fs::path mark = marks / "fired";
  Tally tally;
  for (const char* kind : kKinds) {
    for (const Fault& fault : kFaults) {
      for (long nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(kind) + " #" + std::to_string(nth) + " errno " +
                     std::to_string(fault.error));
        ASSERT_LT(nth, 400);
        Prepare(dir.path(), scene, old);
        fs::remove(mark);
        const ToolEnd end =
            RunTool(dir.path(), {.env = FaultEnvironment(kind, nth, fault.error, mark),
                                 .as_ordinary_user = true,
                                 .arguments = scene.format.arguments});
        fs::permissions(dir.path(), fs::perms(0755));
        const bool fired = fs::exists(mark);
        ++tally.runs;
        if (fired) ++tally.hits;
        const std::set<int> codes =
            fired ? std::set<int>{0, 5, fault.code} : std::set<int>{0};
        EXPECT_TRUE(codes.contains(end.exit_code)) << "exit " << end.exit_code << "\n" << end.out;
        EXPECT_EQ(JudgeRun(dir.path(), scene, old, fresh, tally), "") << end.out << end.err;
        if (!fired) break;
      }
    }
  }
  Report(scene.name + ", faults", tally);
  EXPECT_GT(tally.states[State::kRefused], 0) << "no fault reached the overwrite";
}

// SIGKILL after every host call of the run, the last write of the
// overwrite included: no mixed table.
TEST_P(InPlace, KillAfterEveryCallLeavesOldNewOrRefusedTables) {
  const InPlaceScene& scene = GetParam();
  const Tables old = TablesOf(scene.old_list, scene.format);
  const Tables fresh = TablesOf(ExampleListFile(), scene.format);
  const ScratchDir dir;
  const ScratchDir marks;
  fs::permissions(marks.path(), fs::perms(0777));
  const fs::path mark = marks / "killed";
  Tally tally;
  std::map<std::string, int> killed_after;
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE("SIGKILL after call " + std::to_string(nth));
    ASSERT_LT(nth, 2000);
    Prepare(dir.path(), scene, old);
    fs::remove(mark);
    const ToolEnd end = RunTool(dir.path(), {.env = KillEnvironment(nth, SIGKILL, mark),
                                             .as_ordinary_user = true,
                                             .arguments = scene.format.arguments});
    fs::permissions(dir.path(), fs::perms(0755));
    const bool sent = fs::exists(mark);
    ++tally.runs;
    if (sent) {
      ++tally.hits;
      ++killed_after[ReadBytes(mark)];
      EXPECT_EQ(end.signal, SIGKILL);
    } else {
      EXPECT_EQ(end.exit_code, 0) << end.out;
    }
    EXPECT_EQ(JudgeRun(dir.path(), scene, old, fresh, tally), "");
    if (!sent) break;
  }
  Report(scene.name + ", SIGKILL", tally);
  // A kill after each write of the overwrite: the blanks (where it grows),
  // the interim lines, the rest and the first lines, for each table.
  EXPECT_GE(killed_after["write"], scene.old_list == kShortList ? 8 : 6);
  EXPECT_GT(tally.states[State::kRefused], 0);
}

INSTANTIATE_TEST_SUITE_P(Tool, InPlace, ::testing::ValuesIn(InPlaceScenes()),
                         [](const auto& scene) { return scene.param.name; });

// ---------------------------------------------------------------------------
// A real full disk: an ext2 image on a loop device (ext2 has no fallocate,
// so the space is found short only by the writes), filled but for a few
// blocks before each run.

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

class LoopMount {
 public:
  LoopMount(const fs::path& image, const fs::path& at) : at_(at) {
    Shell("truncate -s 1M '" + image.string() + "' && mkfs.ext2 -q -F -b 1024 -m 0 '" +
          image.string() + "'");
    fs::create_directory(at);
    Shell("mount -o loop '" + image.string() + "' '" + at.string() + "'");
  }
  ~LoopMount() { ::umount2(at_.c_str(), MNT_DETACH); }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

 private:
  fs::path at_;
};

TEST(InPlaceOnFullExt2, LeavesOldOrNewTables) {
  const ScratchDir scratch;
  const fs::path disk = scratch / "disk";
  const LoopMount mount(scratch / "disk.img", disk);
  const InPlaceScene scene = {"ext2", kPic, kShortList};
  const Tables old = TablesOf(kShortList, kPic);
  // The 23 words of the longest list: 3,639 bytes over one word's 735.
  const Tables fresh = TablesOf(kLongList, kPic);
  ASSERT_GT(fresh.decades.size(), old.decades.size() + 2800);
  const fs::path dir = disk / "tables";
  fs::create_directory(dir);
  Tally tally;
  std::set<int> codes;
  for (const int free_kb : {0, 1, 2, 3, 4, 5, 6, 8, 12}) {
    SCOPED_TRACE(std::to_string(free_kb) + " KB free");
    fs::permissions(dir, fs::perms(0755));
    fs::remove(disk / "fill");
    Prepare(dir, scene, old, kLongList);
    // The disk filled, then the given space freed again.
    Shell("dd if=/dev/zero of='" + (disk / "fill").string() + "' bs=1024 2>/dev/null || true");
    Shell("sync");
    fs::resize_file(disk / "fill", fs::file_size(disk / "fill") - free_kb * 1024);
    Shell("sync");
    const ToolEnd end = RunTool(dir, {.as_ordinary_user = true});
    fs::permissions(dir, fs::perms(0755));
    ++tally.runs;
    if (end.exit_code == 101) ++tally.hits;
    codes.insert(end.exit_code);
    EXPECT_TRUE(end.exit_code == 0 || end.exit_code == 101) << end.out << end.err;
    EXPECT_EQ(JudgeRun(dir, scene, old, fresh, tally), "") << end.out << end.err;
    if (end.exit_code == 101) {
      EXPECT_EQ(ReadBytes(dir / "decades.inc"), old.decades) << "not cut back";
    }
  }
  Report("full ext2 disk", tally);
  EXPECT_TRUE(codes.contains(101)) << "no run found the disk full";
  EXPECT_TRUE(codes.contains(0)) << "no run had room";
}

}  // namespace
}  // namespace tunetab::testing
