// SPDX-License-Identifier: MIT
// Names and symbolic links of the outputs on POSIX: the host's rule for
// following a link, and the check that no output is written onto the
// input or onto another output.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/files.h"
#include "platform/files_posix.h"

namespace tunetab {
namespace {

constexpr int kMaxSymbolicLinks = 40;

// The host's rule for following a link: in a sticky directory that everyone
// may write, only a link owned by the running user or by the directory's
// owner is followed. True when link may be followed; errno is kept.
bool MayFollow(std::string_view link, const struct stat& link_info) {
  const int kept = errno;
  struct stat info;
  const bool shared = ::stat(DirectoryName(link).c_str(), &info) == 0 &&
                      (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  errno = kept;
  return !shared || link_info.st_uid == ::geteuid() || link_info.st_uid == info.st_uid;
}

enum class Lookup { kFound, kAbsent, kFailed };

// The file an output would be written to, in info when it exists; a
// refused link sets refusal.
Lookup LookUpOutput(const char* output, struct stat& info, Sentence& refusal) {
  PathText path;
  bool exists = false;
  if (!ResolveOutputPath(output, path, info, exists, refusal)) return Lookup::kFailed;
  return exists ? Lookup::kFound : Lookup::kAbsent;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Sentence SameFileSentence(std::string_view output, std::string_view other) {
  Sentence sentence = ShownText(output);
  sentence.append(" is the same file as ").append(ShownText(other));
  sentence.append("; a table is never written onto it");
  return sentence;
}

}  // namespace

std::string_view DirectoryOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  path.remove_suffix(path.size() - slash - 1);
  return path;
}

std::string_view BaseNameOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return path;
}

PathText DirectoryName(std::string_view path) {
  const std::string_view directory = DirectoryOf(path);
  return directory.empty() ? PathText(".") : PathText(directory);
}

bool ResolveOutputPath(const char* name, PathText& path, struct stat& info, bool& exists,
                       Sentence& refusal) {
  if (std::string_view(name).size() > PathText::capacity()) {
    errno = ENAMETOOLONG;
    return false;
  }
  path = PathText(name);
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
      refusal = ShownText(path);
      refusal.append(
          " is a symbolic link in a directory that everyone may write, owned by another "
          "user; it is not followed");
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
    const std::string_view destination(link.data(), static_cast<std::size_t>(length));
    PathText next;
    if (destination.front() != '/') next.append(DirectoryOf(path));
    next.append(destination);
    // Longer than the host takes: the lookup would fail so.
    if (next.truncated()) {
      errno = ENAMETOOLONG;
      return false;
    }
    path = next;
  }
}

IoError CheckOutputTargets(std::span<const char* const> outputs, const char* input) {
  struct stat input_info;
  const bool input_found = ::stat(input, &input_info) == 0;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    struct stat info;
    Sentence refusal;
    const Lookup lookup = LookUpOutput(outputs[i], info, refusal);
    if (lookup == Lookup::kFailed) {
      // A refused link fails here; other lookups fail at the create.
      if (errno == EACCES && !refusal.empty()) return {5, refusal};
      return {};
    }
    if (lookup == Lookup::kAbsent) continue;
    if (input_found && SameFile(info, input_info)) {
      return {5, SameFileSentence(outputs[i], input)};
    }
    // The outputs before this one, looked up again: no list of them is kept.
    for (std::size_t j = 0; j < i; ++j) {
      struct stat other;
      Sentence ignored;
      if (LookUpOutput(outputs[j], other, ignored) == Lookup::kFound && SameFile(info, other)) {
        return {5, SameFileSentence(outputs[i], outputs[j])};
      }
    }
  }
  return {};
}

}  // namespace tunetab
