// SPDX-License-Identifier: MIT
// The built tool's sentences on names from outside: a -C name, a link's
// path and a table's name reach standard error escaped, whatever bytes they
// hold, and a long path is shortened in the middle with the sentence kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "expected_tables.h"
#include "platform/test_users.h"
#include "platform/tool_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;


// Bytes a terminal acts on: ESC, the C1 CSI raw and in UTF-8, DEL, and a
// direction override.
const std::string kHostile = "\x1b[2J\x9b\xc2\x9b\x7f\xe2\x80\xae";
const std::string kHostileShown = "\\x1B[2J\\x9B\\xC2\\x9B\\x7F\\xE2\\x80\\xAE";

// Standard error holds none of those bytes raw.
void ExpectNothingATerminalActsOn(const std::string& err) {
  for (const std::string_view raw : {"\x1b", "\x9b", "\x7f", "\xe2\x80\xae"}) {
    EXPECT_EQ(err.find(raw), std::string::npos) << ::testing::PrintToString(err);
  }
}

// A world-writable sticky directory, root's, holding a link that another
// user planted.
void PlantLink(const fs::path& shared, const std::string& link) {
  fs::create_directories(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
  fs::permissions(shared, fs::perms(01777));
  fs::create_symlink("/nonexistent/iftable.inc", shared / link);
  ASSERT_EQ(::lchown((shared / link).c_str(), kNobody, kNoGroup), 0);
}

TEST(OutsideNames, ADirectoryNameIsShownEscaped) {
  const ScratchDir dir;
  const ToolEnd end = RunTool(dir.path(), {.arguments = {"-C", "fw" + kHostile}});
  EXPECT_EQ(end.exit_code, 2);
  EXPECT_EQ(end.err, "tunetab: cannot enter directory 'fw" + kHostileShown +
                         "': No such file or directory\n");
  ExpectNothingATerminalActsOn(end.err);
}

TEST(OutsideNames, ARefusedLinkIsShownEscaped) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", ExampleListFile());
  const std::string shared = "s" + kHostile;
  PlantLink(dir / shared, "t" + kHostile);
  fs::create_symlink(shared + "/t" + kHostile, dir / "iftable.inc");
  const ToolEnd end = RunTool(dir.path(), {});
  EXPECT_EQ(end.exit_code, 5) << end.err;
  EXPECT_NE(end.err.find("s" + kHostileShown + "/t" + kHostileShown), std::string::npos)
      << end.err;
  ExpectNothingATerminalActsOn(end.err);
  EXPECT_FALSE(fs::exists(dir / "decades.inc"));
}

// The group warning names the file a link leads to.
TEST(OutsideNames, ATableNameInTheGroupWarningIsShownEscaped) {
  const ScratchDir scratch;
  fs::permissions(scratch.path(), fs::perms(0755));
  const fs::path dir = scratch / "shared";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms(0777));
  WriteBytes(dir / "nums.txt", ExampleListFile());
  const std::string table = "if" + kHostile + ".inc";
  WriteBytes(dir / table, "; earlier table\r\n");
  ASSERT_EQ(::chown((dir / table).c_str(), 0, kUsers), 0);
  fs::permissions(dir / table, fs::perms(0666));
  fs::create_symlink(table, dir / "iftable.inc");
  const ToolEnd end = RunTool(dir, {.as_ordinary_user = true});
  EXPECT_EQ(end.exit_code, 0) << end.err;
  EXPECT_NE(end.err.find("if" + kHostileShown + ".inc had the group users"), std::string::npos)
      << end.err;
  ExpectNothingATerminalActsOn(end.err);
  EXPECT_EQ(ReadBytes(dir / table), std::string(kExampleIfTable));
}

// The temporary file beside a table that a link leads to, left where it
// could not be removed: named escaped.
TEST(OutsideNames, ALeftTemporaryFileIsNamedEscaped) {
  const ScratchDir dir;
  const ScratchDir marks;
  WriteBytes(dir / "nums.txt", "180 MHz\r\n8.9985\r\n10\r\n100\r\n90000000\r\n");  // 207
  const std::string table = "dec" + kHostile + ".inc";
  WriteBytes(dir / table, "; earlier table\r\n");
  fs::create_symlink(table, dir / "decades.inc");
  const ToolEnd end =
      RunTool(dir.path(), {.env = FaultEnvironment("unlink", 1, EIO, marks / "fired")});
  EXPECT_TRUE(fs::exists(marks / "fired"));
  EXPECT_EQ(end.exit_code, 207) << end.err;
  EXPECT_NE(end.err.find("could not remove the unfinished file ." + std::string("dec") +
                         kHostileShown + ".inc."),
            std::string::npos)
      << end.err;
  ExpectNothingATerminalActsOn(end.err);
  EXPECT_EQ(ReadBytes(dir / table), "; earlier table\r\n");
}

// A path far longer than a sentence shows: its start and its end, and all
// that the sentence says after it, on one line.
TEST(OutsideNames, ALongPathIsShortenedInTheMiddleAndTheSentenceKept) {
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", ExampleListFile());
  std::string deep;
  for (int level = 0; level < 14; ++level) deep += std::string(200, static_cast<char>('a' + level)) + "/";
  deep += "s";
  PlantLink(dir / deep, "t");
  fs::create_symlink(deep + "/t", dir / "iftable.inc");
  const ToolEnd end = RunTool(dir.path(), {});
  EXPECT_EQ(end.exit_code, 5) << end.err;
  const std::string start = "tunetab: " + std::string(128, 'a') + "...";
  const std::string rest =
      std::string(123, 'n') + "/s/t is a symbolic link in a directory that everyone may write, "
                              "owned by another user; it is not followed\n";
  EXPECT_EQ(end.err, start + rest);

  const ToolEnd entered = RunTool(dir.path(), {.arguments = {"-C", deep + "/nowhere"}});
  EXPECT_EQ(entered.exit_code, 2);
  EXPECT_EQ(entered.err, "tunetab: cannot enter directory '" + std::string(128, 'a') + "..." +
                             std::string(117, 'n') + "/s/nowhere': No such file or directory\n");
}

}  // namespace
}  // namespace tunetab::testing
