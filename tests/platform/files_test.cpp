// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/string_files.h"

namespace tunetab {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "files_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }

  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The names in a directory of the test, to find left-over temporary files.
  std::set<std::string> Entries(const std::string& sub = "") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / sub)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

TEST(ErrorCodeFor, MapsHostErrorsToTheToolsCodes) {
  const struct {
    int host_error;
    std::uint16_t code;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},
      {ENFILE, 4},   {EACCES, 5},   {EPERM, 5},        {EISDIR, 5},  {ETXTBSY, 5},
      {EBUSY, 5},    {ENOSPC, 101}, {EDQUOT, 101},     {EFBIG, 101}, {EROFS, 150},
      {ENXIO, 152},  {ENODEV, 152}, {ENOMEDIUM, 152},  {EIO, 162},   {EINVAL, 162},
      {EAGAIN, 162}, {EEXIST, 162}, {0, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeFor(c.host_error), c.code) << "errno " << c.host_error;
  }
}

TEST_F(FilesTest, PresenceTestCountsEntriesOfAnyKind) {
  Put("plain", "x");
  fs::create_directory(Path("directory"));
  fs::create_symlink("nowhere", Path("dangling"));
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {"plain", true},    {"directory", true}, {"dangling", true},
      {"missing", false}, {"plain/x", false},  {"missing/x", false},
  };
  for (const auto& c : cases) {
    const Presence presence = EntryExists(Path(c.name));
    EXPECT_EQ(presence.exists, c.exists) << c.name;
    EXPECT_EQ(presence.error.code, 0) << c.name;
  }
}

// Chunks are the bytes as they are, one read of at most 4096 bytes each,
// appended to what the caller holds; size 0 without an error is the end.
TEST_F(FilesTest, ChunksAreTheFilesBytesInReadsOfAtMost4096) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>("\r\n\x1a\0az"[i % 6]));
  const struct {
    std::size_t length;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {0, {0}},          {1, {1, 0}},          {4095, {4095, 0}},
      {4096, {4096, 0}}, {4097, {4096, 1, 0}}, {10000, {4096, 4096, 1808, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Put("in.txt", text.substr(0, c.length));
    TextFile file;
    ASSERT_FALSE(OpenForReading(file, Path("in.txt")));
    std::string bytes = "held";
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1; size != 0 && sizes.size() < 10;) {
      const Chunk chunk = ReadChunk(file, bytes);
      EXPECT_FALSE(chunk.error);
      size = chunk.size;
      sizes.push_back(size);
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(bytes, "held" + text.substr(0, c.length));
    EXPECT_FALSE(CloseFile(file));
    EXPECT_EQ(ReadChunk(file, bytes).size, 0u) << "a closed file gives nothing";
  }
  TextFile output;
  ASSERT_FALSE(CreateFile(output, Path("out.inc")));
  std::string bytes;
  const Chunk chunk = ReadChunk(output, bytes);
  EXPECT_EQ(chunk.size, 0u) << "an output file gives nothing";
  EXPECT_FALSE(chunk.error);
}

// A read the host refuses (here a directory's descriptor in place of the
// file's: EISDIR) is returned by the chunk, with the sentence naming the
// file.
TEST_F(FilesTest, RefusedReadIsReturned) {
  Put("in.txt", "180\r\n");
  const std::string sentence = "cannot read '" + Path("in.txt") + "': " + std::strerror(EISDIR);
  TextFile file;
  ASSERT_FALSE(OpenForReading(file, Path("in.txt")));
  const int directory = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::dup2(directory, file.fd), file.fd);
  ::close(directory);
  std::string bytes;
  const Chunk chunk = ReadChunk(file, bytes);
  EXPECT_EQ(chunk.size, 0u);
  EXPECT_EQ(chunk.error.code, 5);
  EXPECT_EQ(SentenceOf(chunk.error), sentence);
  EXPECT_EQ(bytes, "");
}

