// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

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
    if (::unlink(file.temporary.c_str()) != 0 && errno != ENOENT) {
      std::fprintf(stderr, "tunetab: could not remove the unfinished file %s: %s; remove it\n",
                   file.temporary.c_str(), std::strerror(errno));
    }
    DisarmDiscard(file.temporary);
  }
  ResetClosedFile(file);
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

// The host's rule for following a link: in a sticky directory that everyone
// may write, only a link owned by the running user or by the directory's
// owner is followed. True when link may be followed; errno is kept.
bool MayFollow(const std::string& link, const struct stat& link_info) {
  const int kept = errno;
  const std::string directory = DirectoryOf(link);
  struct stat info;
  const bool shared = ::stat(directory.empty() ? "." : directory.c_str(), &info) == 0 &&
                      (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  errno = kept;
  return !shared || link_info.st_uid == ::geteuid() || link_info.st_uid == info.st_uid;
}

// Follows symbolic links to the file they name; an output is written
// through a link, which stays. False (errno set, the failure explained
// where the tool refuses) on a failing lookup other than the final name
// being absent, which leaves exists false.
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
    if (!MayFollow(path, info)) {
      ExplainFailure(path +
                     " is a symbolic link in a directory that everyone may write, owned "
                     "by another user; it is not followed");
      errno = EACCES;
      return false;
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

std::string GroupName(gid_t group) {
  const struct group* entry = ::getgrgid(group);
  return entry != nullptr ? entry->gr_name : std::to_string(group);
}

// The new file takes the old one's owner where permitted (root), and its
// group where the user belongs to it; a group that cannot be kept is named
// in a warning.
void KeepOwnerAndGroup(int fd, const struct stat& old, const std::string& path) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (now.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
  std::fprintf(stderr,
               "tunetab: warning: %s had the group %s, which could not be kept (%s); it now has "
               "the group %s\n",
               path.c_str(), GroupName(old.st_gid).c_str(), std::strerror(errno),
               GroupName(now.st_gid).c_str());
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
  if (old != nullptr) KeepOwnerAndGroup(fd, *old, path);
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
// Only the regular file found before is opened so.
bool OpenInPlace(TextFile& file, const std::string& path, const struct stat& found) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != found.st_dev ||
      info.st_ino != found.st_ino) {
    const int error = errno;
    ::close(fd);
    errno = error == 0 ? EACCES : error;
    return false;
  }
  file.fd = fd;
  file.in_place = true;
  return true;
}

// 5 for an entry that is not a regular file, with its sentence.
void FailAsNotRegular(std::string_view operation, const std::string& name,
                      const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return FailWith(EISDIR, operation, name);
  StoreRefusal(5, operation, name,
               "it is not a regular file (a FIFO, a device or a socket); only regular files are "
               "read or replaced");
}

}  // namespace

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

