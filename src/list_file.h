// SPDX-License-Identifier: MIT
// nums.txt: the clock and the intermediate frequency in MHz, then the step
// frequencies in Hz, one per line.
#pragma once

#include "run_state.h"

namespace tunetab {

inline constexpr const char* kListFileName = "nums.txt";

// The default list from the two dialogue answers (MHz): creates nums.txt.
void WriteDefaultListFile(RunState& state);

void OpenListFile(RunState& state);

// Fills clock and intermediate frequency (Hz), the list values and count,
// then closes the file. A 25th value is fatal run-time error 201.
void ReadListFile(RunState& state);

}  // namespace tunetab
