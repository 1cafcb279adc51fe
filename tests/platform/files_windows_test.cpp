// SPDX-License-Identifier: MIT
// The Win32 file services: the error codes of refused operations, and that
// an output file replaces the old one only when closed without error, with
// failures injected through attributes, names and a second handle.
#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "failure.h"
#include "platform/files.h"
#include "scratch_dir.h"

namespace tunetab {
namespace {

namespace fs = std::filesystem;
using testing::EntryNames;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

TEST(ErrorCodeFor, MapsTheHostErrorsOntoTheToolsCodes) {
  const struct {
    DWORD host_error;
    std::uint16_t code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},      {ERROR_PATH_NOT_FOUND, 3},   {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},       {ERROR_DIRECTORY, 3},        {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},  {ERROR_WRITE_PROTECT, 150},  {ERROR_NOT_READY, 152},
      {ERROR_SHARING_VIOLATION, 162}, {ERROR_LOCK_VIOLATION, 162}, {ERROR_INVALID_HANDLE, 162},
      {ERROR_GEN_FAILURE, 162},       {ERROR_INVALID_DRIVE, 162},  {ERROR_BAD_NETPATH, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeFor(static_cast<int>(c.host_error)), c.code) << c.host_error;
  }
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearIoError(); }
  void TearDown() override {
    ClearIoError();
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes a new table into name and closes it; the pending code after.
  std::uint16_t Replace(const std::string& name, const std::string& text) {
    TextFile file;
    CreateFile(file, Path(name));
    WriteLine(file, text);
    CloseFile(file);
    return PendingIoError();
  }

  ScratchDir dir_;
};

TEST_F(WindowsFilesTest, RefusedOpensGiveTheHostCodes) {
  fs::create_directory(dir_ / "folder");
  const struct {
    const char* name;
    bool for_output;
    std::uint16_t code;
  } cases[] = {
      {"nums.txt", false, 2}, {"no\\such\\nums.txt", false, 3},
      {"folder", false, 5},   {"no\\such\\iftable.inc", true, 3},
      {"folder", true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearIoError();
    TextFile file;
    if (c.for_output) {
      CreateFile(file, Path(c.name));
    } else {
      OpenForReading(file, Path(c.name));
    }
    EXPECT_EQ(PendingIoError(), c.code);
  }
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"folder"});
}

TEST_F(WindowsFilesTest, ReadOnlyAttributeRefusesTheCreateWith5) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  ASSERT_NE(::SetFileAttributesW((dir_ / "iftable.inc").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(Replace("iftable.inc", "new"), 5);
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, ClosedOutputReplacesTheOldFile) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  EXPECT_EQ(Replace("iftable.inc", "new"), 0);
  EXPECT_EQ(Replace("decades.inc", std::string(300, 'x')), 0);
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "new\r\n");
  EXPECT_EQ(ReadBytes(dir_ / "decades.inc"), std::string(300, 'x') + "\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"decades.inc", "iftable.inc"}));
}

TEST_F(WindowsFilesTest, UnfinishedOutputLeavesTheOldFile) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  {
    TextFile file;
    CreateFile(file, Path("iftable.inc"));
    WriteLine(file, std::string(1000, 'x'));  // several blocks written
    ASSERT_EQ(PendingIoError(), 0);
  }  // not closed: the run failed
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, DiscardRemovesTheOpenTemporaryFile) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  TextFile file;
  CreateFile(file, Path("iftable.inc"));
  WriteLine(file, std::string(1000, 'x'));
  DiscardUnfinishedOutput();  // as the control handler does when the console closes
  ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file.fd)));
  file.fd = -1;
  file.temporary.clear();
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
}

TEST_F(WindowsFilesTest, TakenTemporaryNameIsLeftAlone) {
  WriteBytes(dir_ / "iftable.inc.~1", "someone else's\r\n");
  EXPECT_EQ(Replace("iftable.inc", "new"), 0);
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "new\r\n");
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc.~1"), "someone else's\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"iftable.inc", "iftable.inc.~1"}));
}

TEST_F(WindowsFilesTest, TargetHeldOpenByAnotherProgramKeepsItsBytes) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  const HANDLE other = ::CreateFileW((dir_ / "iftable.inc").c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const std::uint16_t code = Replace("iftable.inc", "new");
  ::CloseHandle(other);
  EXPECT_NE(code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, EntryThatAppearedMeanwhileIsNotReplaced) {
  {
    TextFile file;
    CreateFile(file, Path("iftable.inc"));
    WriteLine(file, "new");
    WriteBytes(dir_ / "iftable.inc", "another program's\r\n");
    CloseFile(file);
    EXPECT_NE(PendingIoError(), 0);
  }  // the failed run ends: its temporary file goes
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "another program's\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, PresenceTestTellsAbsenceFromFailure) {
  fs::create_directory(dir_ / "folder");
  WriteBytes(dir_ / "nums.txt", "");
  EXPECT_TRUE(EntryExists(Path("nums.txt")));
  EXPECT_TRUE(EntryExists(Path("folder")));
  EXPECT_FALSE(EntryExists(Path("absent.txt")));
  EXPECT_FALSE(EntryExists(Path("no\\such\\nums.txt")));
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(WindowsFilesTest, LinesReadBackAsWritten) {
  WriteBytes(dir_ / "nums.txt",
             "180 MHz\r\n8.9985\r10\n100\r\n\x1a"
             "1000\r\n");
  TextFile file;
  OpenForReading(file, Path("nums.txt"));
  std::string line;
  std::string lines;
  while (!AtEndOfFile(file)) {
    ReadLine(file, line);
    lines += line + "|";
  }
  CloseFile(file);
  EXPECT_EQ(PendingIoError(), 0);
  EXPECT_EQ(lines, "180 MHz|8.9985|10|100|");
}

}  // namespace
}  // namespace tunetab
