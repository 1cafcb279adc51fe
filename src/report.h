// SPDX-License-Identifier: MIT
// The frequency report: for every word written, the frequency asked for, the
// frequency the chip gives with that word (word * clock / 2^32), the error,
// and how the word compares with the correctly rounded one. Every number is
// exact, rounded half away from zero; computed in integers only.
#pragma once

#include <cstddef>
#include <span>

#include "bounded.h"
#include "real.h"
#include "tables.h"

namespace tunetab {

// An exact value as the report shows it: a sign, at most 39 integer digits
// and at most 9 decimals after the point. Every value shown is below
// 2^128 < 10^39: a Real (below 2^127), the output of a word (below 2^126)
// and their difference.
inline constexpr std::size_t kExactTextCapacity = 1 + 39 + 1 + 9;
using ExactText = BoundedText<kExactTextCapacity>;

// The longest line of a word: the table's name, the frequency, the word,
// the output and the error, and the difference to the correctly rounded
// word (an int64_t with its sign: 20 characters), with blanks between them
// and LF.
inline constexpr std::size_t kReportLineCapacity =
    kLongestTableName + 1 + kExactTextCapacity + 1 + 8 + 2 * (1 + kExactTextCapacity) + 1 + 20 + 1;

// The two comment lines (their literals come to 87 characters, with a
// clock and a word step) and a line for each word of a run's two tables.
inline constexpr std::size_t kReportCapacity =
    87 + 2 * kExactTextCapacity + kMaxRunWords * kReportLineCapacity;
using ReportText = BoundedText<kReportCapacity>;

// Two comment lines (the clock and its word step, the column names), then
// one line per word, LF line ends.
ReportText FrequencyReport(Real clock, std::span<const WordRecord> words);

// A frequency, and the output of a word (word * clock / 2^32), in Hz as the
// report shows them: exact, rounded to the micro-hertz.
ExactText ExactHertzText(Real frequency);
ExactText OutputHertzText(TuningWord word, Real clock);

}  // namespace tunetab
