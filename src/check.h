// SPDX-License-Identifier: MIT
// The check: the tables a run would write, held in memory, against the
// files in the directory, byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables.h"

namespace tunetab {

// Nothing when found is the expected text; else "NAME: missing",
// "NAME: line ends are LF, not CR LF" when only line ends differ, or
// "NAME: differs at line N" and the two lines, each line ending in LF.
// Lines are counted from 1 and compared with their line ends, which are
// shown like every control character (\r, \n, \x1A).
std::string TableDifference(std::string_view name, std::string_view expected,
                            const std::optional<std::string>& found);

// Reads every table from the current directory, then compares; a table
// that exists but cannot be read is a fatal error with its code.
std::string CheckTables(const std::vector<TableText>& expected);

}  // namespace tunetab
