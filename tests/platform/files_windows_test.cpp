// SPDX-License-Identifier: MIT
// The Win32 file services: the error codes of refused operations, and that
// an output file replaces the old one only when closed without error, with
// failures injected through attributes, names and a second handle.
#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure.h"
#include "platform/files.h"
#include "platform/string_files.h"
#include "platform/wide_windows.h"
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
    sentence_ = SentenceOf(error);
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
  EXPECT_TRUE(sentence_.starts_with("cannot create '")) << sentence_;
  EXPECT_TRUE(sentence_.ends_with("iftable.inc': the file is read-only")) << sentence_;
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "old\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

// Names Windows gives a device, in any directory: refused before any open,
// the sentence naming the directory.
TEST_F(WindowsFilesTest, DeviceNamesAreRefusedWith5) {
  for (const char* name : {"NUL", "nul.txt", "CON.inc", "Nul"}) {
    SCOPED_TRACE(name);
    for (const bool for_output : {true, false}) {
      TextFile file;
      const IoError error =
          for_output ? CreateFile(file, Path(name)) : OpenForReading(file, Path(name));
      EXPECT_EQ(error.code, 5);
      const std::string sentence(SentenceOf(error).View());
      EXPECT_NE(sentence.find(for_output ? "cannot create '" : "cannot open '"),
                std::string::npos)
          << sentence;
      EXPECT_NE(sentence.find("': it is a device (CON, NUL, COM1 and the like), not a file, in '"),
                std::string::npos)
          << sentence;
    }
  }
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{});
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

TEST_F(WindowsFilesTest, ReadsIntoTheCallersBufferAtMostAChunkAtATime) {
  const std::string content = std::string(5000, 'x') + "\r\n\x1a" + std::string(3000, 'y');
  WriteBytes(dir_ / "nums.txt", content);
  for (const std::size_t room :
       {std::size_t{1}, std::size_t{100}, kReadChunkSize, std::size_t{10000}}) {
    SCOPED_TRACE(room);
    const std::string name = Path("nums.txt");
    TextFile file;
    ASSERT_EQ(OpenForReading(file, name.c_str()).code, 0);
    std::vector<char> buffer(room + 1, '#');  // one byte beyond the span stays untouched
    std::string bytes;
    for (;;) {
      const Chunk chunk = ReadChunk(file, std::span(buffer.data(), room));
      ASSERT_EQ(chunk.error.code, 0);
      ASSERT_LE(chunk.size, std::min(room, kReadChunkSize));
      ASSERT_EQ(buffer[room], '#');
      if (chunk.size == 0) break;
      bytes.append(buffer.data(), chunk.size);
    }
    EXPECT_EQ(bytes, content);
    EXPECT_EQ(CloseFile(file).code, 0);
  }
}

TEST_F(WindowsFilesTest, FileBytesFillAtMostTheBuffer) {
  const std::string content = std::string(6000, 'x') + "\r\n";
  WriteBytes(dir_ / "iftable.inc", content);
  fs::create_directory(dir_ / "folder");
  const struct {
    const char* name;
    std::size_t room;
    bool exists;
    std::size_t size;
    std::uint16_t code;
  } cases[] = {
      {"iftable.inc", 10000, true, content.size(), 0},
      {"iftable.inc", content.size(), true, content.size(), 0},
      {"iftable.inc", 4097, true, 4097, 0},  // a chunk and a byte: the second read is cut
      {"iftable.inc", 0, true, 0, 0},
      {"absent.inc", 100, false, 0, 0},
      {"folder", 100, false, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", room " << c.room);
    std::vector<char> buffer(c.room + 1, '#');
    const FileContent found = ReadFileBytes(Path(c.name).c_str(), std::span(buffer.data(), c.room));
    EXPECT_EQ(found.exists, c.exists);
    EXPECT_EQ(found.error.code, c.code);
    ASSERT_EQ(found.size, c.size);
    EXPECT_EQ(std::string(buffer.data(), found.size), content.substr(0, c.size));
    EXPECT_EQ(buffer[c.room], '#');
  }
}

// A path of exactly units UTF-16 units under the scratch directory, its
// directories made; each part short enough for the file system.
std::string PathOfUnits(const fs::path& dir, std::size_t units) {
  std::string path = dir.string();
  while (path.size() + 1 + 100 < units) {
    path += "\\" + std::string(99, 'd');
    fs::create_directory(path);
  }
  path += "\\";
  path += std::string(units - path.size(), 'f');
  return path;
}

