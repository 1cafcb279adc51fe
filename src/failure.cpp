// SPDX-License-Identifier: MIT
#include "failure.h"

#include <array>
#include <cstdio>

namespace tunetab {

ReportLine FatalErrorReport(const Failure& failure) {
  const ErrorLocation location = LocationOf(failure.site);
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "Runtime error %03u at %04X:%04X.\r\n",
                static_cast<unsigned>(failure.code % 1000), static_cast<unsigned>(location.segment),
                static_cast<unsigned>(location.offset));
  return text.data();
}

}  // namespace tunetab
