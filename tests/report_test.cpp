// SPDX-License-Identifier: MIT
// The frequency report against an exact rational oracle: random clocks and
// frequencies over the whole range of Real, ties at the last decimal, and
// the words one off the correctly rounded ones.
#include "report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "bounded_printing.h"
#include "failure.h"
#include "nearest.h"
#include "real_testing.h"
#include "report_oracle.h"
#include "sink_text.h"
#include "tuning.h"

namespace tunetab {
namespace {

using testing::MakeReal;
using testing::OracleReport;
using testing::OracleVsExact;
using testing::PowerOfTwo;
using testing::RealGenerator;

std::string FrequencyReport(Real clock, const std::vector<WordRecord>& words) {
  return TextOf([&](const Sink& sink) { WriteFrequencyReport(clock, words, sink); });
}

// The word the tables hold, or nothing where a run would have failed.
std::optional<TuningWord> WordFor(Real frequency, Real clock) {
  const WordResult result = ComputeTuningWord(frequency, clock);
  if (result.failure != 0 || result.word < 0) return std::nullopt;  // a negative word is fatal too
  return result.word;
}

std::vector<WordRecord> Records(Real clock, const std::vector<Real>& frequencies) {
  std::vector<WordRecord> records;
  for (const Real f : frequencies) {
    if (const auto word = WordFor(f, clock)) {
      records.push_back({records.empty() ? "iftable.inc" : "decades.inc", f, *word});
    }
  }
  return records;
}

TEST(FrequencyReport, ExampleClockAndIntermediateFrequency) {
  const Real clock = RealFromInteger(180'000'000);
  const Real f = RealFromInteger(8'998'500);
  const std::vector<WordRecord> records = {{"iftable.inc", f, 0x0CCC40FD}};
  EXPECT_EQ(FrequencyReport(clock, records),
            "# clock 180000000.000000 Hz; one word step is 0.041909516 Hz\n"
            "# file frequency_hz word output_hz error_hz vs_exact\n"
            "iftable.inc 8998500.000000 0CCC40FD 8998499.982990 -0.017010 0\n");
}

TEST(FrequencyReport, NoWordsGiveTheTwoCommentLines) {
  EXPECT_EQ(FrequencyReport(RealFromInteger(100'000'000), {}),
            OracleReport(RealFromInteger(100'000'000), {}));
}

// Words of the 6-byte arithmetic one off the correctly rounded word.
struct OneOff {
  std::int64_t clock;
  std::int64_t frequency;
  TuningWord word;
  const char* vs_exact;
};

TEST(FrequencyReport, WordsOneOffTheCorrectlyRoundedOnes) {
  const OneOff cases[] = {
      {180'000'000, 264'035, 0x006021D9, "+1"},    {180'000'000, 299'046, 0x006CE11C, "+1"},
      {100'000'000, 568'432, 0x01748711, "+1"},    {125'000'000, 178'495, 0x005D9532, "+1"},
      {100'000'000, 47'432'424, 0x796D503A, "-1"}, {180'000'000, 264'036, 0x006021F0, "0"},
  };
  for (const OneOff& c : cases) {
    SCOPED_TRACE(c.frequency);
    const Real clock = RealFromInteger(c.clock);
    const Real f = RealFromInteger(c.frequency);
    ASSERT_EQ(ComputeTuningWord(f, clock), (WordResult{c.word, 0}));
    EXPECT_EQ(OracleVsExact(f, clock, c.word), c.vs_exact);
    const std::vector<WordRecord> records = {{"decades.inc", f, c.word}};
    const std::string report(FrequencyReport(clock, records));
    EXPECT_EQ(report, OracleReport(clock, records));
    EXPECT_EQ(report.substr(report.rfind(' ') + 1), std::string(c.vs_exact) + "\n");
  }
}

// Every integer frequency in a stretch below half the clock (the largest
// words, where one-off words are most frequent) at three clocks: they are
// marked exactly where the oracle says.
TEST(FrequencyReport, IntegerFrequenciesAtTheUsualClocks) {
  int one_off = 0;
  for (const std::int32_t clock_hz : {100'000'000, 125'000'000, 180'000'000}) {
    const Real clock = RealFromInteger(clock_hz);
    const std::int32_t top = clock_hz / 2 - 1;
    for (std::int32_t first = top - 24 * 800; first < top; first += 24) {
      std::vector<Real> frequencies;
      for (std::int32_t f = first; f < first + 24; ++f) frequencies.push_back(RealFromInteger(f));
      const std::vector<WordRecord> records = Records(clock, frequencies);
      const std::string report(FrequencyReport(clock, records));
      ASSERT_EQ(report, OracleReport(clock, records)) << clock_hz << " Hz from " << first;
      for (const WordRecord& r : records)
        one_off += OracleVsExact(r.frequency, clock, r.word) != "0";
    }
  }
  EXPECT_GT(one_off, 10);
}

// Halves at the last decimal: 2^-7 = 0.0078125 and a word step of
// odd / 1024 Hz, both ties, rounded away from zero.
TEST(FrequencyReport, TiesAtTheLastDecimalRoundAwayFromZero) {
  const Real clock = MakeReal(std::uint64_t{43001} << 24, 166);  // 43001 * 2^22 Hz
  const Real tie = PowerOfTwo(-7);
  const std::vector<WordRecord> records = {
      {"iftable.inc", tie, 0}, {"decades.inc", Negate(tie), 0}, {"decades.inc", Real{}, 0}};
  const std::string report(FrequencyReport(clock, records));
  EXPECT_EQ(report, OracleReport(clock, records));
  EXPECT_NE(report.find("one word step is 41.993164063 Hz"), std::string::npos) << report;
  EXPECT_NE(report.find("iftable.inc 0.007813 00000000 0.000000 -0.007813 0\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("decades.inc -0.007813 00000000 0.000000 0.007813 0\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("decades.inc 0.000000 00000000 0.000000 0.000000 0\n"), std::string::npos)
      << report;
}

// Clocks and frequencies of any exponent and sign; frequencies a few
// binary orders below the clock, so that most words fit.
TEST(FrequencyReport, RandomRealsMatchTheExactOracle) {
  RealGenerator random(testing::OracleSeed("RandomRealsMatchTheExactOracle"));
  int rows = 0;
  for (int round = 0; round < 4000; ++round) {
    const Real clock = random.Any();
    std::vector<Real> frequencies;
    for (int i = 0; i < 24; ++i) {
      const int below = static_cast<int>(random.Uniform(1, random.Chance(10) ? 140 : 34));
      const int exponent = clock.exponent - below;
      if (exponent < 1) {
        frequencies.push_back(Real{});
        continue;
      }
      frequencies.push_back(MakeReal(random.Significand(), exponent, random.Chance(50)));
    }
    const std::vector<WordRecord> records = Records(clock, frequencies);
    rows += static_cast<int>(records.size());
    ASSERT_EQ(FrequencyReport(clock, records), OracleReport(clock, records)) << RealText(clock);
  }
  EXPECT_GT(rows, 4000 * 10);
}

// The extremes a run can reach: f * 65536 must stay below 2^127 and
// 65536 / c too, so the largest clock meets frequencies below 2^111 and
// clocks reach down to about 2^-110.
TEST(FrequencyReport, ExtremeValues) {
  const Real largest = MakeReal(testing::kTwo40 - 1, 255);
  const Real smallest = PowerOfTwo(-128);
  const std::vector<std::pair<Real, Real>> cases = {
      {largest, MakeReal(testing::kTwo40 - 1, 238)},
      {largest, smallest},
      {Negate(largest), Negate(MakeReal(testing::kTwo40 - 5, 238))},
      {PowerOfTwo(-100), smallest},
      {PowerOfTwo(-100), MakeReal(testing::kTwo40 - 1, 26)},
  };
  for (const auto& [clock, f] : cases) {
    const std::vector<WordRecord> records = Records(clock, {f});
    ASSERT_EQ(records.size(), 1u) << RealText(clock) << " " << RealText(f);
    EXPECT_EQ(FrequencyReport(clock, records), OracleReport(clock, records));
  }
}

// A full run's report at its longest: 24 words of the largest magnitudes
// that still give a word, each the correctly rounded one: the clock
// -(2^40 - 1) * 2^87 and frequencies just above half of it, both negative,
// so that the frequencies and outputs have a sign and 38 digits.
TEST(FrequencyReport, TheLongestReport) {
  const Real clock = Negate(MakeReal(testing::kTwo40 - 1, 255));
  std::vector<WordRecord> records;
  for (std::size_t i = 0; i < kMaxRunWords; ++i) {
    const Real f = Negate(MakeReal(testing::kTwo40 - 1 - 1024 * (i + 1), 254));
    const std::optional<std::int64_t> word = RoundedRatio(f, clock);
    ASSERT_TRUE(word && *word >= 0 && *word < std::int64_t{1} << 31) << i;
    records.push_back({i == 0 ? "iftable.inc" : "decades.inc", f, static_cast<TuningWord>(*word)});
  }
  const std::string report = FrequencyReport(clock, records);
  EXPECT_EQ(report, OracleReport(clock, records));
  std::size_t longest = 0;
  for (std::size_t start = 0; start < report.size();) {
    const std::size_t end = report.find('\n', start) + 1;
    longest = std::max(longest, end - start);
    start = end;
  }
  EXPECT_GT(longest, 11 + 2 * (1 + 1 + 38 + 7) + 9U);
}

}  // namespace
}  // namespace tunetab
