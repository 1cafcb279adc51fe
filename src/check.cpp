// SPDX-License-Identifier: MIT
#include "check.h"

#include <cstddef>

#include "digits.h"

namespace tunetab {
namespace {

constexpr std::string_view kNoLine = "(end of file)";

// Line `index` (from 0) with its LF, or nothing past the end.
std::optional<std::string_view> LineAt(std::string_view text, std::size_t index) {
  for (; index > 0; --index) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
  if (text.empty()) return std::nullopt;
  const auto end = text.find('\n');
  return end == std::string_view::npos ? text : FirstChars(text, end + 1);
}

// Printable ASCII as it is, a backslash doubled, every other byte escaped.
void AppendShown(Difference& shown, std::optional<std::string_view> line) {
  if (!line) {
    shown.append(kNoLine);
    return;
  }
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
}

// Whether the two texts are the same with every CR LF taken as LF: the
// form a checkout that converts line ends gives.
bool SameWithLfLineEnds(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  // The next byte of a text in that form, from position p; p moves past it.
  const auto next = [](std::string_view text, std::size_t& p) {
    if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
    return text[p++];
  };
  while (i < a.size() && j < b.size()) {
    if (next(a, i) != next(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

// How a text's lines end: "CR LF", "LF", or both where it has both.
std::string_view LineEndsOf(std::string_view text) {
  bool cr_lf = false;
  bool lf = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    (i > 0 && text[i - 1] == '\r' ? cr_lf : lf) = true;
  }
  if (cr_lf && lf) return "CR LF and LF";
  return cr_lf ? "CR LF" : "LF";
}

}  // namespace

bool OnlyLineEndsDiffer(std::string_view expected, std::optional<std::string_view> found) {
  return found && *found != expected && SameWithLfLineEnds(*found, expected);
}

Difference TableDifference(std::string_view name, std::string_view expected,
                           std::optional<std::string_view> found) {
  Difference verdict;
  if (!found) return verdict.append(name).append(": missing\n");
  if (*found == expected) return verdict;
  if (OnlyLineEndsDiffer(expected, found)) {
    return verdict.append(name)
        .append(": line ends are ")
        .append(LineEndsOf(*found))
        .append(", not ")
        .append(LineEndsOf(expected))
        .append("\n");
  }
  for (std::size_t index = 0;; ++index) {
    const auto want = LineAt(expected, index);
    const auto have = LineAt(*found, index);
    if (!want && !have) return verdict;  // not reached: different texts differ in a line
    if (want == have) continue;
    AppendDecimal(verdict.append(name).append(": differs at line "), index + 1);
    verdict.append("\n  expected: ");
    AppendShown(verdict, want);
    verdict.append("\n  found: ");
    AppendShown(verdict, have);
    verdict.append("\n");
    return verdict;
  }
}

}  // namespace tunetab
