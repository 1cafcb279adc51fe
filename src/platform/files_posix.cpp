// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "platform/file_host.h"
#include "platform/signals_posix.h"

namespace tunetab {
namespace {

constexpr int kMaxSymbolicLinks = 40;

struct ErrorMapping {
  int host_error;
  std::uint16_t code;
};

constexpr std::uint16_t kCodeOther = 162;  // general device failure

constexpr std::string_view kReadOnly = "the file is read-only";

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
    {EIO, kCodeOther},
});

// The temporary output file being written, for the signal handler. At most
// one output file is open at a time.
std::array<char, PATH_MAX> unfinished_output{};
volatile std::sig_atomic_t unfinished_output_armed = 0;

// Stores the code of a refused operation on name, with its sentence.
void FailWith(int host_error, std::string_view operation, std::string_view name) {
  StoreRefusal(ErrorCodeFor(host_error), operation, name, std::strerror(host_error));
}

void ArmDiscard(const std::string& path) {
  unfinished_output_armed = 0;
  std::memcpy(unfinished_output.data(), path.c_str(), path.size() + 1);
  unfinished_output_armed = 1;
}

void DisarmDiscard(const std::string& path) {
  if (unfinished_output_armed != 0 && path == unfinished_output.data()) unfinished_output_armed = 0;
}