TEST_F(FilesTest, RefusedOpenGivesTheHostCode) {
  Put("plain", "x");
  fs::create_directory(Path("directory"));
  const struct {
    std::string name;
    std::uint16_t code;
  } cases[] = {
      {"missing", 2},
      {"plain/x", 3},
      {"directory", 5},
      {std::string(5000, 'n'), 3},
  };
  for (const auto& c : cases) {
    TextFile file;
    EXPECT_EQ(OpenForReading(file, Path(c.name)).code, c.code) << c.name.substr(0, 20);
    EXPECT_EQ(file.fd, -1);
  }
}

// After a refused write the file writes nothing more: each later write and
// the close give the same refusal, no byte reaches the file, nothing is
// moved into place, and the old file stays.
TEST_F(FilesTest, NothingMoreIsWrittenAfterARefusedWrite) {
  Put("out.inc", "old");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit none = {0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(100);
    ::_exit([this] {
      TextFile file;  // its unfinished output goes with it
      if (CreateFile(file, Path("out.inc"))) return 101;
      const IoError refused = WriteText(file, std::string(200, 'x'));
      if (refused.code != 101) return 102;
      for (const std::string& more : {std::string("y"), std::string(300, 'z')}) {
        const IoError again = WriteText(file, more);
        if (again.code != refused.code || SentenceOf(again) != SentenceOf(refused)) return 103;
      }
      struct stat info;
      if (::fstat(file.fd, &info) != 0 || info.st_size != 0) return 104;
      if (CloseFile(file).code != 101) return 105;
      return file.temporary.empty() ? 106 : 0;  // not moved into place
    }());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_EQ(Get("out.inc"), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"out.inc"});
}