// An output's temporary name ("<name>.~1") must fit the control handler's
// record of MAX_PATH - 1 units, and a name read must fit its buffer as
// well: the name one unit longer is refused as too long, and leaves
// nothing behind.
TEST_F(WindowsFilesTest, NamesUpToTheLimitOfAPathAreTakenLongerOnesRefused) {
  constexpr std::size_t kLimit = MAX_PATH - 1;
  const std::string output = PathOfUnits(dir_.path(), kLimit - 3);
  {
    TextFile file;
    ASSERT_EQ(CreateFile(file, output.c_str()).code, 0);
    ASSERT_EQ(WriteText(file, "new\r\n").code, 0);
    ASSERT_EQ(CloseFile(file).code, 0);
  }
  EXPECT_EQ(ReadBytes(output), "new\r\n");
  EXPECT_EQ(EntryNames(fs::path(output).parent_path()),
            std::set<std::string>{fs::path(output).filename().string()});
  const std::string too_long = output + "g";
  {
    TextFile file;
    const IoError error = CreateFile(file, too_long.c_str());
    EXPECT_EQ(error.code, 162);
    EXPECT_NE(SentenceOf(error).View().find("cannot create '"), std::string_view::npos)
        << SentenceOf(error).View();
  }
  EXPECT_EQ(EntryNames(fs::path(output).parent_path()),
            std::set<std::string>{fs::path(output).filename().string()});

  const std::string input = PathOfUnits(dir_.path(), kLimit);
  WriteBytes(input, "1\r\n");
  {
    TextFile file;
    EXPECT_EQ(OpenForReading(file, input.c_str()).code, 0);
    EXPECT_TRUE(EntryExists(input.c_str()).exists);
    EXPECT_EQ(EntryExists(input.c_str()).error.code, 0);
  }
  const std::string input_too_long = input + "g";
  TextFile file;
  EXPECT_EQ(OpenForReading(file, input_too_long.c_str()).code, 162);
  const Presence presence = EntryExists(input_too_long.c_str());
  EXPECT_TRUE(presence.exists);  // not known to be absent
  EXPECT_EQ(presence.error.code, 162);
}

// Any directory the host takes is entered; one past the host's longest
// path is refused with its name, not cut to a directory of another name.
TEST_F(WindowsFilesTest, DirectoryPastTheLongestPathIsRefusedWithItsName) {
  const std::string too_long(kMaxHostPath + 1, 'd');
  const IoError error = ChangeDirectory(too_long.c_str());
  EXPECT_EQ(error.code, 162);
  EXPECT_TRUE(SentenceOf(error).View().starts_with("cannot enter directory 'ddd"))
      << SentenceOf(error).View();
  EXPECT_EQ(ChangeDirectory("").code, 2);

  std::array<wchar_t, MAX_PATH> before{};
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before.data()), 0U);
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(ChangeDirectory(Path("folder").c_str()).code, 0);
  std::array<wchar_t, MAX_PATH> now{};
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, now.data()), 0U);
  EXPECT_EQ(fs::path(now.data()), dir_ / "folder");
  ASSERT_NE(::SetCurrentDirectoryW(before.data()), 0);
}

// A name with the long-path prefix ("\\?\C:\...") is published under that
// name: the rename's kernel path keeps one prefix, not two.
TEST_F(WindowsFilesTest, OutputNamedWithTheLongPathPrefixReplacesTheOldFile) {
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  const std::string name = "\\\\?\\" + fs::absolute(dir_ / "iftable.inc").string();
  {
    TextFile file;
    ASSERT_EQ(CreateFile(file, name.c_str()).code, 0);
    ASSERT_EQ(WriteText(file, "new\r\n").code, 0);
    const IoError error = CloseFile(file);
    ASSERT_EQ(error.code, 0) << SentenceOf(error).View();
  }
  EXPECT_EQ(ReadBytes(dir_ / "iftable.inc"), "new\r\n");
  EXPECT_EQ(EntryNames(dir_.path()), std::set<std::string>{"iftable.inc"});
}

TEST_F(WindowsFilesTest, OutputsOntoTheInputOrEachOtherAreRefused) {
  WriteBytes(dir_ / "nums.txt", "1\r\n");
  WriteBytes(dir_ / "iftable.inc", "old\r\n");
  const auto link = [&](const char* name, const char* existing) {
    ASSERT_NE(::CreateHardLinkW((dir_ / name).c_str(), (dir_ / existing).c_str(), nullptr), 0);
  };
  link("input-link.inc", "nums.txt");
  link("table-link.inc", "iftable.inc");
  const struct {
    const char* name;
    std::vector<std::string> outputs;
    std::uint16_t code;
    std::string same;  // "<output> is the same file as <earlier>"
  } cases[] = {
      {"distinct and absent outputs", {"iftable.inc", "decades.inc", "table.h"}, 0, ""},
      {"an output that is the input",
       {"iftable.inc", "input-link.inc"},
       5,
       "input-link.inc|nums.txt"},
      {"an output that is an earlier one",
       {"decades.inc", "iftable.inc", "table-link.inc"},
       5,
       "table-link.inc|iftable.inc"},
      {"the same name twice",
       {"decades.inc", "iftable.inc", "iftable.inc"},
       5,
       "iftable.inc|iftable.inc"},
      {"absent outputs are no file", {"decades.inc", "decades.inc"}, 0, ""},
  };
  const std::string input = Path("nums.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (const std::string& output : c.outputs) paths.push_back(Path(output));
    std::vector<const char*> names;
    for (const std::string& path : paths) names.push_back(path.c_str());
    const IoError error = CheckOutputTargets(names, input.c_str());
    EXPECT_EQ(error.code, c.code);
    if (c.same.empty()) {
      EXPECT_TRUE(SentenceOf(error).empty()) << SentenceOf(error).View();
      continue;
    }
    const std::size_t bar = c.same.find('|');
    EXPECT_EQ(SentenceOf(error).View(), (Path(c.same.substr(0, bar))) + " is the same file as " +
                                         (Path(c.same.substr(bar + 1))) +
                                         "; a table is never written onto it");
  }
}

}  // namespace
}  // namespace tunetab
