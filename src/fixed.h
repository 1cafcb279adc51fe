// SPDX-License-Identifier: MIT
// Real to fixed-point decimal text: minimum width W, D decimals, at most 11
// significant digits, never an exponent form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bounded.h"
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
// `line` (a BoundedText, or any text with append(count, char) and
// append(string_view)); a longer text is never cut.
template <typename Line>
void AppendFixed(Line& line, Real x, int width, int decimals) {
  const FixedText text = FormatFixedText(x, decimals);
  const auto length = static_cast<int>(text.length);
  if (width > length) line.append(static_cast<std::size_t>(width - length), ' ');
  line.append(text.View());
}

// A field of its own holds widths up to 64, the tool's being 10 and 16: a
// wider one is padded to 64 characters only, so that the number is never
// cut. A FixedText is at most 52 characters.
inline constexpr std::size_t kFixedFieldCapacity = 64;
using FixedField = BoundedText<kFixedFieldCapacity>;

FixedField FormatFixed(Real x, int width, int decimals);

}  // namespace tunetab
