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

class DifferenceTable : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(DifferenceTable, GivesTheVerdict) {
  const DifferenceCase& c = GetParam();
  const std::optional<std::string_view> found =
      c.found ? std::optional<std::string_view>(*c.found) : std::nullopt;
  EXPECT_EQ(TableDifference("t.inc", c.expected, found), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(Check, DifferenceTable, ::testing::ValuesIn(DifferenceCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// The longest verdict: the longest line a table has, every byte escaped,
// against a file read as far as the check reads, one line of bytes that are
// all escaped.
TEST(Check, TheLongestVerdictFitsWhole) {
  const std::string expected = std::string(kLongestTableLine - 1, '\x7f') + "\n";
  const std::string found(kCheckReadCapacity, '\x01');
  std::string shown_expected;
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) shown_expected += "\\x7F";
  std::string shown_found;
  for (std::size_t i = 0; i < found.size(); ++i) shown_found += "\\x01";
  const Difference verdict = TableDifference("decades.inc", expected, found);
  EXPECT_FALSE(verdict.truncated());
  EXPECT_EQ(verdict.View(), "decades.inc: differs at line 1\n  expected: " + shown_expected +
                                "\\n\n  found: " + shown_found + "\n");
}

}  // namespace
}  // namespace tunetab
