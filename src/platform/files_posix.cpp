// SPDX-License-Identifier: MIT
// The POSIX file services: error codes, presence, reading, the directory,
// and the release of a file with the signal handler's record of the
// unfinished output.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "platform/file_host.h"
#include "platform/files_posix.h"
#include "platform/standard_error.h"

namespace tunetab {
namespace {

constexpr auto kErrorCodes = std::to_array<ErrorMapping>({
    {ENOENT, 2},
    {ENOTDIR, 3},
    {ENAMETOOLONG, 3},
    {ELOOP, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EISDIR, 5},
    {ETXTBSY, 5},
    {EBUSY, 5},
    {ENOSPC, kDiskWriteError},
    {EDQUOT, kDiskWriteError},
    {EFBIG, kDiskWriteError},
    {EROFS, 150},
    {ENXIO, 152},
    {ENODEV, 152},
    {ENOMEDIUM, 152},
    {EIO, kGeneralFailure},
});

// The temporary output files being written or waiting to be put in place,
// for the signal handler: their names in the directories held open, at
// most two at a time (the tables).
static_assert(kMaxPathBytes < PATH_MAX);
struct UnfinishedOutput {
  std::array<char, kMaxPathBytes + 1> name{};
  volatile std::sig_atomic_t directory = AT_FDCWD;
  volatile std::sig_atomic_t armed = 0;
};
std::array<UnfinishedOutput, 2> unfinished_outputs{};

}  // namespace

IoError HostFailure(int host_error, const char* operation, std::string_view name) {
  IoError failure = Refusal(ErrorCodeFor(host_error), operation, name, std::strerror(host_error));
  failure.cause.host_error = host_error;
  return failure;
}

IoError NotRegular(const char* operation, std::string_view name, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return HostFailure(EISDIR, operation, name);
  return ToolRefusal(5, operation, name,
                     "it is not a regular file (a FIFO, a device or a socket); only regular files "
                     "are read or replaced");
}

void ArmDiscard(int directory, std::string_view name) {
  static_assert(PathText::capacity() < std::tuple_size_v<decltype(UnfinishedOutput::name)>);
  // A free record; with none free (never: a run keeps two outputs at most)
  // the older one is taken.
  UnfinishedOutput* record = unfinished_outputs.data();
  for (UnfinishedOutput& candidate : unfinished_outputs) {
    if (candidate.armed == 0) {
      record = &candidate;
      break;
    }
  }
  record->armed = 0;
  const std::size_t size = std::min(name.size(), PathText::capacity());
  std::memcpy(record->name.data(), name.data(), size);
  record->name[size] = '\0';
  record->directory = directory;
  record->armed = 1;
}

void DisarmDiscard(std::string_view name) {
  for (UnfinishedOutput& record : unfinished_outputs) {
    if (record.armed != 0 && name == std::string_view(record.name.data())) record.armed = 0;
  }
}

void Release(TextFile& file) noexcept {
  if (file.fd >= 0) ::close(file.fd);
  if (file.sync >= 0) ::close(static_cast<int>(file.sync));
  if (!file.temporary.empty()) {
    // Removed before the handler forgets it: a signal in between removes
    // nothing more.
    const std::string_view name = BaseNameOf(file.temporary);
    const int directory = file.directory >= 0 ? static_cast<int>(file.directory) : AT_FDCWD;
    if (RetryInterrupted([&] { return ::unlinkat(directory, name.data(), 0); }) != 0 &&
        errno != ENOENT) {
      Sentence unremoved("could not remove the unfinished file ");
      unremoved.append(ShownText(file.temporary)).append(": ").append(std::strerror(errno));
      WriteError(unremoved.append("; remove it"));
    }
    DisarmDiscard(name);
  }
  if (file.directory >= 0) ::close(static_cast<int>(file.directory));
  ResetClosedFile(file);
}

TextFile::~TextFile() { Release(*this); }

std::uint16_t ErrorCodeFor(int host_error) { return LookUpErrorCode(kErrorCodes, host_error); }

Presence EntryExists(const char* name) {
  struct stat info;
  if (RetryInterrupted([&] { return ::lstat(name, &info); }) == 0) return {};
  if (errno == ENOENT || errno == ENOTDIR) return {false, {}};
  return {true, HostFailure(errno, "look up", name)};
}

IoError OpenForReading(TextFile& file, const char* name) {
  Release(file);
  // The kind first, so that no FIFO or device is even opened; then opened
  // in the directory the name resolved to, without blocking, and checked
  // again.
  ResolvedName found;
  Cause refusal;
  if (!ResolveName(name, found, refusal)) {
    if (refusal.form != CauseForm::kNone) return {ErrorCodeFor(errno), refusal};
    return HostFailure(errno, "open", name);
  }
  if (!found.exists) return HostFailure(ENOENT, "open", name);
  if (!S_ISREG(found.info.st_mode)) return NotRegular("open", name, found.info);
  const int fd = RetryInterrupted([&] {
    return ::openat(found.directory, found.entry.c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  });
  if (fd < 0) return HostFailure(errno, "open", name);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return HostFailure(error, "open", name);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return NotRegular("open", name, info);
  }
  file.fd = fd;
  file.mode = FileMode::kInput;
  file.target = name;
  return {};
}

Chunk ReadChunk(TextFile& file, std::span<char> buffer) {
  if (file.fd < 0 || file.mode != FileMode::kInput) return {};
  const std::size_t wanted = std::min(buffer.size(), kReadChunkSize);
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {0, HostFailure(errno, "read", file.target)};
    return {static_cast<std::size_t>(got), {}};
  }
}

IoError ChangeDirectory(const char* path) {
  if (::chdir(path) != 0) return HostFailure(errno, "enter directory", path);
  return {};
}

IoError AbsolutePath(const char* path, PathText& absolute) {
  absolute.clear();
  if (path[0] != '/') {
    std::array<char, PATH_MAX> here{};
    if (::getcwd(here.data(), here.size()) == nullptr) {
      return HostFailure(errno, "find the current directory for", path);
    }
    absolute.append(here.data());
    if (absolute.View() != "/") absolute.push_back('/');
  }
  absolute.append(path);
  if (absolute.truncated()) return HostFailure(ENAMETOOLONG, "find", path);
  return {};
}

FileContent ReadFileBytes(const char* name, std::span<char> buffer) {
  FileContent content;
  // Not blocking, so that a FIFO without a writer reads as empty.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) content.error = HostFailure(errno, "open", name);
    return content;
  }
  content.exists = true;
  while (content.size < buffer.size()) {
    const std::size_t wanted = std::min(kReadChunkSize, buffer.size() - content.size);
    const ssize_t got = ::read(fd, buffer.data() + content.size, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) content.error = HostFailure(errno, "read", name);
      break;
    }
    content.size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return content;
}

void DiscardUnfinishedOutput() noexcept {
  // Async-signal-safe: plain writes, no formatting.
  const auto say = [](const char* text) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  };
  for (UnfinishedOutput& record : unfinished_outputs) {
    if (record.armed == 0) continue;
    record.armed = 0;
    if (::unlinkat(record.directory, record.name.data(), 0) == 0 || errno == ENOENT) continue;
    say("tunetab: could not remove the unfinished file ");
    say(ShownText(record.name.data()).c_str());
    say("; remove it\n");
  }
}

}  // namespace tunetab
