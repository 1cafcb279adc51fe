// SPDX-License-Identifier: MIT
// Why a tuning word could not be computed: the failure of each outcome of
// the word's arithmetic at its table's site, its sentence for the values
// that really fail so, and the frequencies as the sentences show them.
#include "word_failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "bounded_printing.h"
#include "decimal.h"
#include "tuning.h"

namespace tunetab {
namespace {

Real Hz(std::string_view text) {
  const ParsedReal parsed = ParseReal(text);
  EXPECT_EQ(parsed.error_position, 0U) << text;
  return parsed.value;
}

constexpr WordSites kDecadesSites{RaiseSite::kDecadesWordClockZero, RaiseSite::kDecadesWordOverflow,
                                  RaiseSite::kDecadesWordTooLarge, RaiseSite::kDecadesWordNegative};
constexpr WordSubject kStep{"decades.inc", "the step", 5};

// Each case is a frequency and a clock whose word really fails (or not),
// computed here as the tables compute it.
TEST(WordFailure, EachOutcomeAtItsSiteWithItsSentence) {
  const struct {
    const char* name;
    const char* frequency;
    const char* clock;
    std::uint16_t code;  // 0: a word, no failure
    RaiseSite site;
    std::string_view sentence;
  } cases[] = {
      {"a word", "8998500", "180000000", 0, {}, ""},
      {"the word 0", "0", "180000000", 0, {}, ""},
      {"the largest word", "89999999", "180000000", 0, {}, ""},
      {"a zero clock", "10", "0", kDivisionByZero, RaiseSite::kDecadesWordClockZero,
       "the clock is 0 (nums.txt line 1)"},
      {"half the clock", "90000000", "180000000", kInvalidFloatingPointOperation,
       RaiseSite::kDecadesWordTooLarge,
       "decades.inc: the step 90000000 Hz (nums.txt line 5) is at or above half the clock "
       "(90000000 Hz)"},
      {"a negative step", "-10.5", "180000000", kRangeCheck, RaiseSite::kDecadesWordNegative,
       "decades.inc: the step -10.5 Hz (nums.txt line 5) is negative"},
      {"a negative clock", "10", "-180000000", kRangeCheck, RaiseSite::kDecadesWordNegative,
       "decades.inc: the clock -180000000 Hz is negative (nums.txt line 1)"},
      {"both negative, above half", "-95000000", "-180000000", kInvalidFloatingPointOperation,
       RaiseSite::kDecadesWordTooLarge,
       "decades.inc: the step -95000000 Hz (nums.txt line 5) is at or above half the clock "
       "(-90000000 Hz)"},
      {"an overflowing word", "1E37", "180000000", kFloatingPointOverflow,
       RaiseSite::kDecadesWordOverflow,
       "decades.inc: the step 10000000000000000000000000000000000000 Hz (nums.txt line 5) is "
       "too large: its word overflows (clock 180000000 Hz)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Real frequency = Hz(c.frequency);
    const Real clock = Hz(c.clock);
    const WordResult result = ComputeTuningWord(frequency, clock);
    const std::optional<Failure> failure =
        WordFailure(result, kDecadesSites, kStep, frequency, clock);
    if (c.code == 0) {
      EXPECT_FALSE(failure.has_value()) << SentenceOf(*failure);
      continue;
    }
    ASSERT_TRUE(failure.has_value()) << result.word;
    EXPECT_EQ(failure->code, c.code);
    EXPECT_EQ(failure->site, c.site);
    EXPECT_FALSE(SentenceOf(*failure).truncated());
    EXPECT_EQ(SentenceOf(*failure).View(), c.sentence);
  }
}

// At most 6 decimals, trailing zeros and a trailing point left out; the
// largest Real whole, with its sign, in the fixed-point text of the tables
// (the digits of the 6-byte arithmetic, not the exact value).
TEST(HertzText, ShowsTheFrequencyWithoutTrailingZeros) {
  const struct {
    const char* value;
    std::string_view text;
  } cases[] = {
      {"0", "0 Hz"},         {"8998500", "8998500 Hz"},   {"10.5", "10.5 Hz"},
      {"-10.5", "-10.5 Hz"}, {"0.000001", "0.000001 Hz"}, {"0.0000004", "0 Hz"},
      {"1.25", "1.25 Hz"},
  };
  for (const auto& c : cases) EXPECT_EQ(HertzText(Hz(c.value)).View(), c.text) << c.value;
  const Real largest{(std::uint64_t{1} << 40) - 1, 255, 1};
  const HertzField text = HertzText(largest);
  EXPECT_FALSE(text.truncated());
  EXPECT_EQ(text.View(), "-170141183460000000000000000000000000000 Hz");
}

}  // namespace
}  // namespace tunetab
