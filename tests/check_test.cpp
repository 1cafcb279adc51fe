// SPDX-License-Identifier: MIT
// The check's verdict on one table: missing, identical, or the first line
// that differs, with both lines shown and their control characters escaped.
#include "check.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bounded_printing.h"
#include "expected_tables.h"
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
      // Any text may be expected: a lone CR at its end is compared too.
      {"LoneCrAtTheEndOfBoth", "a\r\nb\r", "a\nb\r", "t.inc: line ends are LF, not CR LF\n"},
      {"LoneCrAtTheEndOfTheExpectedOnly", "a\r\nb\r", "a\nb",
       "t.inc: differs at line 1\n  expected: a\\r\\n\n  found: a\\n\n"},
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

// The verdict from the two texts held whole, line by line as the manual
// describes it: the oracle of the streaming comparison.
std::string WholeTextVerdict(const std::string& name, const std::string& expected,
                             const std::optional<std::string>& found) {
  if (!found) return name + ": missing\n";
  if (*found == expected) return "";
  const auto lf_form = [](const std::string& text) {
    std::string form;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) form += text[i];
    }
    return form;
  };
  const auto line_ends = [](const std::string& text) {
    bool cr_lf = false;
    bool lf = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') (i > 0 && text[i - 1] == '\r' ? cr_lf : lf) = true;
    }
    return std::string(cr_lf && lf ? "CR LF and LF" : cr_lf ? "CR LF" : "LF");
  };
  if (lf_form(*found) == lf_form(expected)) {
    return name + ": line ends are " + line_ends(*found) + ", not " + line_ends(expected) + "\n";
  }
  const auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::size_t next = end == std::string::npos ? text.size() : end + 1;
      all.push_back(text.substr(at, next - at));
      at = next;
    }
    return all;
  };
  const auto shown = [](const std::vector<std::string>& all, std::size_t i) {
    if (i >= all.size()) return std::string("(end of file)");
    std::string text;
    for (const char c : all[i]) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\\') {
        text += "\\\\";
      } else if (c == '\r') {
        text += "\\r";
      } else if (c == '\n') {
        text += "\\n";
      } else if (c == '\t') {
        text += "\\t";
      } else if (byte < 0x20 || byte >= 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
      } else {
        text += c;
      }
    }
    return text;
  };
  const std::vector<std::string> want = lines(expected);
  const std::vector<std::string> have = lines(*found);
  std::size_t i = 0;
  while (i < want.size() && i < have.size() && want[i] == have[i]) ++i;
  return name + ": differs at line " + std::to_string(i + 1) + "\n  expected: " + shown(want, i) +
         "\n  found: " + shown(have, i) + "\n";
}

// Random edits of the example tables (bytes changed, removed or added, line
// ends converted, the file cut short): the streaming verdict, whole or a
// byte at a time, is the oracle's.
TEST(Check, EditedTablesGetTheVerdictOfTheWholeTexts) {
  std::mt19937_64 random(0x7E7AB2024ULL);  // fixed: the same edits each run
  const std::string tables[] = {std::string(testing::kExampleIfTable),
                                testing::ExampleDecadesTable(), kLfTable};
  const std::string bytes = "\r\n\t\\x;0 \x1a\xe9";
  int same = 0;
  int line_ends = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string expected = tables[round % 3];
    std::string found = expected;
    const auto position = [&] { return random() % (found.size() + 1); };
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      const char byte = bytes[random() % bytes.size()];
      switch (random() % 5) {
        case 0:
          if (!found.empty()) found[random() % found.size()] = byte;
          break;
        case 1:
          if (!found.empty()) found.erase(random() % found.size(), 1);
          break;
        case 2:
          found.insert(position(), 1, byte);
          break;
        case 3: {  // every CR LF as LF, or every LF as CR LF
          std::string converted;
          const bool to_lf = random() % 2 == 0;
          for (std::size_t i = 0; i < found.size(); ++i) {
            if (to_lf && found[i] == '\r' && i + 1 < found.size() && found[i + 1] == '\n') continue;
            if (!to_lf && found[i] == '\n' && (i == 0 || found[i - 1] != '\r')) converted += '\r';
            converted += found[i];
          }
          found = converted;
          break;
        }
        default:
          found.resize(position());
      }
    }
    // A quarter the other way round: any text may be the expected one.
    if (round % 4 == 3) std::swap(expected, found);
    const std::string oracle = WholeTextVerdict("t.inc", expected, found);
    ASSERT_EQ(Verdict("t.inc", expected, found, false), oracle) << round;
    ASSERT_EQ(Verdict("t.inc", expected, found, true), oracle) << round;
    same += oracle.empty() ? 1 : 0;
    line_ends += oracle.find("line ends") != std::string::npos ? 1 : 0;
  }
  // Each verdict is among them.
  EXPECT_GT(same, 10);
  EXPECT_GT(line_ends, 100);
}

}  // namespace
}  // namespace tunetab
