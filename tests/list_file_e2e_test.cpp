// SPDX-License-Identifier: MIT
// nums.txt files of many chunks, read by the built tool: a run on a file
// with lines of kilobytes is the run on the same file with those lines cut
// to 255 characters, and a read failing at any chunk ends the run where the
// reading of the bytes before it, in one piece, needs the next byte: the
// same warnings, sentence and report, the old tables kept, and no read
// more than that reading needs.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "failure.h"
#include "list_file.h"
#include "platform/files.h"
#include "platform/string_files.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOldIfTable = "old iftable.inc\r\n";
const std::string kOldDecadesTable = "old decades.inc\r\n";

struct Outcome {
  ToolEnd end;
  std::string if_table;
  std::string decades_table;
  bool fired = false;
};

// The tool on nums.txt; with fail_read, that read (from 1) fails with EIO.
Outcome RunOn(const std::string& nums_txt, long fail_read = 0) {
  const ScratchDir dir;
  const ScratchDir marks;
  WriteBytes(dir / "nums.txt", nums_txt);
  WriteBytes(dir / "iftable.inc", kOldIfTable);
  WriteBytes(dir / "decades.inc", kOldDecadesTable);
  ToolStart start;
  if (fail_read > 0) start.env = FaultEnvironment("read", fail_read, EIO, marks / "fired");
  Outcome outcome;
  outcome.end = RunTool(dir.path(), start);
  outcome.if_table = ReadBytes(dir / "iftable.inc");
  outcome.decades_table = ReadBytes(dir / "decades.inc");
  outcome.fired = fs::exists(marks / "fired");
  EXPECT_EQ(EntryNames(dir.path()),
            (std::set<std::string>{"decades.inc", "iftable.inc", "nums.txt"}));
  return outcome;
}

struct LongLinesCase {
  const char* name;
  std::string file;
  std::string cut;              // the file with each line cut to 255 characters
  std::vector<int> long_lines;  // the lines that were cut
};

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

std::vector<LongLinesCase> LongLinesCases() {
  const std::string head = "180 MHz\r\n8.9985\r\n10\r\n";
  // A CR as the last byte of the first chunk, its LF the first of the next.
  const std::string to_cr = head + "1000" + Repeated(' ', kReadChunkSize - head.size() - 5);
  std::string blank_lines = head;
  while (blank_lines.size() < 40'000) blank_lines += "\r\n";
  return {
      {"a clock line of 40 kB", "180 MHz " + Repeated('y', 40'000) + "\r\n8.9985\r\n10\r\n100\r\n",
       "180 MHz " + Repeated('y', 247) + "\r\n8.9985\r\n10\r\n100\r\n", {1}},
      {"a step line of 20 kB, not a number", head + "100" + Repeated('x', 20'000) + "\r\n1000\r\n",
       head + "100" + Repeated('x', 252) + "\r\n1000\r\n", {4}},
      {"CR LF across two chunks", to_cr + "\r\n10000\r\n",
       head + "1000" + Repeated(' ', 251) + "\r\n10000\r\n", {4}},
      {"blank lines after three values", blank_lines, blank_lines.substr(0, 200), {}},
      {"Ctrl-Z after 9 kB", head + "100 " + Repeated('z', 9'000) + "\x1A" + Repeated('1', 9'000),
       head + "100 " + Repeated('z', 251) + "\x1A", {4}},
      {"LF line ends, a last line of 12 kB without an end",
       "180 MHz\n8.9985\n10\n100" + Repeated(' ', 12'000),
       "180 MHz\n8.9985\n10\n100" + Repeated(' ', 252), {4}},
  };
}

// The warning of a line cut at 255 characters.
std::string CutWarning(int line) {
  return "tunetab: nums.txt:" + std::to_string(line) +
         ": the line is longer than 255 characters; only its first 255 are read\n";
}

// The run on the cut file, and each cut line warned of in its place, before
// what the line itself gives.
TEST(LongListFile, IsReadAsTheFileWithItsLinesCut) {
  for (const LongLinesCase& c : LongLinesCases()) {
    SCOPED_TRACE(c.name);
    const Outcome whole = RunOn(c.file);
    const Outcome cut = RunOn(c.cut);
    EXPECT_EQ(whole.end.exit_code, cut.end.exit_code);
    EXPECT_EQ(whole.end.out, cut.end.out);
    std::string err = cut.end.err;
    for (const int line : c.long_lines) {
      const std::string prefix = "tunetab: nums.txt:" + std::to_string(line) + ": ";
      const std::size_t at = err.find(prefix);
      err.insert(at == std::string::npos ? err.size() : at, CutWarning(line));
    }
    EXPECT_EQ(whole.end.err, err);
    EXPECT_EQ(whole.if_table, cut.if_table);
    EXPECT_EQ(whole.decades_table, cut.decades_table);
  }
}

// The reads the tool needs: chunks until the reading has all it can use,
// and the read that finds the end where it has not.
long ReadsNeeded(const std::string& file) {
  long reads = 0;
  for (std::size_t fed = 0; fed < file.size(); fed += kReadChunkSize) {
    ++reads;
    if (ListFileComplete(file.substr(0, fed + kReadChunkSize))) return reads;
  }
  return reads + 1;
}

TEST(LongListFile, AReadFailingAtAnyChunkEndsTheRunWhereTheReadingNeedsIt) {
  Cause cause;
  cause.form = CauseForm::kRefused;
  cause.operation = "read";
  Put(cause, CauseText::kName, ExcerptOf("nums.txt"));
  Put(cause, CauseText::kMessage, "Input/output error");
  const Failure read_failure{162, RaiseSite{}, cause};
  for (const LongLinesCase& c : LongLinesCases()) {
    SCOPED_TRACE(c.name);
    const long reads = ReadsNeeded(c.file);
    long fired = 0;
    for (long nth = 1; nth <= reads + 1; ++nth) {
      SCOPED_TRACE(nth);
      const Outcome run = RunOn(c.file, nth);
      if (!run.fired) break;
      ++fired;
      const std::size_t before = std::min(c.file.size(), (nth - 1) * kReadChunkSize);
      const ListReading reading = ParseListFile(c.file.substr(0, before), read_failure);
      ASSERT_TRUE(reading.failure);
      std::string err;
      for (const ListWarning& warning : reading.warnings) {
        err += "tunetab: " + std::string(WarningSentence(warning).View()) + "\n";
      }
      err += "tunetab: " + std::string(SentenceOf(*reading.failure).View()) + "\n";
      EXPECT_EQ(run.end.exit_code, 162);
      EXPECT_EQ(run.end.out, std::string(FatalErrorReport(*reading.failure).View()));
      EXPECT_EQ(run.end.err, err);
      EXPECT_EQ(run.if_table, kOldIfTable);
      EXPECT_EQ(run.decades_table, kOldDecadesTable);
    }
    EXPECT_EQ(fired, reads) << "the tool reads more or less than the reading needs";
  }
}

}  // namespace
}  // namespace tunetab::testing
