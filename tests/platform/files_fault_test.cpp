// SPDX-License-Identifier: MIT
// The built tool under injected faults: a preloaded shim fails the Nth call
// of one kind with one error, for every N until a run is no longer reached
// by it. After every run nums.txt is as it was (or absent, or complete when
// the dialogue wrote it), each table holds its old bytes or the complete
// new ones, no other file is left, and the exit code is the clean run's or
// the code of the injected error.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_tables.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOldIf = "; earlier iftable.inc\r\n";
const std::string kOldDecades = "; earlier decades.inc\r\n";
const std::string kFailingWordList = "180 MHz\r\n8.9985\r\n10\r\n100\r\n90000000\r\n";

struct Scene {
  std::string name;
  std::optional<std::string> nums;  // absent: the dialogue runs on input
  std::string input;
  bool old_tables = true;
  bool closed_directory = false;  // refuses new entries; the tool runs as an ordinary user
  int clean_exit = 0;             // the exit code without a fault
  std::optional<std::string> new_if;  // the complete new table; absent: never written
  std::optional<std::string> new_decades;
};

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

std::vector<Scene> Scenes() {
  const std::string example_if(kExampleIfTable);
  const std::string example_decades = ExampleDecadesTable();
  return {
      {"TablesReplaced", ExampleListFile(), "", true, false, 0, example_if, example_decades},
      {"DialogueWritesAll", std::nullopt, "180\n8.9985\n", false, false, 0, example_if,
       example_decades},
      {"WordFailsInDecades", kFailingWordList, "", true, false, 207, example_if, std::nullopt},
      {"InPlace", ExampleListFile(), "", true, true, 0, example_if, example_decades},
      {"InPlaceWordFailsInDecades", kFailingWordList, "", true, true, 207, example_if,
       std::nullopt},
  };
}

struct Fault {
  int error;
  int code;  // the tool's code for it
};

constexpr Fault kFaults[] = {
    {EIO, 162}, {ENOSPC, 101}, {EACCES, 5}, {EROFS, 150}, {EINTR, 162},
};

const char* const kKinds[] = {"lstat",     "open",  "mkostemp", "fstat", "fchmod",
                              "faccessat", "read",  "write",    "ftruncate",
                              "fsync",     "close", "rename"};

// The codes of the tool's code table that a run may end with.
const std::set<int> kCodeTable = {0,   2,   3,   4,   5,   101, 106, 150, 151, 152, 153,
                                  154, 155, 156, 157, 158, 159, 160, 161, 162, 200, 201,
                                  205, 207, 255};

void Prepare(const fs::path& dir, const Scene& scene) {
  fs::permissions(dir, fs::perms(0755));
  for (const std::string& name : EntryNames(dir)) fs::remove_all(dir / name);
  if (scene.nums) WriteBytes(dir / "nums.txt", *scene.nums);
  if (scene.old_tables) {
    WriteBytes(dir / "iftable.inc", kOldIf);
    WriteBytes(dir / "decades.inc", kOldDecades);
    fs::permissions(dir / "iftable.inc", fs::perms(0666));
    fs::permissions(dir / "decades.inc", fs::perms(0666));
  }
  if (scene.closed_directory) fs::permissions(dir, fs::perms(0555));
}

std::optional<std::string> Content(const fs::path& file) {
  if (!fs::exists(fs::symlink_status(file))) return std::nullopt;
  return ReadBytes(file);
}

// One table after a run: its old bytes, the complete new ones, or absent
// when there was none. Complete and new when complete is asked.
std::string TableFault(const fs::path& file, const std::optional<std::string>& old,
                       const std::optional<std::string>& fresh, bool complete) {
  const std::optional<std::string> now = Content(file);
  const bool is_new = fresh && now == fresh;
  if (complete) return is_new || (!fresh && now == old) ? "" : "not the finished table; ";
  if (is_new || now == old) return "";
  return now ? "neither old nor new bytes; " : "old file gone; ";
}