TEST_F(FilesTest, OutputGoesOutIn128ByteBlocksAndReplacesTheFileAtClose) {
  Put("out.inc", "old");
  TextFile file;
  ASSERT_FALSE(CreateFile(file, Path("out.inc")));
  struct stat info;

  WriteText(file, std::string(127, 'a'));
  ASSERT_EQ(::fstat(file.fd, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  WriteText(file, "bc");
  ASSERT_EQ(::fstat(file.fd, &info), 0);
  EXPECT_EQ(info.st_size, 128);
  WriteText(file, std::string(127, 'd'));
  WriteText(file, "\r\n");
  ASSERT_EQ(::fstat(file.fd, &info), 0);
  EXPECT_EQ(info.st_size, 256);
  EXPECT_EQ(Get("out.inc"), "old");  // replaced only when closed

  EXPECT_FALSE(CloseFile(file));
  EXPECT_EQ(Get("out.inc"), std::string(127, 'a') + "bc" + std::string(127, 'd') + "\r\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"out.inc"});
}

TEST_F(FilesTest, NewFileGetsTheUmaskMode) {
  const mode_t old_mask = ::umask(027);
  TextFile file;
  IoError error = CreateFile(file, Path("new.inc"));
  if (!error) error = WriteText(file, "x");
  if (!error) error = CloseFile(file);
  ::umask(old_mask);
  ASSERT_FALSE(error);
  EXPECT_EQ(fs::status(Path("new.inc")).permissions(), fs::perms(0640));
  EXPECT_EQ(Get("new.inc"), "x");
}

TEST_F(FilesTest, RefusedCreateGivesTheHostCodeAndKeepsTheOldFile) {
  Put("read-only", "old");
  fs::permissions(Path("read-only"), fs::perms(0444));
  Put("owner-read-only", "old");
  fs::permissions(Path("owner-read-only"), fs::perms(0466));
  Put("plain", "x");
  fs::create_directory(Path("directory"));
  const struct {
    std::string name;
    std::uint16_t code;
  } cases[] = {
      {"read-only", 5},  // also for root
      {"owner-read-only", 5}, {"directory", 5}, {"missing/x", 2}, {"plain/x", 3},
  };
  for (const auto& c : cases) {
    TextFile file;
    EXPECT_EQ(CreateFile(file, Path(c.name)).code, c.code) << c.name;
    EXPECT_EQ(file.fd, -1);
  }
  EXPECT_EQ(Get("read-only"), "old");
  EXPECT_EQ(Get("owner-read-only"), "old");
  EXPECT_EQ(Entries(),
            (std::set<std::string>{"read-only", "owner-read-only", "plain", "directory"}));
}

// A write that the host refuses for want of room (here the file-size limit
// of 0 bytes, EFBIG, as a full disk gives ENOSPC) fails with 101 when its
// block goes out, or at close; the old file stays.
TEST_F(FilesTest, FullDiskGives101AtTheWriteOfABlockOrAtClose) {
  const struct {
    std::size_t length;
    bool pending_before_close;
  } cases[] = {{10, false}, {200, true}};
  for (const auto& c : cases) {
    Put("full.inc", "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit none = {0, 0};
      if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(100);
      int code = 0;
      {
        TextFile file;  // its unfinished output goes with it
        if (CreateFile(file, Path("full.inc"))) code = 101;
        const IoError written = WriteText(file, std::string(c.length, 'x'));
        if (code == 0 && static_cast<bool>(written) != c.pending_before_close) code = 102;
        const IoError closed = CloseFile(file);
        if (code == 0 && closed.code != 101) code = 103;
        if (code == 0 &&
            SentenceOf(closed) != "cannot write '" + Path("full.inc") + "': " + std::strerror(EFBIG)) {
          code = 104;
        }
      }
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.length;
    EXPECT_EQ(Get("full.inc"), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"full.inc"});
  }
}

// Runs a create, write and close as an ordinary user (nobody when the test
// runs as root, else the user running it); the code it ended with.
int CreateAsOrdinaryUser(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
    TextFile file;
    IoError error = CreateFile(file, path);
    if (!error) error = WriteText(file, "new");
    if (!error) error = CloseFile(file);
    ::_exit(error.code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As root the creates run as nobody on files root owns; as an ordinary user
// they run as that user, the owner of every file here, so that only the
// directory's permission can refuse them.
TEST_F(FilesTest, OrdinaryUserNeedsWritePermission) {
  const bool as_nobody = ::geteuid() == 0;
  Put("theirs.inc", "old");
  fs::permissions(Path("theirs.inc"), fs::perms(0644));
  Put("shared.inc", "old");
  fs::permissions(Path("shared.inc"), fs::perms(0666));
  if (as_nobody) {
    fs::create_directory(Path("open"));
    fs::permissions(Path("open"), fs::perms(0777));
    Put("open/theirs.inc", "old");
    fs::permissions(Path("open/theirs.inc"), fs::perms(0644));
  }
  fs::permissions(dir_, fs::perms(0555));  // no new entries for the user

  if (as_nobody) {
    // Not replaced even where the user may make new entries.
    for (const char* name : {"theirs.inc", "open/theirs.inc"}) {
      EXPECT_EQ(CreateAsOrdinaryUser(Path(name)), 5) << name;
      EXPECT_EQ(Get(name), "old") << name;
    }
  }
  EXPECT_EQ(CreateAsOrdinaryUser(Path("new.inc")), 5);
  // A file the user may write is overwritten in place.
  EXPECT_EQ(CreateAsOrdinaryUser(Path("shared.inc")), 0);
  EXPECT_EQ(Get("shared.inc"), "new");
  fs::permissions(dir_, fs::perms(0700));
  EXPECT_EQ(Entries(), as_nobody ? (std::set<std::string>{"open", "theirs.inc", "shared.inc"})
                                 : (std::set<std::string>{"theirs.inc", "shared.inc"}));
  if (as_nobody) {
    EXPECT_EQ(Entries("open"), std::set<std::string>{"theirs.inc"});
  }
}

// Only regular files are read or replaced: a FIFO (with or without the
// other end), a device, also behind a link, fails with 5 at once, before a
// byte is read or written, and stays as it was. Each case runs in a child
// that an alarm ends, so a hang fails the test.
TEST_F(FilesTest, FifoOrDeviceIsNeitherReadNorReplaced) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(Path("read-pipe").c_str(), 0666), 0);
  const int reader = ::open(Path("read-pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(Path("read-pipe").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // Devices made here, never the machine's: "null" a node, "zero" and
  // "full" links to nodes (0:0, which any user may make).
  for (const char* node : {"null", "zero-node", "full-node"}) {
    ASSERT_EQ(::mknod(Path(node).c_str(), S_IFCHR | 0666, makedev(0, 0)), 0) << node;
  }
  fs::create_symlink("zero-node", Path("zero"));
  fs::create_symlink(Path("full-node"), Path("full"));
  const std::set<std::string> entries = Entries();
  int cases = 0;
  for (const char* name : {"pipe", "read-pipe", "null", "zero", "full"}) {
    for (const bool output : {false, true}) {
      SCOPED_TRACE(std::string(name) + (output ? " as output" : " as input"));
      ++cases;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::alarm(30);
        TextFile file;
        IoError error;
        if (output) {
          error = CreateFile(file, Path(name));
          if (!error) error = WriteText(file, "table\r\n");
          if (!error) error = CloseFile(file);
        } else {
          error = OpenForReading(file, Path(name));
          std::string bytes;
          if (!error) error = ReadChunk(file, bytes).error;
        }
        ::_exit(error.code == 5 && file.fd == -1 ? 0 : 1);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
  }
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), -1);  // nothing was written into the FIFO
  ::close(reader);
  ::close(writer);
  EXPECT_TRUE(fs::is_fifo(Path("pipe")));
  EXPECT_TRUE(fs::is_symlink(Path("full")));
  EXPECT_EQ(Entries(), entries);
  EXPECT_EQ(cases, 10);
}

TEST_F(FilesTest, UnfinishedOutputIsRemovedAndTheOldFileStays) {
  Put("out.inc", "old");
  {
    // A fatal error: the file is left without a close.
    TextFile file;
    ASSERT_FALSE(CreateFile(file, Path("out.inc")));
    ASSERT_FALSE(WriteText(file, std::string(300, 'x')));
    EXPECT_EQ(Entries().size(), 2u);
  }
  EXPECT_EQ(Get("out.inc"), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"out.inc"});

  // A signal: the handler removes the temporary file while it is open.
  TextFile file;
  ASSERT_FALSE(CreateFile(file, Path("out.inc")));
  ASSERT_FALSE(WriteText(file, std::string(300, 'x')));
  DiscardUnfinishedOutput();
  EXPECT_EQ(Entries(), std::set<std::string>{"out.inc"});
  EXPECT_EQ(Get("out.inc"), "old");
}

TEST_F(FilesTest, SymbolicLinkIsWrittenThroughAndKeepsTheTargetsMode) {
  fs::create_directory(Path("sub"));
  Put("sub/real.inc", "old");
  fs::permissions(Path("sub/real.inc"), fs::perms(0640));
  fs::create_symlink("sub/real.inc", Path("out.inc"));
  fs::create_symlink("sub/new.inc", Path("dangling.inc"));

  for (const char* name : {"out.inc", "dangling.inc"}) {
    TextFile file;
    IoError error = CreateFile(file, Path(name));
    if (!error) error = WriteText(file, "new");
    if (!error) error = WriteText(file, "\r\n");
    if (!error) error = CloseFile(file);
    ASSERT_FALSE(error) << name;
    EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
    EXPECT_EQ(Get(name), "new\r\n") << name;
  }
  EXPECT_EQ(fs::status(Path("sub/real.inc")).permissions(), fs::perms(0640));
  EXPECT_EQ(Entries(), (std::set<std::string>{"sub", "out.inc", "dangling.inc"}));
  EXPECT_EQ(Entries("sub"), (std::set<std::string>{"real.inc", "new.inc"}));
}

TEST_F(FilesTest, SymbolicLinkLoopGives3) {
  fs::create_symlink("b.inc", Path("a.inc"));
  fs::create_symlink("a.inc", Path("b.inc"));
  TextFile file;
  EXPECT_EQ(CreateFile(file, Path("a.inc")).code, 3);
}

// Where the directory refuses new entries a writable file is overwritten in
// place, and only at close: abandoned before, it keeps its old bytes; closed,
// it holds exactly the new ones, shorter or longer than the old.
TEST_F(FilesTest, InPlaceOverwriteHappensOnlyAtClose) {
  const struct {
    const char* name;
    std::size_t old_length;
    std::size_t new_length;
    bool closed;
  } cases[] = {
      {"shorter, closed", 1000, 300, true},
      {"longer, closed", 100, 700, true},
      {"abandoned after blocks were full", 1000, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(dir_, fs::perms(0755));
    const std::string old(c.old_length, 'o');
    Put("shared.inc", old);
    fs::permissions(Path("shared.inc"), fs::perms(0666));
    // Root may make entries anywhere: the writer runs as an ordinary user
    // then; otherwise the directory itself refuses them.
    if (::geteuid() != 0) fs::permissions(dir_, fs::perms(0555));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
      TextFile file;
      if (CreateFile(file, Path("shared.inc")) || !file.temporary.empty()) ::_exit(101);
      IoError error = WriteText(file, std::string(c.new_length, 'n'));
      std::ifstream in(Path("shared.inc"), std::ios::binary);
      if (std::string(std::istreambuf_iterator<char>(in), {}) != old) ::_exit(102);
      if (c.closed && !error) error = CloseFile(file);
      ::_exit(error ? 103 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::permissions(dir_, fs::perms(0755));
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(Get("shared.inc"), c.closed ? std::string(c.new_length, 'n') : old);
    EXPECT_EQ(Entries(), std::set<std::string>{"shared.inc"});
  }
}

// The content of a file overwritten in place waits in one of the
// platform's four buffers: each file keeps its own, a fifth file at once is
// refused with 101 at its first block and keeps its old content, and a
// buffer given back serves the next file.
TEST_F(FilesTest, InPlaceBuffersAreEachFilesOwnAndGivenBack) {
  const std::vector<std::string> names = {"a.inc", "b.inc", "c.inc", "d.inc", "e.inc", "f.inc"};
  fs::permissions(dir_, fs::perms(0755));
  for (const std::string& name : names) {
    Put(name, "old " + name);
    fs::permissions(Path(name), fs::perms(0666));
  }
  if (::geteuid() != 0) fs::permissions(dir_, fs::perms(0555));
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit([&] {
      // A block and more of each file's own letter.
      const auto content = [](std::size_t i) {
        return std::string(300, static_cast<char>('a' + i));
      };
      std::array<TextFile, 5> files;
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (CreateFile(files[i], Path(names[i])) || !files[i].in_place) return 101;
        const IoError error = WriteText(files[i], content(i));
        if (i < 4 && error) return 102;
        if (i == 4) {
          if (error.code != 101) return 103;
          if (SentenceOf(error).View().find("too many files are overwritten in place at once") ==
              std::string_view::npos) {
            return 104;
          }
        }
      }
      if (CloseFile(files[4]).code != 101) return 105;
      if (CloseFile(files[1])) return 106;
      TextFile next;
      if (CreateFile(next, Path(names[5])) || !next.in_place) return 107;
      if (WriteText(next, content(5)) || CloseFile(next)) return 108;
      for (const std::size_t i : {0, 2, 3}) {
        if (CloseFile(files[i])) return 109;
      }
      return 0;
    }());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::permissions(dir_, fs::perms(0755));
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Get(names[i]), i == 4 ? "old e.inc" : std::string(300, static_cast<char>('a' + i)))
        << names[i];
  }
  EXPECT_EQ(Entries().size(), names.size());
}

// A file created as new does not replace an entry made while it was
// written, nor one there at the create (a dangling link is not followed);
// a table does replace one (both are complete).
TEST_F(FilesTest, NewFileKeepsAnEntryThatAppearedMeanwhile) {
  {
    TextFile file;
    ASSERT_FALSE(CreateNewFile(file, Path("new.inc")));
    ASSERT_FALSE(WriteText(file, "ours"));
    Put("new.inc", "theirs");
    EXPECT_EQ(CloseFile(file).code, ErrorCodeFor(EEXIST));
  }
  EXPECT_EQ(Get("new.inc"), "theirs");
  EXPECT_EQ(Entries(), std::set<std::string>{"new.inc"});

  fs::create_symlink("victim", Path("link.inc"));
  {
    TextFile file;
    EXPECT_EQ(CreateNewFile(file, Path("link.inc")).code, 162);
    EXPECT_EQ(file.fd, -1);
  }
  EXPECT_FALSE(fs::exists(Path("victim")));

  {
    TextFile file;
    ASSERT_FALSE(CreateFile(file, Path("table.inc")));
    ASSERT_FALSE(WriteText(file, "ours"));
    Put("table.inc", "theirs");
    EXPECT_FALSE(CloseFile(file));
  }
  EXPECT_EQ(Get("table.inc"), "ours");
  EXPECT_EQ(Entries(), (std::set<std::string>{"new.inc", "link.inc", "table.inc"}));
}

// Only "no such entry" means absent; any other failure is returned and the
// entry is not taken for absent.
TEST_F(FilesTest, FailingPresenceTestIsNoAbsence) {
  fs::permissions(dir_, fs::perms(0755));
  fs::create_directory(Path("locked"));
  Put("locked/entry", "x");
  fs::permissions(Path("locked"), fs::perms(0));
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    const Presence presence = EntryExists(Path("locked/entry"));
    ::_exit(presence.exists && presence.error.code == 5 ? 0 : 101);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::permissions(Path("locked"), fs::perms(0755));
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// An output file holds at most kMaxOutputBytes. The write that would take it
// past is refused with 101 before any of its bytes is taken, nothing more is
// written, the close fails too, and the old file stays: through a temporary
// file and overwritten in place alike.
TEST_F(FilesTest, OutputPastTheLimitIsRefusedWith101AndTheOldFileStays) {
  constexpr std::size_t kMax = kMaxOutputBytes;
  static_assert(kMax == 16384);
  const struct {
    const char* name;
    bool in_place;
    std::vector<std::size_t> pieces;
    int refused_at;  // the piece refused, -1 for none
  } cases[] = {
      {"the limit exactly, temporary", false, {kMax}, -1},
      {"the limit in pieces, temporary", false, {1, 127, kMax - 128}, -1},
      {"one byte past in one text, temporary", false, {kMax + 1}, 0},
      {"the limit, then one byte, temporary", false, {kMax, 1}, 1},
      {"past it within a block, temporary", false, {300, kMax - 299, 5}, 1},
      {"the limit exactly, in place", true, {kMax}, -1},
      {"one byte past in one text, in place", true, {kMax + 1}, 0},
      {"the limit, then one byte, in place", true, {kMax, 1}, 1},
      {"past it within a block, in place", true, {300, kMax - 299}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(dir_, fs::perms(0755));
    Put("shared.inc", "old");
    fs::permissions(Path("shared.inc"), fs::perms(0666));
    // In place: the directory refuses new entries to the writer (an
    // ordinary user in root's directory, or a directory without write
    // permission).
    if (c.in_place && ::geteuid() != 0) fs::permissions(dir_, fs::perms(0555));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (c.in_place && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(100);
      }
      ::_exit([&] {
        TextFile file;
        if (CreateFile(file, Path("shared.inc"))) return 101;
        // The path the case is about is the one taken.
        if (file.in_place != c.in_place || file.temporary.empty() == !c.in_place) return 102;
        std::size_t taken = 0;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
          const IoError error = WriteText(file, std::string(c.pieces[i], 'n'));
          const bool refused = static_cast<int>(i) == c.refused_at;
          if (!refused && error) return 103;
          if (refused) {
            if (error.code != 101) return 104;
            if (SentenceOf(error).View().find("more than 16384 bytes") == std::string_view::npos) {
              return 105;
            }
            // None of the refused text reached the file.
            struct stat info;
            if (!c.in_place && (::fstat(file.fd, &info) != 0 ||
                                static_cast<std::size_t>(info.st_size) != taken / 128 * 128)) {
              return 106;
            }
            if (WriteText(file, "x").code != 101) return 107;
            if (Get("shared.inc") != "old") return 108;
            return CloseFile(file).code == 101 ? 0 : 109;
          }
          taken += c.pieces[i];
        }
        if (Get("shared.inc") != "old") return 110;
        return CloseFile(file) ? 111 : 0;
      }());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::permissions(dir_, fs::perms(0755));
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(Get("shared.inc"), c.refused_at < 0 ? std::string(kMax, 'n') : "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"shared.inc"});
  }
}

// The forms that read into the caller's buffer: a chunk is at most
// min(buffer, 4096) bytes at the buffer's start, the bytes after it as they
// were; a whole file stops at the buffer's end.
TEST_F(FilesTest, ReadsGoIntoTheCallersBuffer) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>('a' + i % 23));
  Put("in.txt", text);
  for (const std::size_t buffer_size : {1u, 100u, 4095u, 4096u, 5000u}) {
    SCOPED_TRACE(buffer_size);
    TextFile file;
    ASSERT_FALSE(OpenForReading(file, Path("in.txt").c_str()));
    std::string got;
    for (int reads = 0; reads < 20000; ++reads) {
      std::vector<char> buffer(buffer_size, '#');
      const Chunk chunk = ReadChunk(file, std::span<char>(buffer));
      ASSERT_FALSE(chunk.error);
      EXPECT_EQ(chunk.size, std::min({buffer_size, std::size_t{4096}, text.size() - got.size()}));
      EXPECT_EQ(
          std::count(buffer.begin() + static_cast<std::ptrdiff_t>(chunk.size), buffer.end(), '#'),
          static_cast<std::ptrdiff_t>(buffer_size - chunk.size));
      if (chunk.size == 0) break;
      got.append(buffer.data(), chunk.size);
    }
    EXPECT_EQ(got, text);
  }

  fs::create_directory(Path("directory"));
  const struct {
    const char* name;
    std::size_t buffer_size;
    bool exists;
    std::size_t size;
    std::uint16_t code;
  } cases[] = {
      {"in.txt", 0, true, 0, 0},         {"in.txt", 1, true, 1, 0},
      {"in.txt", 9999, true, 9999, 0},   {"in.txt", 10000, true, 10000, 0},
      {"in.txt", 20000, true, 10000, 0}, {"missing", 100, false, 0, 0},
      {"directory", 100, true, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(c.buffer_size));
    std::vector<char> buffer(c.buffer_size + 1, '#');
    const FileContent content =
        ReadFileBytes(Path(c.name).c_str(), std::span<char>(buffer.data(), c.buffer_size));
    EXPECT_EQ(content.exists, c.exists);
    EXPECT_EQ(content.size, c.size);
    EXPECT_EQ(content.error.code, c.code);
    EXPECT_EQ(std::string(buffer.data(), content.size), text.substr(0, content.size));
    EXPECT_EQ(buffer[content.size], '#');
  }
}

// A name, or the path a link leads to, longer than the host takes fails as
// the host fails it (3, "File name too long"), and nothing is created.
TEST_F(FilesTest, PathLongerThanTheHostTakesGives3) {
  const std::string prefix = dir_.string() + "/";
  // The link's target fits the host's limit; the path it makes does not.
  fs::create_symlink(std::string(4000, 'd') + "/" + std::string(90, 'e'), Path("long.inc"));
  const std::string long_name = prefix + std::string(4100 - prefix.size(), 'n');
  struct stat info;
  ASSERT_NE(::lstat((prefix + std::string(4000, 'd') + "/" + std::string(90, 'e')).c_str(), &info),
            0);
  ASSERT_EQ(errno, ENAMETOOLONG) << "the host takes the path the link makes";
  for (const std::string& name : {Path("long.inc"), long_name}) {
    SCOPED_TRACE(name.substr(0, 40));
    TextFile file;
    const IoError error = CreateFile(file, name.c_str());
    EXPECT_EQ(error.code, 3);
    EXPECT_NE(SentenceOf(error).View().find(std::strerror(ENAMETOOLONG)), std::string_view::npos)
        << SentenceOf(error).View();
    EXPECT_EQ(CreateNewFile(file, long_name.c_str()).code, 3);
    EXPECT_EQ(OpenForReading(file, long_name.c_str()).code, 3);
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"long.inc"});
}

// The longest path an output is written to: its temporary file beside it,
// "." + name + ".XXXXXX", just fits the host's limit; one byte more and the
// create fails with 3, nothing left behind.
TEST_F(FilesTest, LongestOutputPathIsWrittenThroughItsTemporaryFile) {
  constexpr std::size_t kLongest = kMaxPathBytes - 8;
  std::string directory = dir_.string();
  while (directory.size() + 101 + 100 < kLongest) {
    directory += "/" + std::string(100, 'd');
    ASSERT_TRUE(fs::create_directory(directory));
  }
  const struct {
    std::size_t length;
    std::uint16_t code;
  } cases[] = {{kLongest, 0}, {kLongest + 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name = directory + "/" + std::string(c.length - directory.size() - 1, 'f');
    ASSERT_EQ(name.size(), c.length);
    TextFile file;
    IoError error = CreateFile(file, name.c_str());
    if (!error) error = WriteText(file, "new\r\n");
    if (!error) error = CloseFile(file);
    EXPECT_EQ(error.code, c.code) << SentenceOf(error).View();
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
      entries.insert(entry.path().filename().string());
    }
    if (c.code == 0) {
      EXPECT_EQ(entries, std::set<std::string>{fs::path(name).filename().string()});
      std::ifstream in(name, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new\r\n");
      fs::remove(name);
    } else {
      EXPECT_EQ(entries, std::set<std::string>{});
    }
  }
}

// Outputs named as C strings: one that is the input, or another output,
// however reached, is refused; absent ones are fine.
TEST_F(FilesTest, OutputTargetsAreCheckedAgainstTheInputAndEachOther) {
  Put("nums.txt", "180\r\n");
  Put("a.inc", "a");
  fs::create_hard_link(Path("a.inc"), Path("b.inc"));
  fs::create_symlink("nums.txt", Path("list.inc"));
  const std::string nums = Path("nums.txt");
  const struct {
    std::vector<std::string> outputs;
    std::uint16_t code;
    std::string sentence;
  } cases[] = {
      {{Path("x.inc"), Path("y.inc")}, 0, ""},
      {{Path("a.inc"), Path("y.inc")}, 0, ""},
      {{Path("a.inc"), Path("b.inc")},
       5,
       Path("b.inc") + " is the same file as " + Path("a.inc") +
           "; a table is never written onto it"},
      {{Path("x.inc"), Path("list.inc")},
       5,
       Path("list.inc") + " is the same file as " + nums + "; a table is never written onto it"},
      {{Path("x.inc"), Path("x.inc")}, 0, ""},  // absent: nothing to compare yet
  };
  for (const auto& c : cases) {
    std::vector<const char*> names;
    for (const std::string& output : c.outputs) names.push_back(output.c_str());
    const IoError error = CheckOutputTargets(std::span<const char* const>(names), nums.c_str());
    EXPECT_EQ(error.code, c.code) << c.sentence;
    EXPECT_EQ(SentenceOf(error).View(), c.sentence);
  }
}

}  // namespace
}  // namespace tunetab
