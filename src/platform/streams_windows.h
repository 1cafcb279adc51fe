// SPDX-License-Identifier: MIT
// Standard output and error on Windows: wide at a console, UTF-8 bytes
// elsewhere, every line ending in CR LF.
#pragma once

#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <string_view>

#include "platform/io_error.h"

namespace tunetab {

// The handle is a console's (its screen or its keyboard).
bool IsConsole(HANDLE handle);

// The text (UTF-8) to STD_OUTPUT_HANDLE or STD_ERROR_HANDLE, each LF that
// does not follow a CR as CR LF. A reader of a pipe that has gone only
// loses the text.
IoError WriteStandardText(DWORD which, std::string_view text);

// Where the console is the tool's own (no other process shares it: the tool
// was started from Explorer, by a double-click or a drop) and standard
// input is its keyboard, says so and
// waits for a key, so that the window does not close before its last lines
// are read. Elsewhere it returns at once.
inline constexpr std::string_view kPressAKey = "Press a key to close this window.";
void WaitForKeyInOwnConsole();

}  // namespace tunetab
