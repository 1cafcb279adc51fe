// SPDX-License-Identifier: MIT
// The tables as text from the values of nums.txt: the example's bytes and
// words, and for a word that cannot be computed, its site, its sentence and
// the text before it, in both formats.
#include "tables.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bounded_printing.h"
#include "c_header.h"
#include "expected_tables.h"

namespace tunetab {
namespace {

Real Hz(std::int32_t n) { return RealFromInteger(n); }

ListValues Example() {
  return {Hz(180'000'000),
          Hz(8'998'500),
          {Hz(10), Hz(100), Hz(1000), Hz(10'000), Hz(100'000), Hz(1'000'000), Hz(10'000'000)}};
}

TEST(BuildTable, TheExample) {
  const ListValues values = Example();
  const Table if_table = BuildTable(TableKind::kIf, values, {});
  const Table decades = BuildTable(TableKind::kDecades, values, {});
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
  std::size_t words_before;
};

TEST(BuildTable, AWordThatFailsEndsTheTextBeforeIt) {
  const Real clock = Hz(180'000'000);
  const std::vector<Real> steps = {Hz(10), Hz(100), Hz(95'000'000), Hz(1000)};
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
    const Table table = BuildTable(c.kind, c.values, {c.format, false});
    ASSERT_TRUE(table.failure);
    EXPECT_EQ(table.failure->code, c.code);
    EXPECT_EQ(table.failure->site, c.site);
    EXPECT_EQ(table.failure->sentence, c.sentence);
    EXPECT_EQ(table.words.size(), c.words_before);
    // The text is the whole table's text up to the word that failed.
    ListValues before = c.values;
    if (c.kind == TableKind::kDecades) before.steps.resize(c.words_before + 1);
    const Table whole = BuildTable(c.kind, before, {c.format, false});
    const std::string_view whole_bytes = whole.bytes;
    const std::string_view expected =
        c.kind == TableKind::kIf ? whole_bytes.substr(0, whole_bytes.find("            retlw"))
                                 : whole_bytes;
    if (c.format == TableFormat::kPic) {
      EXPECT_EQ(table.bytes, expected);
    } else {  // the start declares the length of the whole table
      std::string start(
          CHeaderStart(kDecadesHeader, c.values.clock, false, c.values.steps.size() - 1).View());
      for (const WordRecord& w : table.words)
        start += CHeaderWord(w.word, w.frequency, c.values.clock).View();
      EXPECT_EQ(table.bytes, start);
    }
  }
}

}  // namespace
}  // namespace tunetab
