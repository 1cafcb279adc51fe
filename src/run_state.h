// SPDX-License-Identifier: MIT
// The one record of a run, created by the run sequence and passed down.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "real.h"

namespace tunetab {

inline constexpr int kMaxListValues = 24;

struct RunState {
  Real clock;                                          // Hz, from the list file
  Real intermediate_frequency;                         // likewise
  std::array<Real, kMaxListValues + 1> list_values{};  // entries 1..24, Hz
  std::uint8_t count = 0;                              // list entries read
  std::string line_buffer;
  std::vector<std::string> warnings;  // nums.txt lines that gave no number, one sentence each
  TextFile list_file;
  TextFile output_file;
};

}  // namespace tunetab
