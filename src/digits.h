// SPDX-License-Identifier: MIT
// The digit tables of the text writers: upper-case hex digits and the powers
// of ten that fit in 64 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tunetab {

inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Entry n is 10^n, for n = 0..19.
inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> table{};
  std::uint64_t p = 1;
  for (auto& entry : table) {
    entry = p;
    p *= 10;
  }
  return table;
}();

}  // namespace tunetab
