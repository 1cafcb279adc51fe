// SPDX-License-Identifier: MIT
#include "failure.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "digits.h"

namespace tunetab {
namespace {

std::string failure_explanation;

// Module numbers of the report's first half; 0 is the run sequence.
constexpr std::array<std::string_view, 15> kModules = {
    "run.cpp",         "failure.cpp",   "real.cpp",   "decimal.cpp", "fixed.cpp",
    "tuning.cpp",      "list_file.cpp", "tables.cpp", "files.cpp",   "console.cpp",
    "line_editor.cpp", "main.cpp",      "check.cpp",  "report.cpp",  "command_line.cpp",
};

std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

ErrorLocation LocationOf(const std::source_location& where) {
  const std::string_view name = BaseName(where.file_name());
  std::uint16_t segment = 0xFFFF;
  for (std::size_t i = 0; i < kModules.size(); ++i) {
    if (kModules[i] == name) segment = static_cast<std::uint16_t>(i);
  }
  return {segment, static_cast<std::uint16_t>(where.line())};
}

void RaiseFatalError(std::uint16_t code, const std::source_location& where) {
  throw FatalError{code, LocationOf(where)};
}

void RaiseFatalError(std::uint16_t code, RaiseSite site) {
  throw FatalError{code, LocationOf(site)};
}

std::string QuotedText(std::string_view text) {
  std::string shown(1, '\'');
  for (const char c : text) {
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
  return shown;
}

std::string FatalErrorReport(const FatalError& error) {
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "Runtime error %03u at %04X:%04X.\r\n",
                static_cast<unsigned>(error.code % 1000),
                static_cast<unsigned>(error.location.segment),
                static_cast<unsigned>(error.location.offset));
  return text.data();
}

void ClearIoError() { failure_explanation.clear(); }

void ExplainFailure(std::string sentence) {
  if (failure_explanation.empty()) failure_explanation = std::move(sentence);
}

const std::string& FailureExplanation() { return failure_explanation; }

void RaiseIfFailed(const IoError& error, RaiseSite site) {
  if (!error) return;
  ExplainFailure(error.sentence);
  RaiseFatalError(error.code, site);
}

}  // namespace tunetab
