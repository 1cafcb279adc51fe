// SPDX-License-Identifier: MIT
// The arguments of the tool on Windows arrive whole up to the longest
// command line the host takes: a -C directory of 32,000 characters whose
// end alone names the directory. (The launcher passes the test's texts
// through the ANSI code page, so the characters are ASCII here; that each
// UTF-16 unit fits in three bytes is the conversion's test.)
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "child_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

TEST(WindowsArguments, LongestCommandLineArrivesWhole) {
  const fs::path example = fs::path(TUNETAB_SOURCE_DIR) / "examples" / "180mhz";
  const ScratchDir scratch;
  fs::create_directory(scratch / "sub");
  fs::copy_file(example / "nums.txt", scratch / "sub" / "nums.txt");
  // A part of the path that "\.." takes back again: the host folds it away
  // before any file system sees it, so only an argument cut short fails.
  const std::string detour(32000, 'x');
  const ChildResult result = RunChild({TUNETAB_BINARY, "-C", detour + "\\..\\sub"}, scratch.path());
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err.substr(0, 300);
  EXPECT_EQ(result.err, "");
  for (const char* table : {"iftable.inc", "decades.inc"}) {
    EXPECT_EQ(ReadBytes(scratch / "sub" / table), ReadBytes(example / table)) << table;
  }
}

}  // namespace
}  // namespace tunetab::testing