// Closes the descriptor and removes an unfinished temporary file; an old
// file waiting to be overwritten in place is left as it was.
void Release(TextFile& file) noexcept {
  if (file.fd >= 0) ::close(file.fd);
  if (!file.temporary.empty()) {
    // Removed before the handler forgets it: a signal in between removes
    // nothing more.
    ::unlink(file.temporary.c_str());
    DisarmDiscard(file.temporary);
  }
  file.fd = -1;
  file.mode = FileMode::kClosed;
  file.target.clear();
  file.temporary.clear();
  file.target_existed = file.in_place = false;
  file.in_place_content.clear();
  file.block_used = 0;
  file.input_used = file.input_next = 0;
  file.input_exhausted = file.data_ended = false;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file they name; an output is written
// through a link, which stays. False (errno set) on a failing lookup other
// than the final name being absent, which leaves exists false.
bool ResolveOutputPath(const std::string& name, std::string& path, struct stat& info,
                       bool& exists) {
  path = name;
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &info) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return true;
    }
    if (links == kMaxSymbolicLinks) {
      errno = ELOOP;
      return false;
    }
    std::array<char, PATH_MAX> link{};
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) == link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string destination(link.data(), static_cast<std::size_t>(length));
    path = destination.front() == '/' ? destination : DirectoryOf(path).append(destination);
  }
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Opens a temporary file beside path; its name goes to file.temporary.
bool OpenTemporary(TextFile& file, const std::string& path, mode_t mode, const struct stat* old) {
  std::string pattern = DirectoryOf(path) + "." + BaseNameOf(path) + ".XXXXXX";
  if (pattern.size() >= unfinished_output.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  int fd = -1;
  {
    // The handler knows the name before a signal can end the process.
    const SignalHold hold;
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ArmDiscard(pattern);
  }
  if (fd < 0) return false;
  file.fd = fd;
  file.temporary = pattern;
  file.target_existed = old != nullptr;
  if (old != nullptr && ::geteuid() == 0) {
    // Keep the owner of the file being replaced; not fatal if refused.
    [[maybe_unused]] const int ignored = ::fchown(fd, old->st_uid, old->st_gid);
  }
  return ::fchmod(fd, mode) == 0;
}

// True when the directory of path refuses this process new entries; errno
// is kept.
bool DirectoryRefusesNewEntries(const std::string& path) {
  const int refused = errno;
  const std::string directory = DirectoryOf(path);
  const bool refuses = ::faccessat(AT_FDCWD, directory.empty() ? "." : directory.c_str(),
                                   W_OK | X_OK, AT_EACCESS) != 0 &&
                       (errno == EACCES || errno == EPERM || errno == EROFS);
  errno = refused;
  return refuses;
}

// Opened for writing without truncating: the old bytes stay until close.
bool OpenInPlace(TextFile& file, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  file.fd = fd;
  file.in_place = true;
  return true;
}

bool OpenDirect(TextFile& file, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  file.fd = fd;
  return true;
}

// Writes all bytes; a failure or a short write stores its code.
bool WriteAll(const TextFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(file.fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      FailWith(errno, "write", file.target);
      return false;
    }
    if (written == 0) {
      StoreRefusal(kDiskWriteError, "write", file.target, std::strerror(ENOSPC));
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The whole new content over the old bytes, cut to its length, on disk.
// Signals wait until it is done; a write error on the way leaves the file
// part old, part new.
bool OverwriteInPlace(TextFile& file) {
  const SignalHold hold;
  const std::string& content = file.in_place_content;
  if (!WriteAll(file, content.data(), content.size())) return false;
  int result = 0;
  do {
    result = ::ftruncate(file.fd, static_cast<off_t>(content.size()));
  } while (result != 0 && errno == EINTR);
  if (result != 0 || ::fsync(file.fd) != 0) {
    FailWith(errno, "write", file.target);
    return false;
  }
  return true;
}

// Moves the temporary file to the target; a new file does not replace an
// entry that appeared since the create.
bool PublishTemporary(const TextFile& file) {
  if (file.target_existed) return ::rename(file.temporary.c_str(), file.target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.target.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  // A file system without the flag.
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::rename(file.temporary.c_str(), file.target.c_str()) == 0;
}

}  // namespace

// Hands a full block on: to the file, or to the content held for an
// in-place overwrite.
bool FlushBlock(TextFile& file) {
  const std::size_t used = file.block_used;
  file.block_used = 0;
  if (file.in_place) {
    file.in_place_content.append(file.block.data(), used);
    return true;
  }
  return WriteAll(file, file.block.data(), used);
}

// Makes the next input byte available; false at the end of the file, on
// a read error (stored) and after a Ctrl-Z.
bool FillInput(TextFile& file) {
  if (file.input_next < file.input_used) return true;
  if (file.input_exhausted || file.data_ended) return false;
  for (;;) {
    const ssize_t got = ::read(file.fd, file.input.data(), file.input.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) FailWith(errno, "read", file.target);
      file.input_exhausted = true;
      return false;
    }
    file.input_used = static_cast<std::size_t>(got);
    file.input_next = 0;
    return true;
  }
}

TextFile::~TextFile() { Release(*this); }

std::uint16_t ErrorCodeFor(int host_error) {
  for (const ErrorMapping& mapping : kErrorCodes) {
    if (mapping.host_error == host_error) return mapping.code;
  }
  return kCodeOther;
}

bool EntryExists(const std::string& name) {
  struct stat info;
  int result = 0;
  do {
    result = ::lstat(name.c_str(), &info);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  FailWith(errno, "look up", name);
  return true;
}

void CreateFile(TextFile& file, const std::string& name) {
  if (IoErrorPending()) return;
  Release(file);
  std::string path;
  struct stat info;
  bool exists = false;
  if (!ResolveOutputPath(name, path, info, exists)) return FailWith(errno, "create", name);

  bool opened = false;
  if (exists && S_ISREG(info.st_mode)) {
    // A file its owner may not write is read-only, whoever runs the tool.
    if ((info.st_mode & S_IWUSR) == 0) return StoreRefusal(5, "create", name, kReadOnly);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      return FailWith(errno, "create", name);
    }
    opened = OpenTemporary(file, path, info.st_mode & 07777, &info);
    // A writable file in a directory that refuses new entries is
    // overwritten in place; a refusal the directory does not explain fails.
    if (!opened && file.fd < 0 && (errno == EACCES || errno == EPERM) &&
        DirectoryRefusesNewEntries(path)) {
      opened = OpenInPlace(file, path);
    }
  } else if (exists) {
    opened = OpenDirect(file, path);  // a device, a FIFO, a directory (refused)
  } else {
    opened = OpenTemporary(file, path, 0666 & ~CurrentUmask(), nullptr);
  }
  if (!opened) {
    const int error = errno;
    Release(file);
    return FailWith(error, "create", name);
  }
  file.mode = FileMode::kOutput;
  file.target = path;
}

void OpenForReading(TextFile& file, const std::string& name) {
  if (IoErrorPending()) return;
  Release(file);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FailWith(errno, "open", name);
  struct stat info;
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  }
  if (error != 0) {
    ::close(fd);
    return FailWith(error, "open", name);
  }
  file.fd = fd;
  file.mode = FileMode::kInput;
  file.target = name;
}

void CloseFile(TextFile& file) {
  if (IoErrorPending() || file.fd < 0) return;
  if (file.mode == FileMode::kOutput) {
    if (!FlushBlock(file)) return;
    if (file.in_place && !OverwriteInPlace(file)) return;
    if (!file.temporary.empty() && ::fsync(file.fd) != 0) {
      return FailWith(errno, "write", file.target);
    }
  }
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return FailWith(errno, "close", file.target);
  if (!file.temporary.empty()) {
    if (!PublishTemporary(file)) return FailWith(errno, "move the new file to", file.target);
    DisarmDiscard(file.temporary);
    file.temporary.clear();
  }
  Release(file);
}

void ChangeDirectory(const std::string& path) {
  if (IoErrorPending()) return;
  if (::chdir(path.c_str()) != 0) FailWith(errno, "enter directory", path);
}

bool ReadFileBytes(const std::string& name, std::string& bytes, std::size_t max_bytes) {
  bytes.clear();
  if (IoErrorPending()) return false;
  // Not blocking, so that a FIFO without a writer reads as empty.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) FailWith(errno, "open", name);
    return false;
  }
  std::array<char, 4096> buffer{};
  while (bytes.size() < max_bytes) {
    const std::size_t wanted = std::min(buffer.size(), max_bytes - bytes.size());
    const ssize_t got = ::read(fd, buffer.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) FailWith(errno, "read", name);
      break;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return !IoErrorPending();
}

void DiscardUnfinishedOutput() noexcept {
  if (unfinished_output_armed == 0) return;
  unfinished_output_armed = 0;
  ::unlink(unfinished_output.data());
}

}  // namespace tunetab
