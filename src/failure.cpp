// SPDX-License-Identifier: MIT
#include "failure.h"

#include <array>
#include <cstdio>

#include "digits.h"

namespace tunetab {

Sentence QuotedText(std::string_view text) {
  Sentence shown("'");
  for (const char c : FirstChars(text, kMaxQuotedLength)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  shown += '\'';
  if (text.size() > kMaxQuotedLength) shown += "...";
  return shown;
}

ReportLine FatalErrorReport(const Failure& failure) {
  const ErrorLocation location = LocationOf(failure.site);
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "Runtime error %03u at %04X:%04X.\r\n",
                static_cast<unsigned>(failure.code % 1000), static_cast<unsigned>(location.segment),
                static_cast<unsigned>(location.offset));
  return text.data();
}

}  // namespace tunetab
