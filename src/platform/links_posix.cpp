// SPDX-License-Identifier: MIT
// Names and symbolic links of the outputs on POSIX: the host's rule for
// following a link, and the check that no output is written onto the
// input or onto another output.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "platform/files.h"
#include "platform/files_posix.h"

namespace tunetab {
namespace {

constexpr int kMaxSymbolicLinks = 40;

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

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ResolveOutputPath(const std::string& name, std::string& path, struct stat& info, bool& exists,
                       std::string& refusal) {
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
      refusal = path +
                " is a symbolic link in a directory that everyone may write, owned by another "
                "user; it is not followed";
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

IoError CheckOutputTargets(const std::vector<std::string>& outputs, const std::string& input) {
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
    std::string refusal;
    if (!ResolveOutputPath(output, path, info, exists, refusal)) {
      // A refused link fails here; other lookups fail at the create.
      if (errno == EACCES && !refusal.empty()) return {5, refusal};
      return {};
    }
    if (!exists) continue;
    for (const Identity& other : seen) {
      if (other.device == info.st_dev && other.inode == info.st_ino) {
        return {5, output + " is the same file as " + other.name +
                       "; a table is never written onto it"};
      }
    }
    seen.push_back({output, info.st_dev, info.st_ino});
  }
  return {};
}

}  // namespace tunetab
