// SPDX-License-Identifier: MIT
// The check's verdict on one table: missing, identical, or the first line
// that differs, with both lines shown and their control characters escaped.
#include "check.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_printing.h"
#include "sink_text.h"

namespace tunetab {
namespace {

struct DifferenceCase {
  std::string name;
  std::string expected;
  std::optional<std::string> found;
  std::string verdict;
};

void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << c.name; }

const std::string kTable = "; one\r\n; two\r\n\r\n";
const std::string kLfTable = "/* one */\n/* two */\n";

std::vector<DifferenceCase> DifferenceCases() {
  return {
      {"Identical", kTable, kTable, ""},
      {"Missing", kTable, std::nullopt, "t.inc: missing\n"},
      {"EmptyFileIsNotMissing", kTable, "",
       "t.inc: differs at line 1\n  expected: ; one\\r\\n\n  found: (end of file)\n"},
      {"SecondLineChanged", kTable, "; one\r\n; tw0\r\n\r\n",
       "t.inc: differs at line 2\n  expected: ; two\\r\\n\n  found: ; tw0\\r\\n\n"},
      {"TrailingBlankShows", kTable, "; one \r\n; two\r\n\r\n",
       "t.inc: differs at line 1\n  expected: ; one\\r\\n\n  found: ; one \\r\\n\n"},
      {"LfLineEnds", kTable, "; one\n; two\n\n", "t.inc: line ends are LF, not CR LF\n"},
      {"SomeLineEndsLf", kTable, "; one\r\n; two\n\r\n",
       "t.inc: line ends are CR LF and LF, not CR LF\n"},
      // A C header is written with LF: a file of CR LF says so, not the reverse.
      {"CrLfWhereLfIsWritten", kLfTable, "/* one */\r\n/* two */\r\n",
       "t.inc: line ends are CR LF, not LF\n"},
      {"SomeCrLfWhereLfIsWritten", kLfTable, "/* one */\n/* two */\r\n",
       "t.inc: line ends are CR LF and LF, not LF\n"},
      {"LfAsWritten", kLfTable, kLfTable, ""},
      {"LfLineEndsAndAChangedLine", kTable, "; one\n; tw0\n\n",
       "t.inc: differs at line 1\n  expected: ; one\\r\\n\n  found: ; one\\n\n"},
      {"LfLineEndsAndOneLineLess", kTable, "; one\n; two\n",
       "t.inc: differs at line 1\n  expected: ; one\\r\\n\n  found: ; one\\n\n"},
      {"LastLineEndMissing", kTable, "; one\r\n; two\r\n",
       "t.inc: differs at line 3\n  expected: \\r\\n\n  found: (end of file)\n"},
      {"ExtraLineAtTheEnd", kTable, kTable + "\x1a",
       "t.inc: differs at line 4\n  expected: (end of file)\n  found: \\x1A\n"},
      {"ControlAndEightBitBytes", kTable, "; one\r\n;\t\x7f\xe9\\\r\n\r\n",
       "t.inc: differs at line 2\n  expected: ; two\\r\\n\n  found: ;\\t\\x7F\\xE9\\\\\\r\\n\n"},
      {"CrOnlyLineEndsMakeOneLine", kTable, "; one\r; two\r\r",
       "t.inc: differs at line 1\n  expected: ; one\\r\\n\n  found: ; one\\r; two\\r\\r\n"},
  };
}

// The verdict's text, the expected text written whole or a byte at a time
// (a CR LF split between two writes).
std::string Verdict(std::string_view name, const std::string& expected,
                    std::optional<std::string_view> found, bool bytewise) {
  const std::string_view text = expected;
  const ExpectedText whole = ExpectedTextOf(text);
  const ExpectedText pieces = {&text, [](const void* context, const Sink& sink) {
                                 for (const char c : *static_cast<const std::string_view*>(context))
                                   Put(sink, std::string_view(&c, 1));
                               }};
  const ExpectedText& written = bytewise ? pieces : whole;
  const tunetab::Verdict verdict = CompareText(written, found);
  return TextOf([&](const Sink& sink) { WriteVerdict(name, verdict, written, found, sink); });
}

class DifferenceTable : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(DifferenceTable, GivesTheVerdict) {
  const DifferenceCase& c = GetParam();
  const std::optional<std::string_view> found =
      c.found ? std::optional<std::string_view>(*c.found) : std::nullopt;
  EXPECT_EQ(Verdict("t.inc", c.expected, found, false), c.verdict);
  EXPECT_EQ(Verdict("t.inc", c.expected, found, true), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(Check, DifferenceTable, ::testing::ValuesIn(DifferenceCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// Lines of any length are shown whole, every byte escaped.
TEST(Check, LongLinesAreShownWhole) {
  const std::string expected = std::string(20'000, '\x7f') + "\n";
  const std::string found(30'000, '\x01');
  std::string shown_expected;
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) shown_expected += "\\x7F";
  std::string shown_found;
  for (std::size_t i = 0; i < found.size(); ++i) shown_found += "\\x01";
  EXPECT_EQ(Verdict("decades.inc", expected, found, false),
            "decades.inc: differs at line 1\n  expected: " + shown_expected +
                "\\n\n  found: " + shown_found + "\n");
}

}  // namespace
}  // namespace tunetab
