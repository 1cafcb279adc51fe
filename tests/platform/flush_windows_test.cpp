// SPDX-License-Identifier: MIT
// The flush of a new table before it is published, on the Win32 API: the
// calls of the file services go through this program's import table, whose
// entries for FlushFileBuffers and SetFileInformationByHandle are replaced
// by recorders that may fail. A new table is on disk before its name is
// the table's, and a flush that fails keeps the old table.
#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/string_files.h"
#include "scratch_dir.h"

// The import table's entries that the calls of the file services read.
extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier): the linker's name of the entry
extern BOOL(WINAPI* __imp_FlushFileBuffers)(HANDLE);
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern BOOL(WINAPI* __imp_SetFileInformationByHandle)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID,
                                                      DWORD);
}

namespace tunetab {
namespace {

namespace fs = std::filesystem;
using testing::EntryNames;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// What the recorders saw, in order: "flush" and "rename", each with the
// handle it was given.
struct Call {
  std::string what;
  HANDLE handle;
};
std::vector<Call> calls;
bool flush_fails = false;
BOOL(WINAPI* real_flush)(HANDLE) = nullptr;
BOOL(WINAPI* real_set_information)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) = nullptr;

BOOL WINAPI RecordedFlush(HANDLE handle) {
  calls.push_back({"flush", handle});
  if (flush_fails) {
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  return real_flush(handle);
}

BOOL WINAPI RecordedSetInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                   DWORD size) {
  if (kind == FileRenameInfo) calls.push_back({"rename", handle});
  return real_set_information(handle, kind, info, size);
}

// Writes one entry of the import table, whose page may be read-only.
template <typename Function>
void Patch(Function& entry, Function replacement) {
  DWORD old = 0;
  ASSERT_NE(::VirtualProtect(&entry, sizeof entry, PAGE_READWRITE, &old), 0);
  entry = replacement;
  ::VirtualProtect(&entry, sizeof entry, old, &old);
}

class FlushBeforePublish : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    flush_fails = false;
    real_flush = __imp_FlushFileBuffers;
    real_set_information = __imp_SetFileInformationByHandle;
    Patch(__imp_FlushFileBuffers, &RecordedFlush);
    Patch(__imp_SetFileInformationByHandle, &RecordedSetInformation);
  }
  void TearDown() override {
    Patch(__imp_FlushFileBuffers, real_flush);
    Patch(__imp_SetFileInformationByHandle, real_set_information);
  }

  IoError Replace(const char* name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    TextFile file;
    IoError error = CreateFile(file, path.c_str());
    if (!error) error = WriteText(file, text);
    if (!error) error = CloseFile(file);
    return error;
  }

  ScratchDir dir_;
};

TEST_F(FlushBeforePublish, NewTableIsFlushedBeforeItsRename) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  ASSERT_EQ(Replace("iftable.inc", "new\r\n").code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "new\r\n");
  std::size_t flush = calls.size();
  std::size_t rename = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].what == "rename" && rename == calls.size()) rename = i;
  }
  ASSERT_LT(rename, calls.size()) << "no rename seen";
  for (std::size_t i = 0; i < rename; ++i) {
    if (calls[i].what == "flush" && calls[i].handle == calls[rename].handle) flush = i;
  }
  EXPECT_LT(flush, rename) << "the renamed file was not flushed before its rename";
}

TEST_F(FlushBeforePublish, FailedFlushKeepsTheOldTableAndLeavesNoFile) {
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "replacing a table" : "a new table");
    fs::remove(dir_ / "iftable.inc");
    if (existed) WriteBytes(dir_ / "iftable.inc", "old\r\n");
    flush_fails = true;
    const IoError error = Replace("iftable.inc", std::string(1000, 'x') + "\r\n");
    flush_fails = false;
    EXPECT_EQ(error.code, 162);
    EXPECT_NE(SentenceOf(error).View().find("cannot write '"), std::string_view::npos)
        << SentenceOf(error).View();
    if (existed) {
      EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
      EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
    } else {
      EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{});
    }
  }
}

}  // namespace
}  // namespace tunetab
