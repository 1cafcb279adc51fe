// SPDX-License-Identifier: MIT
// The check: the tables a run would write against the files the directory
// holds, byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tunetab {

// Nothing when found is the expected text; else "NAME: missing",
// "NAME: line ends are LF, not CR LF" when only line ends differ, or
// "NAME: differs at line N" and the two lines, each line ending in LF.
// Lines are counted from 1 and compared with their line ends, which are
// shown like every control character (\r, \n, \x1A).
std::string TableDifference(std::string_view name, std::string_view expected,
                            const std::optional<std::string>& found);

// How much of a file is read past the size of the expected table: enough to
// show the first line that differs in any sensible file.
inline constexpr std::size_t kCheckReadBeyond = 4096;

}  // namespace tunetab