namespace {

// Fails with EFBIG when the content is beyond the file-size limit, and
// reserves the disk space it needs, before a byte of the old file changes.
bool RoomForContent(int fd, std::size_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINTR;
}

// The whole new content over the old bytes, cut to its length, on disk.
// Signals wait until it is done; a write error on the way (a failing
// device) leaves the file part old, part new.
bool OverwriteInPlace(TextFile& file) {
  const SignalHold hold;
  const std::string& content = file.in_place_content;
  if (!RoomForContent(file.fd, content.size())) {
    FailWith(errno, "write", file.target);
    return false;
  }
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

// Moves the temporary file to the target. A file created as new never
// replaces an entry, whatever appeared since the create: where the file
// system lacks the no-replace move, a second name and the removal of the
// first do the same.
bool PublishTemporary(const TextFile& file) {
  if (!file.no_replace) return ::rename(file.temporary.c_str(), file.target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.target.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(file.temporary.c_str(), file.target.c_str()) != 0) return false;
  if (::unlink(file.temporary.c_str()) != 0) {
    std::fprintf(stderr, "tunetab: could not remove %s, a second name of %s: %s; remove it\n",
                 file.temporary.c_str(), file.target.c_str(), std::strerror(errno));
  }
  return true;
}

void ExplainAppeared(const std::string& name) {
  ExplainFailure(name + " appeared while the tool was about to write it; it is kept as it is");
}

}  // namespace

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
  if (exists && !S_ISREG(info.st_mode)) return FailAsNotRegular("create", name, info);
  if (exists) {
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
      opened = OpenInPlace(file, path, info);
    }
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

void CreateNewFile(TextFile& file, const std::string& name) {
  if (IoErrorPending()) return;
  Release(file);
  struct stat info;
  if (::lstat(name.c_str(), &info) == 0) {
    ExplainAppeared(name);
    return FailWith(EEXIST, "create", name);
  }
  if (errno != ENOENT) return FailWith(errno, "look up", name);
  if (!OpenTemporary(file, name, 0666 & ~CurrentUmask(), nullptr)) {
    const int error = errno;
    Release(file);
    return FailWith(error, "create", name);
  }
  file.mode = FileMode::kOutput;
  file.target = name;
  file.no_replace = true;
}

void CheckOutputTargets(const std::vector<std::string>& outputs, const std::string& input) {
  if (IoErrorPending()) return;
  struct Identity {
    std::string name;
    dev_t device;
    ino_t inode;
  };
  std::vector<Identity> seen;
  struct stat info;
  if (::stat(input.c_str(), &info) == 0) seen.push_back({input, info.st_dev, info.st_ino});
  for (const std::string& output : outputs) {
    std::string path;
    bool exists = false;
    if (!ResolveOutputPath(output, path, info, exists)) {
      // A refused link fails here; other lookups fail at the create.
      if (errno == EACCES && !FailureExplanation().empty()) SetIoError(5);
      return;
    }
    if (!exists) continue;
    for (const Identity& other : seen) {
      if (other.device == info.st_dev && other.inode == info.st_ino) {
        ExplainFailure(output + " is the same file as " + other.name +
                       "; a table is never written onto it");
        return SetIoError(5);
      }
    }
    seen.push_back({output, info.st_dev, info.st_ino});
  }
}

DirectoryLock::~DirectoryLock() {
  if (host >= 0) ::close(static_cast<int>(host));
}

void LockDirectory(DirectoryLock& lock, std::chrono::milliseconds patience) {
  if (IoErrorPending() || lock.host >= 0) return;
  // The directory itself, opened read-only; one the user may not read
  // cannot be locked so.
  DIR* const directory = ::opendir(".");
  if (directory == nullptr) {
    return errno == EACCES ? void() : FailWith(errno, "open", "the current directory");
  }
  const int fd = ::fcntl(::dirfd(directory), F_DUPFD_CLOEXEC, 0);
  const int dup_error = errno;
  ::closedir(directory);
  if (fd < 0) return FailWith(dup_error, "open", "the current directory");
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.host = fd;
      return;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      // A file system without the lock: the run goes on unlocked.
      if (error == ENOLCK || error == EOPNOTSUPP || error == EBADF || error == EINVAL) return;
      if (error != EWOULDBLOCK) return FailWith(error, "lock", "the current directory");
      ExplainFailure("another run of tunetab in this directory held its lock for " +
                     std::to_string(patience.count() / 1000) +
                     " seconds; try again when it has ended");
      return SetIoError(kDirectoryLocked);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void OpenForReading(TextFile& file, const std::string& name) {
  if (IoErrorPending()) return;
  Release(file);
  // The kind first, so that no FIFO or device is even opened; then opened
  // without blocking and checked again.
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return FailWith(errno, "open", name);
  if (!S_ISREG(info.st_mode)) return FailAsNotRegular("open", name, info);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return FailWith(errno, "open", name);
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return FailWith(error, "open", name);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return FailAsNotRegular("open", name, info);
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
    if (!PublishTemporary(file)) {
      if (errno == EEXIST) ExplainAppeared(file.target);
      return FailWith(errno, "move the new file to", file.target);
    }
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
  if (::unlink(unfinished_output.data()) == 0 || errno == ENOENT) return;
  // Async-signal-safe: plain writes, no formatting.
  const auto say = [](const char* text) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  };
  say("tunetab: could not remove the unfinished file ");
  say(unfinished_output.data());
  say("; remove it\n");
}

}  // namespace tunetab
