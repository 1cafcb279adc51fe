// SPDX-License-Identifier: MIT
// Creating an output file on POSIX: a temporary file beside the target
// that takes the old file's owner, group and mode, or, where the directory
// refuses new entries, the old file opened to be overwritten in place.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/signals_posix.h"

namespace tunetab {
namespace {

constexpr std::string_view kReadOnly = "the file is read-only";

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The group's name, or its number where it has none.
BoundedText<64> GroupName(gid_t group) {
  const struct group* entry = ::getgrgid(group);
  BoundedText<64> name;
  if (entry != nullptr) return name.append(entry->gr_name);
  return AppendDecimal(name, group);
}

// The new file takes the old one's owner where permitted (root), and its
// group where the user belongs to it; a group that cannot be kept is named
// in a warning.
void KeepOwnerAndGroup(int fd, const struct stat& old, const PathText& path) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (now.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
  std::fprintf(stderr,
               "tunetab: warning: %s had the group %s, which could not be kept (%s); it now has "
               "the group %s\n",
               ShownText(path).c_str(), ShownText(GroupName(old.st_gid)).c_str(),
               std::strerror(errno), ShownText(GroupName(now.st_gid)).c_str());
}

// Opens a temporary file beside path; its name goes to file.temporary.
bool OpenTemporary(TextFile& file, const PathText& path, mode_t mode, const struct stat* old) {
  PathText pattern(DirectoryOf(path));
  pattern.append(".").append(BaseNameOf(path)).append(".XXXXXX");
  if (pattern.truncated()) {
    errno = ENAMETOOLONG;
    return false;
  }
  // mkostemp replaces the Xs in place.
  std::array<char, PathText::capacity() + 1> name{};
  std::copy_n(pattern.c_str(), pattern.size() + 1, name.data());
  int fd = -1;
  {
    // The handler knows the name before a signal can end the process.
    const SignalHold hold;
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    pattern = PathText(std::string_view(name.data(), pattern.size()));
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
bool DirectoryRefusesNewEntries(const PathText& path) {
  const int refused = errno;
  const bool refuses =
      ::faccessat(AT_FDCWD, DirectoryName(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS);
  errno = refused;
  return refuses;
}

// Opened for writing without truncating: the old bytes stay until close.
// Only the regular file found before is opened so.
bool OpenInPlace(TextFile& file, const PathText& path, const struct stat& found) {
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

// Opens the output for the existing regular file at path: a temporary file
// beside it, or the file itself where the directory refuses new entries.
IoError OpenOverExisting(TextFile& file, const char* name, const PathText& path,
                         const struct stat& info) {
  // A file its owner may not write is read-only, whoever runs the tool.
  if ((info.st_mode & S_IWUSR) == 0) return Refusal(5, "create", name, kReadOnly);
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return HostFailure(errno, "create", name);
  }
  bool opened = OpenTemporary(file, path, info.st_mode & 07777, &info);
  // A writable file in a directory that refuses new entries is
  // overwritten in place; a refusal the directory does not explain fails.
  if (!opened && file.fd < 0 && (errno == EACCES || errno == EPERM) &&
      DirectoryRefusesNewEntries(path)) {
    opened = OpenInPlace(file, path, info);
  }
  if (opened) return {};
  const int error = errno;
  Release(file);
  return HostFailure(error, "create", name);
}

}  // namespace

IoError CreateFile(TextFile& file, const char* name) {
  Release(file);
  PathText path;
  struct stat info;
  bool exists = false;
  Sentence refusal;
  if (!ResolveOutputPath(name, path, info, exists, refusal)) {
    if (!refusal.empty()) return {ErrorCodeFor(errno), refusal};
    return HostFailure(errno, "create", name);
  }
  if (exists && !S_ISREG(info.st_mode)) return NotRegular("create", name, info);
  if (exists) {
    if (IoError error = OpenOverExisting(file, name, path, info)) return error;
  } else if (!OpenTemporary(file, path, 0666 & ~CurrentUmask(), nullptr)) {
    const int error = errno;
    Release(file);
    return HostFailure(error, "create", name);
  }
  file.mode = FileMode::kOutput;
  file.target = path;
  return {};
}

IoError CreateNewFile(TextFile& file, const char* name) {
  Release(file);
  struct stat info;
  if (::lstat(name, &info) == 0) return {ErrorCodeFor(EEXIST), AppearedSentence(name)};
  if (errno != ENOENT) return HostFailure(errno, "look up", name);
  // A longer name is refused by the host's lookup above.
  if (!OpenTemporary(file, PathText(name), 0666 & ~CurrentUmask(), nullptr)) {
    const int error = errno;
    Release(file);
    return HostFailure(error, "create", name);
  }
  file.mode = FileMode::kOutput;
  file.target = name;
  file.no_replace = true;
  return {};
}

}  // namespace tunetab
