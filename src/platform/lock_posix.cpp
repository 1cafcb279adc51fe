// SPDX-License-Identifier: MIT
// The directory lock on POSIX: an advisory lock on the current directory,
// taken without blocking and tried again until the patience is used up.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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

// The current directory opened read-only for its lock; -1 with errno set.
int OpenCurrentDirectory() {
  DIR* const directory = ::opendir(".");
  if (directory == nullptr) return -1;
  const int fd = ::fcntl(::dirfd(directory), F_DUPFD_CLOEXEC, 0);
  const int dup_error = errno;
  ::closedir(directory);
  errno = dup_error;
  return fd;
}

}  // namespace

DirectoryLock::~DirectoryLock() {
  if (host >= 0) ::close(static_cast<int>(host));
}

IoError LockDirectory(DirectoryLock& lock, std::chrono::milliseconds patience) {
  if (lock.host >= 0) return {};
  // The directory itself, opened read-only; one the user may not read
  // cannot be locked so.
  const int fd = OpenCurrentDirectory();
  if (fd < 0)
    return errno == EACCES ? IoError{} : HostFailure(errno, "open", "the current directory");
  const long long deadline = MonotonicMs() + patience.count();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.host = fd;
      return {};
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || MonotonicMs() >= deadline) {
      ::close(fd);
      // A file system without the lock: the run goes on unlocked.
      if (error == ENOLCK || error == EOPNOTSUPP || error == EBADF || error == EINVAL) return {};
      if (error != EWOULDBLOCK) return HostFailure(error, "lock", "the current directory");
      IoError locked{kDirectoryLocked,
                     "another run of tunetab in this directory held its lock for "};
      AppendDecimal(locked.sentence, patience.count() / 1000);
      locked.sentence.append(" seconds; try again when it has ended");
      return locked;
    }
    PauseBeforeRetry();
  }
}

}  // namespace tunetab
