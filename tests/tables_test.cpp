// SPDX-License-Identifier: MIT
// The tables as text from the values of nums.txt: the example's bytes and
// words, and for a word that cannot be computed, its site, its sentence and
// the text before it, in both formats.
#include "tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_printing.h"
#include "c_header.h"
#include "check.h"
#include "expected_tables.h"
#include "fixed.h"
#include "nearest.h"
#include "sink_text.h"

namespace tunetab {
namespace {

Real Hz(std::int32_t n) { return RealFromInteger(n); }

// significand * 2^(exponent - 168), the significand of 40 bits.
constexpr std::uint64_t kTwo40 = std::uint64_t{1} << 40;
// The result is positive; Negate gives the other sign. The exponent is cut to 8 bits, so it must
// not exceed 255. For example, kTwo40 - 1 with 255 is (2^40 - 1) * 2^87, just below 2^127.
Real MakeReal(std::uint64_t significand, int exponent) {
  return Real{significand, static_cast<std::uint8_t>(exponent), false};
}

ListValues Example() {
  return {Hz(180'000'000),
          Hz(8'998'500),
          {Hz(10), Hz(100), Hz(1000), Hz(10'000), Hz(100'000), Hz(1'000'000), Hz(10'000'000)}};
}

TEST(BuildTable, TheExample) {
  const ListValues values = Example();
  const BuiltTable if_table = BuildTable(TableKind::kIf, values, {});
  const BuiltTable decades = BuildTable(TableKind::kDecades, values, {});
  EXPECT_FALSE(if_table.failure);
  EXPECT_FALSE(decades.failure);
  EXPECT_EQ(std::string_view(if_table.name), "iftable.inc");
  EXPECT_EQ(std::string_view(decades.name), "decades.inc");
  EXPECT_EQ(if_table.bytes, testing::kExampleIfTable);
  EXPECT_EQ(decades.bytes, testing::ExampleDecadesTable());
  ASSERT_EQ(if_table.words.size(), 1U);
  EXPECT_EQ(if_table.words[0].word, 0x0CCC'40FD);
  EXPECT_EQ(if_table.words[0].frequency, Hz(8'998'500));
  ASSERT_EQ(decades.words.size(), 6U);  // the first step gets no word
  EXPECT_EQ(decades.words[0].word, 0x952);
  EXPECT_EQ(decades.words[5].table, "decades.inc");
  EXPECT_EQ(
      std::string_view(BuildTable(TableKind::kDecades, values, {TableFormat::kC, false}).name),
      "decades.h");
}

struct WordFailureCase {
  const char* name;
  TableKind kind;
  TableFormat format;
  ListValues values;
  std::uint16_t code;
  RaiseSite site;
  std::string sentence;
  // Counts words, not steps: as the first step gets none, a failure at steps[2] leaves 1 word
  // before it.
  std::size_t words_before;
};

TEST(BuildTable, AWordThatFailsEndsTheTextBeforeIt) {
  const Real clock = Hz(180'000'000);
  const Real largest = MakeReal(kTwo40 - 1, 255);
  const StepList largest_steps = {Hz(1), largest};
  const StepList steps = {Hz(10), Hz(100), Hz(95'000'000), Hz(1000)};
  const WordFailureCase cases[] = {
      {"a step at half the clock",
       TableKind::kDecades,
       TableFormat::kPic,
       {clock, Hz(1), steps},
       kInvalidFloatingPointOperation,
       RaiseSite::kDecadesWordTooLarge,
       "decades.inc: the step 95000000 Hz (nums.txt line 5) is at or above half the clock "
       "(90000000 Hz)",
       1},
      {"the same in C",
       TableKind::kDecades,
       TableFormat::kC,
       {clock, Hz(1), steps},
       kInvalidFloatingPointOperation,
       RaiseSite::kDecadesWordTooLarge,
       "decades.h: the step 95000000 Hz (nums.txt line 5) is at or above half the clock "
       "(90000000 Hz)",
       1},
      {"a negative step",
       TableKind::kDecades,
       TableFormat::kPic,
       {clock, Hz(1), {Hz(1), Hz(-100)}},
       kRangeCheck,
       RaiseSite::kDecadesWordNegative,
       "decades.inc: the step -100 Hz (nums.txt line 4) is negative",
       0},
      {"the longest numbers: a step whose word overflows",
       TableKind::kDecades,
       TableFormat::kPic,
       {largest, Hz(1), largest_steps},
       kFloatingPointOverflow,
       RaiseSite::kDecadesWordOverflow,
       "decades.inc: the step 170141183460000000000000000000000000000 Hz (nums.txt line 4) is "
       "too large: its word overflows (clock 170141183460000000000000000000000000000 Hz)",
       0},
      {"the longest numbers: a negative clock",
       TableKind::kDecades,
       TableFormat::kPic,
       {Negate(largest), Hz(1), largest_steps},
       kFloatingPointOverflow,
       RaiseSite::kDecadesWordOverflow,
       "decades.inc: the clock -170141183460000000000000000000000000000 Hz is negative (nums.txt "
       "line 1)",
       0},
      {"a zero clock",
       TableKind::kIf,
       TableFormat::kPic,
       {Hz(0), Hz(1), {Hz(1)}},
       kDivisionByZero,
       RaiseSite::kIfWordClockZero,
       "the clock is 0 (nums.txt line 1)",
       0},
  };
  for (const WordFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BuiltTable table = BuildTable(c.kind, c.values, {c.format, false});
    ASSERT_TRUE(table.failure);
    EXPECT_EQ(table.failure->code, c.code);
    EXPECT_EQ(table.failure->site, c.site);
    EXPECT_EQ(SentenceOf(*table.failure), c.sentence);
    EXPECT_EQ(table.words.size(), c.words_before);
    // The text is the whole table's text up to the word that failed.
    ListValues before = c.values;
    if (c.kind == TableKind::kDecades) {
      before.steps.clear();
      for (std::size_t k = 0; k <= c.words_before; ++k) before.steps.push_back(c.values.steps[k]);
    }
    const BuiltTable whole = BuildTable(c.kind, before, {c.format, false});
    const std::string_view whole_bytes = whole.bytes;
    const std::string_view expected =
        c.kind == TableKind::kIf ? whole_bytes.substr(0, whole_bytes.find("            retlw"))
                                 : whole_bytes;
    if (c.format == TableFormat::kPic) {
      EXPECT_EQ(table.bytes, expected);
    } else {  // the start declares the length of the whole table
      std::string start(
          CHeaderStart(kDecadesHeader, c.values.clock, false, c.values.steps.size() - 1));
      for (const WordRecord& w : table.words)
        start += CHeaderWord(w.word, w.frequency, c.values.clock);
      EXPECT_EQ(table.bytes, start);
    }
  }
}

// The largest tables: a full list (24 steps, 23 words in decades) of the
// longest frequency texts that still get a word. The largest clock, negative
// so that the clock macro has a sign, meets frequencies just below 2^111,
// negative too (f * 65536 stays below 2^127): "-" and 34 digits.
ListValues LargestValues() {
  // The two minus signs cancel and the frequency is 2^-16 of the clock, so the word is about 2^32
  // * 2^-16 = 65536: positive, as a table needs.
  ListValues values{Negate(MakeReal(kTwo40 - 1, 255)), Negate(MakeReal(kTwo40 - 1, 239)), {}};
  for (std::uint64_t k = 0; k < kMaxSteps; ++k) {
    // Each step is a different Real, so words and frequencies can be told apart by row. At most 7
    // * 23 = 161 comes off the significand, which keeps its top bit set.
    values.steps.push_back(Negate(MakeReal(kTwo40 - 1 - 7 * k, 239)));
  }
  return values;
}

// The table as the pieces give it, put together in a std::string.
std::string PiecedTable(TableKind kind, const ListValues& values, const TableRules& rules) {
  std::vector<Real> frequencies;
  if (kind == TableKind::kIf) {
    frequencies.push_back(values.intermediate_frequency);
  } else {
    frequencies.assign(values.steps.begin() + 1, values.steps.end());
  }
  std::vector<TuningWord> words;
  for (const Real f : frequencies) {
    const WordResult word =
        rules.nearest ? NearestTuningWord(f, values.clock) : ComputeTuningWord(f, values.clock);
    EXPECT_EQ(word.failure, 0);
    EXPECT_GE(word.word, 0);
    words.push_back(word.word);
  }
  if (rules.format == TableFormat::kPic) {
    std::vector<std::string> hex;
    std::vector<std::string> hertz;
    for (std::size_t i = 0; i < words.size(); ++i) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(words[i]));
      hex.emplace_back(digits);
      hertz.emplace_back(FormatFixed(frequencies[i], 0, 6).View());
    }
    std::vector<testing::WordBlock> blocks;
    for (std::size_t i = 0; i < words.size(); ++i) blocks.push_back({hex[i], hertz[i]});
    return kind == TableKind::kIf ? testing::IfTable(blocks[0]) : testing::DecadesTable(blocks);
  }
  const CHeaderTable& header = kind == TableKind::kIf ? kIfHeader : kDecadesHeader;
  std::string text(CHeaderStart(header, values.clock, rules.nearest, words.size()));
  for (std::size_t i = 0; i < words.size(); ++i) {
    text += CHeaderWord(words[i], frequencies[i], values.clock);
  }
  return text + std::string(CHeaderEnd(header, words.size()));
}

// The largest tables, as their pieces give them; the largest two of a run
// fit the room the check reads them into.
TEST(BuildTable, TheLargestTablesAreTheirPiecesAndFitTheCheck) {
  const ListValues values = LargestValues();
  struct Case {
    TableKind kind;
    TableRules rules;
    std::size_t words;
  };
  const Case cases[] = {
      {TableKind::kDecades, {TableFormat::kPic, false}, kMaxTableWords},
      {TableKind::kDecades, {TableFormat::kPic, true}, kMaxTableWords},
      {TableKind::kDecades, {TableFormat::kC, false}, kMaxTableWords},
      {TableKind::kDecades, {TableFormat::kC, true}, kMaxTableWords},
      {TableKind::kIf, {TableFormat::kPic, false}, 1},
      {TableKind::kIf, {TableFormat::kC, false}, 1},
  };
  std::size_t largest_if = 0;
  std::size_t largest_decades = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(TableFileName(c.kind, c.rules.format));
    SCOPED_TRACE(c.rules.nearest ? "nearest" : "6-byte words");
    const BuiltTable table = BuildTable(c.kind, values, c.rules);
    ASSERT_FALSE(table.failure) << SentenceOf(*table.failure);
    EXPECT_EQ(table.words.size(), c.words);
    EXPECT_FALSE(table.words.truncated());
    EXPECT_EQ(table.bytes, PiecedTable(c.kind, values, c.rules));
    std::size_t& largest = c.kind == TableKind::kIf ? largest_if : largest_decades;
    largest = std::max(largest, table.bytes.size());
  }
  EXPECT_LE(largest_if + largest_decades, kLargestTablePair);
  // The longest frequency text a table shows has a sign and 34 digits.
  EXPECT_EQ(FormatFixed(values.steps[1], 0, 6).size(), 1 + 34 + 1 + 6U);
}

