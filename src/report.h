// SPDX-License-Identifier: MIT
// The frequency report: for every word written, the frequency asked for, the
// frequency the chip gives with that word (word * clock / 2^32), the error,
// and how the word compares with the correctly rounded one. Every number is
// exact, rounded half away from zero; computed in integers only.
#pragma once

#include <cstddef>
#include <span>

#include "real.h"
#include "sink.h"
#include "tables.h"

namespace tunetab {

// Two comment lines (the clock and its word step, the column names), then
// one line per word, LF line ends.
void WriteFrequencyReport(Real clock, std::span<const WordRecord> words, const Sink& sink);

}  // namespace tunetab
