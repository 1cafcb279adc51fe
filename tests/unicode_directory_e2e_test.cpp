// SPDX-License-Identifier: MIT
// -C with directory names outside any single-byte code page: Greek, CJK,
// emoji (a surrogate pair in UTF-16) and the euro sign; the tables written
// there are the example's, byte for byte, and nothing else is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

TEST(UnicodeDirectory, TablesAreWrittenInTheNamedDirectory) {
  const fs::path example = fs::path(TUNETAB_SOURCE_DIR) / "examples" / "180mhz";
  const std::vector<std::string> names = {
      "\u03A9\u03BC\u03AD\u03B3\u03B1",                    // Greek
      "\u65E5\u672C \u30C6\u30B9\u30C8",                   // Japanese, with a space
      "\U0001F4FB radio",                                  // emoji
      "Projekt \u20AC",                                    // euro sign
      "\u00C4rger/\u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5",  // nested, mixed
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ScratchDir scratch;
    const fs::path dir = scratch.path() / fs::path(name);
    fs::create_directories(dir);
    fs::copy_file(example / "nums.txt", dir / "nums.txt");
    const ChildResult result = RunChild({TUNETAB_BINARY, "-C", name}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* table : {"iftable.inc", "decades.inc"}) {
      EXPECT_EQ(ReadBytes(dir / table), ReadBytes(example / table)) << table;
    }
    EXPECT_EQ(EntryNames(dir), (std::set<std::string>{"decades.inc", "iftable.inc", "nums.txt"}));
  }
}

}  // namespace
}  // namespace tunetab::testing
