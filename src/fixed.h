// SPDX-License-Identifier: MIT
// Real to fixed-point decimal text: minimum width W, D decimals, at most 11
// significant digits, never an exponent form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "real.h"

namespace tunetab {

// The text of x with `decimals` decimals (more than 11 count as 11),
// without padding: a sign, at most 39 integer digits, the point and the
// decimals. The last digit shown is rounded on the next digit alone.
struct FixedText {
  std::array<char, 56> chars{};
  std::size_t length = 0;

  std::string_view View() const { return {chars.data(), length}; }
};

FixedText FormatFixedText(Real x, int decimals);

// The text right-aligned in at least `width` characters, appended to
// `line`; a longer text is never cut. No allocation once `line` has room.
void AppendFixed(std::string& line, Real x, int width, int decimals);

// The same as a string of its own.
std::string FormatFixed(Real x, int width, int decimals);

}  // namespace tunetab
