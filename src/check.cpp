// SPDX-License-Identifier: MIT
#include "check.h"

#include <array>
#include <cstddef>

#include "bounded.h"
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

// One byte as a line of a verdict shows it: printable ASCII as it is, a
// backslash doubled, every other byte escaped.
void PutShown(const Sink& sink, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\\') {
    Put(sink, "\\\\");
  } else if (c == '\r') {
    Put(sink, "\\r");
  } else if (c == '\n') {
    Put(sink, "\\n");
  } else if (c == '\t') {
    Put(sink, "\\t");
  } else if (byte < 0x20 || byte >= 0x7F) {
    const std::array<char, 4> escaped = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
    Put(sink, std::string_view(escaped.data(), escaped.size()));
  } else {
    Put(sink, std::string_view(&c, 1));
  }
}

void PutShownLine(const Sink& sink, std::optional<std::string_view> line) {
  if (!line) {
    Put(sink, kNoLine);
    return;
  }
  for (const char c : *line) PutShown(sink, c);
}

// Line `index` of a text that streams past, shown.
struct ShownLine {
  std::size_t index = 0;
  Sink sink;
  std::size_t line = 0;
  bool seen = false;

  void append(std::string_view text) {
    for (const char c : text) {
      if (line == index) {
        PutShown(sink, c);
        seen = true;
      }
      if (c == '\n') ++line;
    }
  }
};

// The expected text against the file's bytes as it streams past: byte for
// byte, and with every CR LF taken as LF (the form a checkout that converts
// line ends gives).
struct Comparison {
  std::string_view found;
  std::size_t at = 0;  // bytes of the expected text so far
  bool differs = false;
  std::size_t lines = 0;  // line ends before the first byte that differs
  // With CR LF as LF: where the file's bytes are, a CR that waits for the
  // next byte, whether they differ.
  std::size_t found_at = 0;
  bool carriage_return = false;
  bool converted_differs = false;
  // The expected text's line ends.
  char last = '\0';
  bool cr_lf = false;
  bool lf = false;

  void append(std::string_view text) {
    for (const char c : text) Take(c);
  }
  void Take(char c) {
    if (!differs) {
      if (at < found.size() && found[at] == c) {
        if (c == '\n') ++lines;
      } else {
        differs = true;
      }
    }
    ++at;
    if (c == '\n') (last == '\r' ? cr_lf : lf) = true;
    last = c;
    if (carriage_return) {
      carriage_return = false;
      if (c == '\n') {
        TakeConverted('\n');
        return;
      }
      TakeConverted('\r');
    }
    if (c == '\r') {
      carriage_return = true;
    } else {
      TakeConverted(c);
    }
  }
  // The next byte of the expected text with CR LF as LF.
  void TakeConverted(char c) {
    if (converted_differs) return;
    if (found_at == found.size() || NextConverted() != c) converted_differs = true;
  }
  char NextConverted() {
    if (found[found_at] == '\r' && found_at + 1 < found.size() && found[found_at + 1] == '\n') {
      ++found_at;
    }
    return found[found_at++];
  }
};

// How a text's lines end: "CR LF", "LF", or both where it has both.
std::string_view LineEndsOf(bool cr_lf, bool lf) {
  if (cr_lf && lf) return "CR LF and LF";
  return cr_lf ? "CR LF" : "LF";
}

std::string_view LineEndsOf(std::string_view text) {
  bool cr_lf = false;
  bool lf = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    (i > 0 && text[i - 1] == '\r' ? cr_lf : lf) = true;
  }
  return LineEndsOf(cr_lf, lf);
}

}  // namespace

ExpectedText ExpectedTextOf(const std::string_view& text) {
  return {&text, [](const void* context, const Sink& sink) {
            Put(sink, *static_cast<const std::string_view*>(context));
          }};
}

Verdict CompareText(const ExpectedText& expected, std::optional<std::string_view> found) {
  if (!found) return {Verdict::Kind::kMissing, 0, {}, {}};
  Comparison comparison{*found};
  expected.write(expected.context, SinkInto(comparison));
  if (comparison.carriage_return) comparison.TakeConverted('\r');
  if (!comparison.differs && comparison.at == found->size()) return {};
  if (!comparison.converted_differs && comparison.found_at == found->size()) {
    return {Verdict::Kind::kLineEnds, 0, LineEndsOf(*found),
            LineEndsOf(comparison.cr_lf, comparison.lf)};
  }
  return {Verdict::Kind::kDiffersAtLine, comparison.lines, {}, {}};
}

void WriteVerdict(std::string_view name, const Verdict& verdict, const ExpectedText& expected,
                  std::optional<std::string_view> found, const Sink& sink) {
  switch (verdict.kind) {
    case Verdict::Kind::kSame:
      return;
    case Verdict::Kind::kMissing:
      Put(sink, name, ": missing\n");
      return;
    case Verdict::Kind::kLineEnds:
      Put(sink, name, ": line ends are ", verdict.found_line_ends, ", not ",
          verdict.expected_line_ends, "\n");
      return;
    case Verdict::Kind::kDiffersAtLine:
      break;
  }
  BoundedText<20> number;
  Put(sink, name, ": differs at line ", AppendDecimal(number, verdict.line + 1), "\n  expected: ");
  ShownLine shown{verdict.line, sink};
  expected.write(expected.context, SinkInto(shown));
  if (!shown.seen) Put(sink, kNoLine);
  Put(sink, "\n  found: ");
  PutShownLine(sink, found ? LineAt(*found, verdict.line) : std::nullopt);
  Put(sink, "\n");
}

}  // namespace tunetab
