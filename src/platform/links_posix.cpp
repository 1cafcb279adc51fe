// SPDX-License-Identifier: MIT
// Names of the outputs on POSIX: the check that no output is written onto
// the input or onto another output, and the record of the outputs it
// resolved, which their creation takes over.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/files.h"
#include "platform/files_posix.h"

namespace tunetab {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

IoError SameFileRefusal(std::string_view output, std::string_view other) {
  return NameRefusal(5, CauseForm::kSameFile, ExcerptOf(output), ExcerptOf(other));
}

// The outputs the last check resolved, until their creation takes them.
struct CheckedOutput {
  PathText name;
  ResolvedName resolved;
};
std::array<CheckedOutput, 2> checked_outputs;

void ForgetCheckedOutputs() {
  for (CheckedOutput& checked : checked_outputs) {
    ResolvedName none;
    TakeResolved(checked.resolved, none);
    checked.name.clear();
  }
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

bool TakeCheckedOutput(const char* name, ResolvedName& resolved) {
  for (CheckedOutput& checked : checked_outputs) {
    if (checked.resolved.directory >= 0 && checked.name == std::string_view(name)) {
      TakeResolved(resolved, checked.resolved);
      checked.name.clear();
      return true;
    }
  }
  return false;
}

IoError CheckOutputTargets(std::span<const char* const> outputs, const char* input) {
  ForgetCheckedOutputs();
  ResolvedName input_file;
  Cause ignored;
  const bool input_found = ResolveName(input, input_file, ignored) && input_file.exists;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    ResolvedName output;
    Cause refusal;
    if (!ResolveName(outputs[i], output, refusal)) {
      // A refused link fails here; other lookups fail at the create.
      if (errno == EACCES && refusal.form != CauseForm::kNone) return {5, refusal};
      return {};
    }
    if (output.exists && input_found && SameFile(output.info, input_file.info)) {
      return SameFileRefusal(outputs[i], input);
    }
    for (std::size_t j = 0; j < i && j < checked_outputs.size(); ++j) {
      const ResolvedName& other = checked_outputs[j].resolved;
      if (output.exists && other.exists && SameFile(output.info, other.info)) {
        return SameFileRefusal(outputs[i], outputs[j]);
      }
    }
    if (i < checked_outputs.size()) {
      checked_outputs[i].name = PathText(outputs[i]);
      TakeResolved(checked_outputs[i].resolved, output);
    }
  }
  return {};
}

}  // namespace tunetab
