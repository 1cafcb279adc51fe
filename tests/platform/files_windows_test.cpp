// SPDX-License-Identifier: MIT
// The Win32 file services: the error codes of refused operations, and that
// an output file replaces the old one only when closed without error, with
// failures injected through attributes, names and a second handle.
#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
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
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes a new table into name and closes it; the code it ended with,
  // its sentence in sentence_.
  std::uint16_t Replace(const std::string& name, const std::string& text) {
    TextFile file;
    IoError error = CreateFile(file, Path(name));
    if (!error) error = WriteText(file, std::string(text) + "\r\n");
    if (!error) error = CloseFile(file);
    sentence_ = error.sentence;
    return error.code;
  }

  ScratchDir dir_;
  std::string sentence_;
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
    TextFile file;
    const IoError error =
        c.for_output ? CreateFile(file, Path(c.name)) : OpenForReading(file, Path(c.name));
    EXPECT_EQ(error.code, c.code);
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
    ASSERT_FALSE(CreateFile(file, Path("iftable.inc")));
    ASSERT_FALSE(WriteText(file, std::string(1000, 'x') + "\r\n"));  // several blocks written
  }                                                                  // not closed: the run failed
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, DiscardRemovesTheOpenTemporaryFile) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  TextFile file;
  CreateFile(file, Path("iftable.inc"));
  WriteText(file, std::string(1000, 'x') + "\r\n");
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

// The helper program holding a file as another program would; it lets go
// after its time, or when this object goes.
class Holder {
 public:
  Holder(const fs::path& file, const char* share, int wait_ms, int hold_ms) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_write = nullptr;
    HANDLE in_read = nullptr;
    if (::CreatePipe(&out_, &out_write, &inherit, 0) == 0 ||
        ::CreatePipe(&in_read, &in_, &inherit, 0) == 0) {
      throw std::runtime_error("CreatePipe");
    }
    ::SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    const std::wstring program = fs::path(TUNETAB_HOLD_FILE).wstring();
    std::wstring command = L"\"" + program + L"\" \"" + file.wstring() + L"\" " +
                           fs::path(share).wstring() + L" " + std::to_wstring(wait_ms) + L" " +
                           std::to_wstring(hold_ms);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                          0, nullptr, nullptr, &startup, &process);
    ::CloseHandle(out_write);
    ::CloseHandle(in_read);
    if (started == 0) throw std::runtime_error("CreateProcess of hold_file");
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() { Release(); }

  // "held" once it holds the file, else "refused " and the error.
  std::string Answer() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (::ReadFile(out_, &c, 1, &got, nullptr) != 0 && got == 1 && c != '\n') line += c;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Lets go of the file and waits until the program has ended.
  void Release() {
    if (process_ == nullptr) return;
    ::CloseHandle(in_);
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
    ::CloseHandle(out_);
    process_ = nullptr;
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
};

constexpr const char* kShareModes[] = {"none", "read", "read-write", "all"};

TEST_F(WindowsFilesTest, TableHeldForAMomentIsReplacedOnceItIsFree) {
  for (const char* share : kShareModes) {
    SCOPED_TRACE(share);
    WriteBytes(dir_ / "iftable.inc", "old\r\n");
    Holder editor(dir_ / "iftable.inc", share, 5000, 300);
    ASSERT_EQ(editor.Answer(), "held");
    EXPECT_EQ(Replace("iftable.inc", "new"), 0);
    editor.Release();
    EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "new\r\n");
    EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
  }
}

TEST_F(WindowsFilesTest, TableHeldForGoodEndsWith5AndSaysSo) {
  for (const char* share : kShareModes) {
    SCOPED_TRACE(share);
    WriteBytes(dir_ / "iftable.inc", "old\r\n");
    Holder editor(dir_ / "iftable.inc", share, 5000, -1);
    ASSERT_EQ(editor.Answer(), "held");
    EXPECT_EQ(Replace("iftable.inc", "new"), 5);
    EXPECT_NE(sentence_.find("iftable.inc"), std::string::npos) << sentence_;
    EXPECT_NE(sentence_.find("another program holds it"), std::string::npos) << sentence_;
    EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
    editor.Release();
    EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
    EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
  }
}

// A scanner opening each new file: without delete sharing it cannot while
// the table is written; with it, the unfinished file still goes, once the
// scanner lets go.
TEST_F(WindowsFilesTest, ScannerOnTheTemporaryFileLeavesNoFileBehind) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  for (const char* share : {"none", "read", "read-write"}) {
    SCOPED_TRACE(share);
    TextFile file;
    CreateFile(file, Path("iftable.inc"));
    WriteText(file, std::string(1000, 'x') + "\r\n");
    Holder scanner(dir_ / "iftable.inc.~1", share, 300, -1);
    EXPECT_EQ(scanner.Answer(), "refused 32");  // a sharing violation
  }
  {
    Holder scanner(dir_ / "iftable.inc.~1", "all", 5000, 300);
    {
      TextFile file;
      CreateFile(file, Path("iftable.inc"));
      WriteText(file, std::string(1000, 'x') + "\r\n");
      ASSERT_EQ(scanner.Answer(), "held");
    }  // the run failed while the scanner holds its file
    scanner.Release();
  }
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
  // Held while it is published: the table is replaced all the same.
  Holder scanner(dir_ / "iftable.inc.~1", "all", 5000, -1);
  TextFile file;
  CreateFile(file, Path("iftable.inc"));
  WriteText(file, "new\r\n");
  ASSERT_EQ(scanner.Answer(), "held");
  EXPECT_EQ(CloseFile(file).code, 0);
  scanner.Release();
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "new\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, EntryThatAppearedMeanwhileIsNotReplaced) {
  {
    TextFile file;
    CreateFile(file, Path("iftable.inc"));
    WriteText(file, "new\r\n");
    WriteBytes(dir_ / "iftable.inc", "another program's\r\n");
    EXPECT_NE(CloseFile(file).code, 0);
  }  // the failed run ends: its temporary file goes
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "another program's\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, PresenceTestTellsAbsenceFromFailure) {
  fs::create_directory(dir_ / "folder");
  WriteBytes(dir_ / "nums.txt", "");
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"nums.txt", true},
      {"folder", true},
      {"absent.txt", false},
      {"no\\such\\nums.txt", false},
  };
  for (const auto& c : cases) {
    const Presence presence = EntryExists(Path(c.name));
    EXPECT_EQ(presence.exists, c.exists) << c.name;
    EXPECT_EQ(presence.error.code, 0) << c.name;
  }
}

TEST_F(WindowsFilesTest, BytesReadBackAsWritten) {
  const std::string content =
      "180 MHz\r\n8.9985\r10\n100\r\n\x1a"
      "1000\r\n" +
      std::string(5000, 'x');
  WriteBytes(dir_ / "nums.txt", content);
  TextFile file;
  IoError error = OpenForReading(file, Path("nums.txt"));
  std::string bytes;
  for (Chunk chunk{1, {}}; chunk.size != 0 && !error;) {
    chunk = ReadChunk(file, bytes);
    error = chunk.error;
  }
  if (!error) error = CloseFile(file);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(bytes, content);
}

}  // namespace
}  // namespace tunetab
