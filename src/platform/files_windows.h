// SPDX-License-Identifier: MIT
// What the Win32 file services share between their files: handles, the
// refusal of a host error, UTF-16 names, the release of a file and the
// control handler's record of the unfinished output.
#pragma once

#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <string>
#include <string_view>

#include "platform/files.h"

namespace tunetab {

HANDLE HandleOf(const TextFile& file);
void SetHandle(TextFile& file, HANDLE handle);

// The system's text of an error number, without its line end and final
// point; "Windows error N" where the system has none.
std::string HostMessage(DWORD host_error);

// The refusal of an operation on name by the host error number.
IoError HostFailure(DWORD host_error, std::string_view operation, std::string_view name);
IoError LastErrorFailure(std::string_view operation, std::string_view name);

// The name (UTF-8) in the UTF-16 form of the Win32 calls.
std::wstring Wide(const std::string& name);

// Marks an open file for removal when its last handle closes, or takes the
// mark back; false where the file system refuses it.
bool MarkForRemoval(HANDLE handle, bool remove);

// Closes the handle and removes an unfinished temporary file; an old file
// waiting to be overwritten in place is left as it was.
void Release(TextFile& file) noexcept;

// The longest path the control handler can record; records path for it,
// which removes it; forgets it again.
bool FitsUnfinishedRecord(const std::wstring& path);
void ArmDiscard(const std::wstring& path);
void DisarmDiscard(const std::wstring& path);

}  // namespace tunetab
