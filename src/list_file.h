// SPDX-License-Identifier: MIT
// nums.txt: the clock and the intermediate frequency in MHz, then the step
// frequencies in Hz, one per line. Read from its bytes and written as text;
// the files themselves are the caller's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "real.h"

namespace tunetab {

inline constexpr const char* kListFileName = "nums.txt";
inline constexpr std::size_t kMaxSteps = 24;

// What nums.txt gives, in Hz.
struct ListValues {
  Real clock;
  Real intermediate_frequency;
  std::vector<Real> steps;  // lines 3 on: step k (from 1) is line k + 2
};

// The values, the warnings of the lines that gave no number (one sentence
// each, e.g. "nums.txt:4: '100 Hz' is not a number; its word is 0"), and
// the failure that stopped the reading, if any; the warnings of the lines
// read before it stand.
struct ListReading {
  ListValues values;
  std::vector<std::string> warnings;
  std::optional<Failure> failure;
};

// Reads the bytes as nums.txt. Lines end at CR, LF or CR LF; Ctrl-Z ends the
// data; a line keeps 255 characters; blanks and tabs after a number are
// ignored. A line that gives no number counts as 0 and is warned of. A 25th
// step is fatal run-time error 201, a value of 2^127 Hz or more 205.
// read_failure: the read after these bytes failed (its code and sentence);
// it ends the reading where a byte past them is needed.
ListReading ParseListFile(std::string_view bytes,
                          const std::optional<Failure>& read_failure = std::nullopt);

// True when the bytes hold all that ParseListFile can use: the data ended
// (Ctrl-Z) or the lines of the clock, the intermediate frequency and one
// step more than the limit are complete.
bool ListFileComplete(std::string_view bytes);

// The default list from the two dialogue answers (MHz), CR LF line ends.
std::string DefaultListFileText(Real clock_mhz, Real if_mhz);

}  // namespace tunetab
