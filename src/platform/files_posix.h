// SPDX-License-Identifier: MIT
// What the POSIX file services share between their files: the refusal of
// a host error, the release of a file, the signal handler's record of the
// unfinished output, names and links.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace tunetab {

// The refusal of an operation on name by the host error number.
IoError HostFailure(int host_error, std::string_view operation, std::string_view name);

// 5 for an entry that is not a regular file, with its sentence.
IoError NotRegular(std::string_view operation, const std::string& name, const struct stat& info);

// Closes the descriptor and removes an unfinished temporary file; an old
// file waiting to be overwritten in place is left as it was.
void Release(TextFile& file) noexcept;

// The longest path the signal handler can record.
bool FitsUnfinishedRecord(const std::string& path);
// Records path for the signal handler, which removes it; forgets it again.
void ArmDiscard(const std::string& path);
void DisarmDiscard(const std::string& path);

// Why a file created as new was not written: name appeared meanwhile.
std::string AppearedSentence(const std::string& name);

// The directory part of path with its slash ("" for none), and the rest.
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// Follows symbolic links to the file they name; an output is written
// through a link, which stays. False (errno set) on a failing lookup other
// than the final name being absent, which leaves exists false; a link the
// tool refuses to follow sets errno to EACCES and refusal to the sentence.
bool ResolveOutputPath(const std::string& name, std::string& path, struct stat& info, bool& exists,
                       std::string& refusal);

}  // namespace tunetab
