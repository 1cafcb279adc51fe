// SPDX-License-Identifier: MIT
// The fixed-capacity texts as GoogleTest shows them: as their text.
#pragma once

#include <cstddef>
#include <ostream>

#include "bounded.h"

namespace tunetab {

template <std::size_t Capacity>
std::ostream& operator<<(std::ostream& out, const BoundedText<Capacity>& text) {
  return out << text.View();
}

}  // namespace tunetab
