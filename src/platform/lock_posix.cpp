// SPDX-License-Identifier: MIT
// The directory lock on POSIX: advisory locks on the current directory and,
// where the directory is written by some who may not read it, on a lock
// file in it, taken without blocking and tried again until the patience is
// used up. Where no lock can be had the run ends before it writes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "failure.h"
#include "platform/files.h"
#include "platform/files_posix.h"

namespace tunetab {
namespace {

constexpr long kRetryPauseNs = 2'000'000;

// The monotonic clock in milliseconds.
long long MonotonicMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void PauseBeforeRetry() {
  const struct timespec pause = {0, kRetryPauseNs};
  ::nanosleep(&pause, nullptr);
}

// The current directory's path for a sentence; "." when the host cannot tell.
PathText CurrentDirectoryName() {
  std::array<char, PathText::capacity() + 1> path{};
  if (::getcwd(path.data(), path.size()) == nullptr) return {"."};
  return {path.data()};
}

// True when a class of users may write and search the directory but not
// read it (0333, a 1733 drop box): those can only lock the lock file, so
// every run there takes it too.
bool WrittenUnread(const struct stat& directory) {
  const mode_t mode = directory.st_mode;
  const auto blind = [mode](mode_t r, mode_t w, mode_t x) {
    return (mode & w) != 0 && (mode & x) != 0 && (mode & r) == 0;
  };
  return blind(S_IRUSR, S_IWUSR, S_IXUSR) || blind(S_IRGRP, S_IWGRP, S_IXGRP) ||
         blind(S_IROTH, S_IWOTH, S_IXOTH);
}

enum class Attempt { kTaken, kBusy, kFailed };

Attempt TryLock(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return Attempt::kTaken;
    if (errno != EINTR) return errno == EWOULDBLOCK ? Attempt::kBusy : Attempt::kFailed;
  }
}

// The lock file opened, made where it is absent (readable for every user,
// so that all can lock it); -1 with errno set. Never a link, FIFO or device.
int OpenLockFile() {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  // A holder may remove the file between the two opens: then it is made
  // again.
  for (;;) {
    fd = ::open(kLockFileName, O_RDONLY | O_CREAT | O_EXCL | kFlags, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);  // whatever the umask
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return -1;
    fd = ::open(kLockFileName, O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) fd = ::open(kLockFileName, O_WRONLY | kFlags);
    if (fd >= 0) break;
    if (errno != ENOENT && errno != EINTR) return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// The lock of the lock file: taken only on the file the name still gives,
// since an exclusive holder removes it before it lets go.
Attempt TryLockFile(DirectoryLock& lock, int operation) {
  const int fd = OpenLockFile();
  if (fd < 0) return Attempt::kFailed;
  const Attempt attempt = TryLock(fd, operation);
  struct stat held;
  struct stat named;
  if (attempt == Attempt::kTaken && ::fstat(fd, &held) == 0 &&
      ::fstatat(AT_FDCWD, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    lock.lock_file = fd;
    return Attempt::kTaken;
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return attempt == Attempt::kFailed ? Attempt::kFailed : Attempt::kBusy;
}

IoError NoLock(int error, const PathText& directory, const char* why) {
  IoError failure = ToolRefusal(ErrorCodeFor(error), "lock", directory.View(), why);
  failure.cause.host_error = error;
  Put(failure.cause, CauseText::kMessage, std::strerror(error));
  return failure;
}

}  // namespace

DirectoryLock::~DirectoryLock() {
  if (lock_file >= 0) {
    // Removed while it is held alone: a run that waits for it sees the
    // name gone. A reader removes it when no other holds it any more.
    const int fd = static_cast<int>(lock_file);
    if (exclusive || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(kLockFileName);
    ::close(fd);
  }
  if (host >= 0) ::close(static_cast<int>(host));
}

IoError LockDirectory(DirectoryLock& lock, std::chrono::milliseconds patience) {
  return LockDirectory(lock, LockMode::kExclusive, patience);
}

IoError LockDirectory(DirectoryLock& lock, LockMode mode, std::chrono::milliseconds patience) {
  if (lock.host >= 0 || lock.lock_file >= 0) return {};
  const int operation = mode == LockMode::kShared ? LOCK_SH : LOCK_EX;
  lock.exclusive = mode == LockMode::kExclusive;
  // The directory itself, opened read-only; one the user may not read
  // cannot be locked so.
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno != EACCES) {
    return NoLock(errno, CurrentDirectoryName(), "the directory cannot be opened: ");
  }
  struct stat directory;
  const bool lock_file_wanted =
      fd < 0 || (::fstat(fd, &directory) == 0 && WrittenUnread(directory));
  bool directory_locked = fd < 0;  // nothing to lock there
  const long long deadline = MonotonicMs() + patience.count();
  for (;;) {
    Attempt attempt = Attempt::kTaken;
    if (!directory_locked) {
      attempt = TryLock(fd, operation);
      if (attempt == Attempt::kFailed) {
        const int error = errno;
        ::close(fd);
        return NoLock(error, CurrentDirectoryName(), "");
      }
      directory_locked = attempt == Attempt::kTaken;
    }
    if (attempt == Attempt::kTaken && lock_file_wanted) {
      attempt = TryLockFile(lock, operation);
      if (attempt == Attempt::kFailed) {
        const int error = errno;
        // Where the directory itself is locked, a lock file that cannot be
        // made (no write permission here) is left to those who can.
        if (fd >= 0 && (error == EACCES || error == EPERM || error == EROFS)) break;
        if (fd >= 0) ::close(fd);
        return NoLock(error, CurrentDirectoryName(),
                      fd < 0 ? "the directory cannot be read, and its lock file cannot be used: "
                             : "its lock file cannot be used: ");
      }
    }
    if (attempt == Attempt::kTaken) break;
    if (MonotonicMs() >= deadline) {
      if (fd >= 0) ::close(fd);
      IoError locked = NameRefusal(kDirectoryLocked, CauseForm::kLockHeld,
                                   ExcerptOf(CurrentDirectoryName().View()));
      locked.cause.numbers[0] = static_cast<std::uint64_t>(patience.count() / 1000);
      return locked;
    }
    PauseBeforeRetry();
  }
  lock.host = fd;
  return {};
}

}  // namespace tunetab