// The pieces of a C header at their longest: the longest clock and
// frequency texts (a sign and 39 digits) and the largest word.
// The clock for #if: an integer literal where it is an integer below 2^32,
// else the exact ratio in lowest terms (a power of two below), while both
// terms are below 2^63; "UL" on every literal that fits 32 bits, so that
// C90 and C++98 read it.
TEST(CHeader, GivesTheClockAsAnIntegerOrAnExactRatio) {
  struct Case {
    const char* name;
    Real clock;
    std::string macros;  // the lines after TUNETAB_CLOCK_HZ's, up to the blank line
  };
  // 179.9998743 MHz as nums.txt gives it.
  const Real calibrated = MakeReal(737279485133, 168 - 12);
  for (const Case& c : {
           Case{"integer", RealFromInteger(180'000'000),
                "/* The same, an integer, for #if. */\n#define TUNETAB_CLOCK_HZ_INT 180000000UL\n"},
           Case{"zero", Real{},
                "/* The same, an integer, for #if. */\n#define TUNETAB_CLOCK_HZ_INT 0UL\n"},
           Case{
               "2^32 - 1", MakeReal(kTwo40 - 256, 168 - 8),
               "/* The same, an integer, for #if. */\n#define TUNETAB_CLOCK_HZ_INT 4294967295UL\n"},
           Case{"2^32", MakeReal(kTwo40 / 2, 168 - 7),
                "/* The same, exactly NUM / DEN, for #if. */\n#define TUNETAB_CLOCK_HZ_NUM "
                "4294967296\n#define TUNETAB_CLOCK_HZ_DEN 1UL\n"},
           Case{"calibrated", calibrated,
                "/* The same, exactly NUM / DEN, for #if. */\n#define TUNETAB_CLOCK_HZ_NUM "
                "737279485133\n#define TUNETAB_CLOCK_HZ_DEN 4096UL\n"},
           Case{"largest integer", MakeReal(kTwo40 - 1, 168 + 23),
                "/* The same, exactly NUM / DEN, for #if. */\n#define TUNETAB_CLOCK_HZ_NUM "
                "9223372036846387200\n#define TUNETAB_CLOCK_HZ_DEN 1UL\n"},
           Case{"integer of 2^63 or more", MakeReal(kTwo40 - 1, 168 + 24), ""},
           Case{"smallest fraction", MakeReal(kTwo40 - 1, 168 - 62),
                "/* The same, exactly NUM / DEN, for #if. */\n#define TUNETAB_CLOCK_HZ_NUM "
                "1099511627775\n#define TUNETAB_CLOCK_HZ_DEN 4611686018427387904\n"},
           Case{"a denominator of 2^63", MakeReal(kTwo40 - 1, 168 - 63), ""},
           Case{"negative", Negate(RealFromInteger(180'000'000)), ""},
       }) {
    const std::string start(CHeaderStart(kIfHeader, c.clock, false, 1));
    const auto from = start.find('\n', start.find("#define TUNETAB_CLOCK_HZ ")) + 1;
    EXPECT_EQ(start.substr(from, start.find("\n\n", from - 1) + 1 - from), c.macros) << c.name;
  }
}

TEST(CHeader, ThePiecesAtTheirLongest) {
  const Real largest = Negate(MakeReal(kTwo40 - 1, 255));
  const auto start = CHeaderStart(kDecadesHeader, largest, false, kMaxTableWords);
  // (2^40 - 1) * 2^87, exactly.
  EXPECT_NE(
      start.find("#define TUNETAB_CLOCK_HZ -170141183460314489226776631181521715200.000000\n"),
      std::string_view::npos)
      << start;
  const auto word = CHeaderWord(0x7FFF'FFFF, largest, largest);
  EXPECT_EQ(word.size(), 35 + 8 + 47 + 46U) << word;
}

}  // namespace
}  // namespace tunetab
