// SPDX-License-Identifier: MIT
// nums.txt: the clock and the intermediate frequency in MHz, then the step
// frequencies in Hz, one per line.
#pragma once

#include "run_state.h"

namespace tunetab {

inline constexpr const char* kListFileName = "nums.txt";

// The default list from the two dialogue answers (MHz): creates nums.txt.
void WriteDefaultListFile(TextFile& file, Real clock_mhz, Real if_mhz);

void OpenListFile(RunState& state);

// Fills clock and intermediate frequency (Hz), the list values and count,
// then closes the file. Lines end at CR, LF or CR LF; blanks and tabs after
// a number are ignored. A line that gives no number counts as 0 and adds
// one sentence to the warnings, e.g. "nums.txt:4: '100 Hz' is not a
// number; its word is 0". A 25th value is fatal run-time error 201.
void ReadListFile(RunState& state);

}  // namespace tunetab
