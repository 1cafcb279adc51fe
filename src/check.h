// SPDX-License-Identifier: MIT
// The check: the tables a run would write against the files the directory
// holds, byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "bounded.h"
#include "tables.h"

namespace tunetab {

// How much of a file is read past the size of the expected table: enough to
// show the first line that differs in any sensible file.
inline constexpr std::size_t kCheckReadBeyond = 4096;

// The most of a file the check reads: a table and what is read beyond it.
inline constexpr std::size_t kCheckReadCapacity = kTableCapacity + kCheckReadBeyond;

// The longest verdict: the name of a table, "differs at line N", and the
// two lines with every byte shown as 4 characters ("\x1A"): the expected
// line at most kLongestTableLine, the found one at most all that is read.
inline constexpr std::size_t kDifferenceCapacity =
    kLongestTableName + 64 + 4 * (kLongestTableLine + kCheckReadCapacity);
using Difference = BoundedText<kDifferenceCapacity>;

// Nothing when found is the expected text; else "NAME: missing",
// "NAME: line ends are FOUND, not WRITTEN" when only line ends differ (each
// "CR LF", "LF" or "CR LF and LF"), or
// "NAME: differs at line N" and the two lines, each line ending in LF.
// Lines are counted from 1 and compared with their line ends, which are
// shown like every control character (\r, \n, \x1A).
// Whether the file is the table but for CR LF and LF line ends: the work of
// a checkout that converts them.
bool OnlyLineEndsDiffer(std::string_view expected, std::optional<std::string_view> found);

Difference TableDifference(std::string_view name, std::string_view expected,
                           std::optional<std::string_view> found);

}  // namespace tunetab
