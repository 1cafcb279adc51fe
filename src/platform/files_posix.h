// SPDX-License-Identifier: MIT
// What the POSIX file services share between their files: the refusal of
// a host error, the release of a file, the signal handler's record of the
// unfinished output, names and links.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "platform/files.h"
#include "shown_text.h"

namespace tunetab {

// The refusal of an operation on name by the host error number.
IoError HostFailure(int host_error, std::string_view operation, std::string_view name);

// 5 for an entry that is not a regular file, with its sentence.
IoError NotRegular(std::string_view operation, std::string_view name, const struct stat& info);

// Closes the descriptor and removes an unfinished temporary file; an old
// file waiting to be overwritten in place is left as it was.
void Release(TextFile& file) noexcept;

// Records path for the signal handler, which removes it; forgets it again.
// Every PathText fits the record.
void ArmDiscard(const PathText& path);
void DisarmDiscard(const PathText& path);

// Why a file created as new was not written: name appeared meanwhile.
Sentence AppearedSentence(std::string_view name);

// The directory part of path with its slash ("" for none), and the rest.
std::string_view DirectoryOf(std::string_view path);
std::string_view BaseNameOf(std::string_view path);

// The directory part of path as a name for the host: "." for none.
PathText DirectoryName(std::string_view path);

// Follows symbolic links to the file they name; an output is written
// through a link, which stays. False (errno set) on a failing lookup other
// than the final name being absent, which leaves exists false; a link the
// tool refuses to follow sets errno to EACCES and refusal to the sentence;
// a path longer than a PathText holds sets ENAMETOOLONG, as the host does.
bool ResolveOutputPath(const char* name, PathText& path, struct stat& info, bool& exists,
                       Sentence& refusal);

}  // namespace tunetab
