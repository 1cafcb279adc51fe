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
  if (result != 0 || ::fsync(file.fd) != 0) return HostFailure(errno, "write", file.target);
  return {};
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
                 ShownText(file.temporary).c_str(), ShownText(file.target).c_str(),
                 std::strerror(errno));
  }
  return true;
}

// The last block, and the bytes on disk, of an output file.
IoError FinishOutput(TextFile& file) {
  if (IoError error = FlushBlock(file)) return error;
  if (file.in_place) {
    if (IoError error = OverwriteInPlace(file)) return error;
  }
  if (!file.temporary.empty() && ::fsync(file.fd) != 0)
    return HostFailure(errno, "write", file.target);
  return {};
}

}  // namespace

Sentence AppearedSentence(std::string_view name) {
  Sentence sentence = ShownText(name);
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
    if (!PublishTemporary(file)) {
      const int error = errno;
      if (error == EEXIST) return {ErrorCodeFor(error), AppearedSentence(file.target)};
      return HostFailure(error, "move the new file to", file.target);
    }
    DisarmDiscard(file.temporary);
    file.temporary.clear();
  }
  Release(file);
  return {};
}

}  // namespace tunetab
