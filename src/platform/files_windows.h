// SPDX-License-Identifier: MIT
// What the Win32 file services share between their files: handles, the
// refusal of a host error, UTF-16 names, the release of a file and the
// control handler's record of the unfinished output.
#pragma once

#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <cstddef>
#include <string_view>

#include "bounded.h"
#include "platform/files.h"
#include "platform/wide_windows.h"

namespace tunetab {

HANDLE HandleOf(const TextFile& file);
void SetHandle(TextFile& file, HANDLE handle);

// The system's text of an error number, without its line end and final
// point; "Windows error N" where the system has none. The system's texts
// are one sentence; a longer one is cut.
using HostText = HostMessageText;
HostText HostMessage(DWORD host_error);

// The refusal of an operation on name by the host error number.
IoError HostFailure(DWORD host_error, const char* operation, std::string_view name);
IoError LastErrorFailure(const char* operation, std::string_view name);

// The names of the files the tool opens are its own ("nums.txt", the
// tables), relative to the current directory, and the temporary names
// beside them ("decades.inc.~1000"): they fit in the classic limit of a
// path, which the control handler's record of the unfinished output has
// too. A longer name is refused as the host refuses one too long.
inline constexpr std::size_t kMaxFileName = MAX_PATH - 1;
using WideName = WideText<kMaxFileName>;
// A name derived from a file's name, in UTF-8: at most 3 bytes a unit.
using NarrowName = BoundedText<3 * kMaxFileName>;

// The name (UTF-8) in the UTF-16 form of the Win32 calls; false, with
// ERROR_FILENAME_EXCED_RANGE as the last error, when it does not fit.
bool Wide(std::string_view name, WideName& wide);

// Marks an open file for removal when its last handle closes, or takes the
// mark back; false where the file system refuses it.
bool MarkForRemoval(HANDLE handle, bool remove);

// A device where a file is wanted: a name Windows gives a device (CON,
// NUL, COM1, also with an extension), whose full path is in the device
// namespace, or an open handle that is no file on a disk (a link to a
// device, a device node). Refused with 5, the sentence naming the
// directory where the name is a device.
bool NamesADevice(const WideName& name);
bool IsDevice(HANDLE handle);
IoError NotAFileRefusal(const char* operation, std::string_view name);

// Another program (an editor, a virus scanner) holding a file that is to
// be replaced gives one of these; it may close it a moment later. A file
// opened only to be read is held by a sharing violation alone: its access
// denied is the file's own.
bool HeldByAnotherProgram(DWORD error);
bool HeldFromReading(DWORD error);

// Says on standard error that the run waits for another program to close
// the file.
void SayWaitingFor(const char* name);

// Repeats attempt while it fails with an error that held() takes for the
// file held, with a growing pause, for about two seconds, saying first that
// the run waits; true when it succeeded, else the last error stays in
// GetLastError.
template <typename Held, typename Attempt>
bool RetryWhileHeld(const char* name, Held held, Attempt attempt) {
  constexpr ULONGLONG kBoundMs = 2000;
  const ULONGLONG start = ::GetTickCount64();
  DWORD pause_ms = 10;
  for (bool said = false;; said = true) {
    if (attempt()) return true;
    const DWORD error = ::GetLastError();
    if (!held(error) || ::GetTickCount64() - start >= kBoundMs) {
      ::SetLastError(error);
      return false;
    }
    if (!said) SayWaitingFor(name);
    ::Sleep(pause_ms);
    pause_ms = pause_ms * 2 < 250 ? pause_ms * 2 : 250;
  }
}

// Closes the handle and removes an unfinished temporary file; an old file
// waiting to be overwritten in place is left as it was.
void Release(TextFile& file) noexcept;

// Records path for the control handler, which removes it; forgets it
// again. Every WideName fits the record.
void ArmDiscard(const WideName& path);
void DisarmDiscard(const WideName& path);

}  // namespace tunetab