// Empty when no file was lost or left, else what is wrong.
std::string FilesFault(const fs::path& dir, const Scene& scene, bool clean) {
  std::string fault;
  const std::optional<std::string> nums = Content(dir / "nums.txt");
  if (scene.nums) {
    if (nums != scene.nums) fault += "nums.txt changed; ";
  } else if (nums && *nums != ExampleListFile()) {
    fault += "nums.txt incomplete; ";
  } else if (clean && !nums) {
    fault += "nums.txt not written; ";
  }
  const std::optional<std::string> old_if =
      scene.old_tables ? std::optional(kOldIf) : std::nullopt;
  const std::optional<std::string> old_decades =
      scene.old_tables ? std::optional(kOldDecades) : std::nullopt;
  // A clean run that ends with a word error has written iftable.inc only.
  fault += "iftable.inc: " + TableFault(dir / "iftable.inc", old_if, scene.new_if, clean);
  fault += "decades.inc: " +
           TableFault(dir / "decades.inc", old_decades, scene.new_decades, clean);
  if (fault == "iftable.inc: decades.inc: ") fault.clear();
  for (const std::string& name : EntryNames(dir)) {
    if (name != "nums.txt" && name != "iftable.inc" && name != "decades.inc") {
      fault += "left: " + name + "; ";
    }
  }
  return fault;
}

int ReportedCode(const std::string& out) {
  static const std::regex report(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$)");
  std::smatch match;
  return std::regex_search(out, match, report) ? std::stoi(match[1]) : 0;
}

struct Figures {
  long runs = 0;
  long faults_injected = 0;
  long files_lost = 0;
};

class FaultInjection : public ::testing::TestWithParam<Scene> {};

TEST_P(FaultInjection, NoFileIsLostWhateverCallFails) {
  const Scene& scene = GetParam();
  const ScratchDir dir;
  const ScratchDir marks;  // outside the tool's directory
  fs::permissions(marks.path(), fs::perms(0777));
  const fs::path mark = marks / "fired";
  Figures figures;

  for (const char* kind : kKinds) {
    for (const Fault& fault : kFaults) {
      for (long nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(kind) + " #" + std::to_string(nth) + " errno " +
                     std::to_string(fault.error));
        ASSERT_LT(nth, 400) << "the fault is injected on every run";
        Prepare(dir.path(), scene);
        fs::remove(mark);
        const ToolEnd end =
            RunTool(dir.path(), {scene.input, FaultEnvironment(kind, nth, fault.error, mark),
                                 scene.closed_directory});
        const bool fired = fs::exists(mark);
        fs::permissions(dir.path(), fs::perms(0755));
        ++figures.runs;

        std::set<int> codes = {scene.clean_exit};
        if (fired) {
          ++figures.faults_injected;
          codes.insert(fault.code);
          if (scene.closed_directory) codes.insert(5);  // the refused create itself
        }
        EXPECT_EQ(end.signal, 0) << end.out;
        EXPECT_TRUE(codes.contains(end.exit_code) && kCodeTable.contains(end.exit_code))
            << "exit " << end.exit_code << "\n"
            << end.out;
        // The report is lost only when its own write is the one that fails.
        if (end.exit_code != 0 && std::string(kind) != "write") {
          EXPECT_EQ(ReportedCode(end.out), end.exit_code) << end.out;
        }
        const std::string lost =
            FilesFault(dir.path(), scene, !fired || end.exit_code == scene.clean_exit);
        if (!lost.empty()) ++figures.files_lost;
        EXPECT_EQ(lost, "") << "exit " << end.exit_code << "\n" << end.out;
        if (!fired) break;
      }
    }
  }
  std::cout << scene.name << ": " << figures.runs << " runs, " << figures.faults_injected
            << " with a fault injected, " << figures.files_lost << " with a file lost or left\n";
  EXPECT_GT(figures.faults_injected, 50);
}

INSTANTIATE_TEST_SUITE_P(Tool, FaultInjection, ::testing::ValuesIn(Scenes()),
                         [](const auto& scene) { return scene.param.name; });

}  // namespace
}  // namespace tunetab::testing
