// SPDX-License-Identifier: MIT
// Finishing an output file on POSIX: its bytes written and on disk, then
// moved into place, or the old file overwritten in place.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "failure.h"
#include "platform/file_host.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/signals_posix.h"

namespace tunetab {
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
IoError OverwriteInPlace(TextFile& file) {
  const SignalHold hold;
  const OutputContent& content = file.in_place_content;
  if (!RoomForContent(file.fd, content.size())) return HostFailure(errno, "write", file.target);
  if (IoError error = WriteAll(file, content.data(), content.size())) return error;
  int result = 0;
  do {
    result = ::ftruncate(file.fd, static_cast<off_t>(content.size()));
  } while (result != 0 && errno == EINTR);
  if (result != 0 || RetryInterrupted([&] { return ::fsync(file.fd); }) != 0) {
    return HostFailure(errno, "write", file.target);
  }
  return {};
}

// Moves the temporary file to the target, both entries of the directory
// the target resolved to. A file created as new never replaces an entry,
// whatever appeared since the create: where the file system lacks the
// no-replace move, a second name and the removal of the first do the same;
// a first name that cannot be removed then ends the run, named.
IoError PublishTemporary(TextFile& file) {
  const int directory = static_cast<int>(file.directory);
  const char* const temporary = BaseNameOf(file.temporary).data();
  const char* const target = BaseNameOf(file.target).data();
  const auto refused = [&](int error) -> IoError {
    if (error == EEXIST) return {ErrorCodeFor(error), AppearedSentence(file.target)};
    return HostFailure(error, "move the new file to", file.target);
  };
  if (!file.no_replace) {
    if (RetryInterrupted([&] { return ::renameat(directory, temporary, directory, target); }) !=
        0) {
      return refused(errno);
    }
    return {};
  }
  if (RetryInterrupted([&] {
        return ::renameat2(directory, temporary, directory, target, RENAME_NOREPLACE);
      }) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return refused(errno);
  if (RetryInterrupted([&] { return ::linkat(directory, temporary, directory, target, 0); }) != 0) {
    return refused(errno);
  }
  if (RetryInterrupted([&] { return ::unlinkat(directory, temporary, 0); }) == 0) return {};
  // Complete under both names: the first is no unfinished file any more.
  const int error = errno;
  const PathText second_name = file.temporary;
  DisarmDiscard(BaseNameOf(file.temporary));
  file.temporary.clear();
  Sentence why(std::strerror(error));
  why.append("; it is a second name of the new ").append(file.target).append(", remove it");
  return Refusal(ErrorCodeFor(error), "remove", second_name, why);
}

// The last block, and the bytes on disk, of an output file.
IoError FinishOutput(TextFile& file) {
  if (IoError error = FlushBlock(file)) return error;
  if (file.in_place) {
    if (IoError error = OverwriteInPlace(file)) return error;
  }
  if (!file.temporary.empty() && RetryInterrupted([&] { return ::fsync(file.fd); }) != 0)
    return HostFailure(errno, "write", file.target);
  return {};
}

}  // namespace

Sentence AppearedSentence(std::string_view name) {
  Sentence sentence(name);
  sentence.append(" appeared while the tool was about to write it; it is kept as it is");
  return sentence;
}

IoError WriteAll(const TextFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(file.fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return HostFailure(errno, "write", file.target);
    }
    if (written == 0) return Refusal(kDiskWriteError, "write", file.target, std::strerror(ENOSPC));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

IoError CloseFile(TextFile& file) {
  if (file.fd < 0) return {};
  // A refused write ends the file: nothing more is written, nothing moved.
  if (file.write_failure) return file.write_failure;
  if (file.mode == FileMode::kOutput) {
    if (IoError error = FinishOutput(file)) {
      file.write_failure = error;
      return error;
    }
  }
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return HostFailure(errno, "close", file.target);
  if (!file.temporary.empty()) {
    if (IoError error = PublishTemporary(file)) return error;
    DisarmDiscard(BaseNameOf(file.temporary));
    file.temporary.clear();
    // Only what happened to a file now in place is told.
    std::fputs(file.replacement_warnings.c_str(), stderr);
  }
  Release(file);
  return {};
}

}  // namespace tunetab
