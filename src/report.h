// SPDX-License-Identifier: MIT
// The frequency report: for every word written, the frequency asked for, the
// frequency the chip gives with that word (word * clock / 2^32), the error,
// and how the word compares with the correctly rounded one. Every number is
// exact, rounded half away from zero; computed in integers only.
#pragma once

#include <string>
#include <vector>

#include "real.h"
#include "tables.h"

namespace tunetab {

// Two comment lines (the clock and its word step, the column names), then
// one line per word, LF line ends.
std::string FrequencyReport(Real clock, const std::vector<WordRecord>& words);

// A frequency, and the output of a word (word * clock / 2^32), in Hz as the
// report shows them: exact, rounded to the micro-hertz.
std::string ExactHertzText(Real frequency);
std::string OutputHertzText(TuningWord word, Real clock);

}  // namespace tunetab
