// SPDX-License-Identifier: MIT
// The frequency report: for every word written, the frequency asked for, the
// frequency the chip gives with that word (word * clock / 2^32), the error,
// and how the word compares with the correctly rounded one. Every number is
// exact, rounded half away from zero; computed in integers only.
#pragma once

#include <cstddef>
#include <span>

#include "bounded.h"
#include "exact_text.h"
#include "real.h"
#include "tables.h"

namespace tunetab {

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

}  // namespace tunetab
