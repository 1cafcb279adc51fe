// SPDX-License-Identifier: MIT
#include "check.h"

#include <cstddef>

#include "digits.h"
#include "failure.h"
#include "platform/files.h"

namespace tunetab {
namespace {

constexpr std::string_view kNoLine = "(end of file)";

// How much of a file is read past the size of the expected table: enough to
// show the first line that differs in any sensible file.
constexpr std::size_t kReadBeyond = 4096;

// Line `index` (from 0) with its LF, or nothing past the end.
std::optional<std::string_view> LineAt(std::string_view text, std::size_t index) {
  for (; index > 0; --index) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
  if (text.empty()) return std::nullopt;
  const auto end = text.find('\n');
  return end == std::string_view::npos ? text : text.substr(0, end + 1);
}

// Printable ASCII as it is, a backslash doubled, every other byte escaped.
std::string Shown(std::optional<std::string_view> line) {
  if (!line) return std::string(kNoLine);
  std::string shown;
  for (const char c : *line) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      shown += "\\x";
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

// The text with every CR LF as LF: the form a checkout that converts line
// ends gives.
std::string WithLfLineEnds(std::string_view text) {
  std::string converted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') converted += text[i];
  }
  return converted;
}

}  // namespace

std::string TableDifference(std::string_view name, std::string_view expected,
                            const std::optional<std::string>& found) {
  if (!found) return std::string(name) + ": missing\n";
  if (*found == expected) return "";
  if (WithLfLineEnds(*found) == WithLfLineEnds(expected)) {
    return std::string(name) + ": line ends are LF, not CR LF\n";
  }
  for (std::size_t index = 0;; ++index) {
    const auto want = LineAt(expected, index);
    const auto have = LineAt(*found, index);
    if (!want && !have) return "";  // not reached: different texts differ in a line
    if (want == have) continue;
    return std::string(name) + ": differs at line " + std::to_string(index + 1) +
           "\n  expected: " + Shown(want) + "\n  found: " + Shown(have) + "\n";
  }
}

std::string CheckTables(const std::vector<TableText>& expected) {
  std::vector<std::optional<std::string>> found;
  for (const TableText& table : expected) {
    FileContent content = ReadFileBytes(table.name, table.bytes.size() + kReadBeyond);
    RaiseIfFailed(content.error, RaiseSite::kReadTableForCheck);
    found.push_back(content.exists ? std::optional<std::string>(std::move(content.bytes))
                                   : std::nullopt);
  }
  std::string findings;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    findings += TableDifference(expected[i].name, expected[i].bytes, found[i]);
  }
  return findings;
}

}  // namespace tunetab
