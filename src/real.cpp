// SPDX-License-Identifier: MIT
#include "real.h"

namespace tunetab::real_detail {

// Overflow needs its own flag: the word is then zero, just as for an underflow.
RareResult MultiplyRare(std::uint64_t x, std::uint64_t y) {
  const Rounded r = MultiplyFields(std::bit_cast<Real>(x), std::bit_cast<Real>(y));
  return {std::bit_cast<std::uint64_t>(r.value), r.overflow};
}

// Signs of two nonzero operands are ignored; RealAddMagnitudes clears them beforehand.
RareResult AddRare(std::uint64_t x, std::uint64_t y) {
  const Rounded r = AddFields(std::bit_cast<Real>(x), std::bit_cast<Real>(y));
  return {std::bit_cast<std::uint64_t>(r.value), r.overflow};
}

}  // namespace tunetab::real_detail
