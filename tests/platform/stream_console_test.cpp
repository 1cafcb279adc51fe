// SPDX-License-Identifier: MIT
// The built tool without a terminal: the end of standard input before an
// answer, a standard output nobody reads, and a presence test that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "expected_tables.h"
#include "platform/run_scenes.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kClockPrompt[] = "Give CLOCK frequency in MHz: ";
constexpr char kIfPrompt[] = "Give intermediate frequency in MHz: ";

int ReportedCode(const std::string& out) {
  static const std::regex report(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$)");
  std::smatch match;
  return std::regex_search(out, match, report) ? std::stoi(match[1]) : 0;
}

// An input that ends before an answer holds a number is no answer: 106, and
// no nums.txt.
TEST(EndOfInput, BeforeAnAnswerEndsTheRunWith106) {
  const struct {
    std::string input;
    int exit_code;
    bool second_prompt;
  } cases[] = {
      {"", 106, false},           {"\n\n \n", 106, false},        {"180\n", 106, true},
      {"180\n\n  \n", 106, true}, {"180\n8.9985", 0, true},  // a last line without its end still
                                                             // holds the number
      {"180\n8.9985\n", 0, true}, {"\n180\n\n8.9985\n", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    const ScratchDir dir;
    const ToolEnd end = RunTool(dir.path(), {.input = c.input});
    EXPECT_EQ(end.exit_code, c.exit_code) << end.out;
    EXPECT_EQ(end.out.find(kClockPrompt), 0u) << end.out;
    EXPECT_EQ(end.out.find(kIfPrompt) != std::string::npos, c.second_prompt) << end.out;
    if (c.exit_code == 0) {
      EXPECT_EQ(ReportedCode(end.out), 0) << end.out;
      EXPECT_EQ(ReadBytes(dir / "nums.txt"), ExampleListFile());
      EXPECT_EQ(EntryNames(dir.path()),
                (std::set<std::string>{"decades.inc", "iftable.inc", "nums.txt"}));
    } else {
      EXPECT_EQ(ReportedCode(end.out), 106) << end.out;
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
    }
  }
}

// Writes to a standard output nobody reads fail and change nothing else:
// the files and the exit code are those of a run whose output is read.
TEST(ReaderGone, OutputLostAndNothingElseChanges) {
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    const ScratchDir dir;
    Prepare(dir.path(), scene);
    const ToolEnd end = RunTool(
        dir.path(),
        {.input = scene.input, .as_ordinary_user = scene.closed_directory, .reader_gone = true});
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_code, scene.clean_exit);
    EXPECT_EQ(FilesFault(dir.path(), scene, true), "");
  }
  const ScratchDir dir;
  const ToolEnd end = RunTool(dir.path(), {.input = "abc\n", .reader_gone = true});
  EXPECT_EQ(end.exit_code, 106);
  EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
}

// Only "no such entry" means absent: a presence test that fails otherwise
// ends the run with the host error's code before any question, and an
// existing nums.txt stays as it is.
TEST(PresenceTest, FailureEndsTheRunBeforeTheDialogue) {
  const struct {
    int error;
    int code;
    bool list_file;
  } cases[] = {
      {EIO, 162, true}, {EACCES, 5, true}, {ELOOP, 3, true}, {EIO, 162, false}, {EACCES, 5, false},
  };
  const ScratchDir marks;
  for (const auto& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.error) + (c.list_file ? " with" : " without") +
                 " nums.txt");
    const ScratchDir dir;
    const std::string nums = "100 MHz\r\n10.7\r\n10\r\n";
    if (c.list_file) WriteBytes(dir / "nums.txt", nums);
    const fs::path mark = marks / "fired";
    fs::remove(mark);
    const ToolEnd end = RunTool(
        dir.path(), {.input = "180\n8.9985\n", .env = FaultEnvironment("lstat", 1, c.error, mark)});
    ASSERT_TRUE(fs::exists(mark));
    EXPECT_EQ(end.exit_code, c.code) << end.out;
    EXPECT_EQ(ReportedCode(end.out), c.code) << end.out;
    EXPECT_EQ(end.out.find("Give"), std::string::npos) << end.out;
    if (c.list_file) {
      EXPECT_EQ(ReadBytes(dir / "nums.txt"), nums);
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{"nums.txt"});
    } else {
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
    }
  }
}

}  // namespace
}  // namespace tunetab::testing
