// SPDX-License-Identifier: MIT
// The run sequence: dialogue when nums.txt is absent, list file, both
// include tables; the fatal error report and the exit code.
#pragma once

#include "platform/console.h"

namespace tunetab {

inline constexpr int kBreakExitCode = 255;

// The whole run in the current directory; returns the exit code.
int Run(Console& console);

}  // namespace tunetab
