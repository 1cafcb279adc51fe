// SPDX-License-Identifier: MIT
#include "real.h"

namespace tunetab {

RealBytes RealToBytes(Real x) {
  RealBytes bytes{};
  if (IsZero(x)) return bytes;
  std::uint64_t low = x.significand - real_detail::kHidden;
  if (x.negative) low |= real_detail::kHidden;
  bytes[0] = x.exponent;
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<std::uint8_t>(low);
    low >>= 8;
  }
  return bytes;
}

Real RealFromBytes(const RealBytes& bytes) {
  if (bytes[0] == 0) return Real{};
  std::uint64_t low = 0;
  for (int i = 5; i >= 1; --i) low = (low << 8) | bytes[i];
  const std::uint64_t negative = (low & real_detail::kHidden) >> 39;
  return Real{(low & (real_detail::kHidden - 1)) | real_detail::kHidden, bytes[0], negative};
}

namespace real_detail {

RareResult MultiplyRare(std::uint64_t x, std::uint64_t y) {
  const Rounded r = MultiplyFields(std::bit_cast<Real>(x), std::bit_cast<Real>(y));
  return {std::bit_cast<std::uint64_t>(r.value), r.overflow};
}

RareResult AddRare(std::uint64_t x, std::uint64_t y) {
  const Rounded r = AddFields(std::bit_cast<Real>(x), std::bit_cast<Real>(y));
  return {std::bit_cast<std::uint64_t>(r.value), r.overflow};
}

}  // namespace real_detail

}  // namespace tunetab
