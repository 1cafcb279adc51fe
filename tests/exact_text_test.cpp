// SPDX-License-Identifier: MIT
// The exact hertz texts against GMP: the value of a Real, the output of a
// word (word * clock / 2^32), one word step and a word's error, each
// rounded half away from zero as the oracle rounds an exact rational.
#include "exact_text.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bounded_printing.h"
#include "exact_real.h"
#include "real_testing.h"
#include "report_oracle.h"

namespace tunetab {
namespace {

using testing::ExactValue;
using testing::kTwo39;
using testing::kTwo40;
using testing::MakeReal;
using testing::OracleFixed;
using testing::RealGenerator;
using testing::TwoTo;

// All four texts of one frequency, word and clock against the oracle;
// false on the first difference.
bool ExpectTextsOfOracle(Real frequency, std::int32_t word, Real clock) {
  const mpq_class f = ExactValue(frequency);
  const mpq_class c = ExactValue(clock);
  const mpq_class output = mpq_class(word) * c / TwoTo(32);
  const struct {
    const char* what;
    ExactText got;
    std::string expected;
  } texts[] = {
      {"frequency", ExactHertzText(frequency), OracleFixed(f, 6)},
      {"output", OutputHertzText(word, clock), OracleFixed(output, 6)},
      {"word step", WordStepHertzText(clock), OracleFixed(c / TwoTo(32), 9)},
      {"error", OutputErrorHertzText(word, clock, frequency), OracleFixed(output - f, 6)},
  };
  for (const auto& text : texts) {
    if (text.got.truncated() || text.got.View() != text.expected) {
      ADD_FAILURE() << text.what << " of f = " << f.get_str() << ", word " << word
                    << ", clock = " << c.get_str() << ": " << text.got << ", expected "
                    << text.expected;
      return false;
    }
  }
  return true;
}

TEST(ExactText, EdgesAreTheOraclesToTheLastDigit) {
  const Real largest = MakeReal(kTwo40 - 1, 255);
  const Real smallest = MakeReal(kTwo39, 1);
  // Exact ties: 2^-7 Hz is 0.0078125 Hz, and the step of a 2^22 Hz clock
  // is 2^-10 Hz, 0.0009765625 Hz.
  const Real tie = testing::PowerOfTwo(-7);
  const Real tie_clock = testing::PowerOfTwo(22);
  const struct {
    Real frequency;
    std::int32_t word;
    Real clock;
  } cases[] = {
      {Real{}, 0, Real{}},
      {RealFromInteger(8'998'500), 214'748'365, RealFromInteger(180'000'000)},
      {largest, 0x7FFF'FFFF, largest},
      {Negate(largest), 0x7FFF'FFFF, Negate(largest)},
      {smallest, 1, smallest},
      {Negate(smallest), 1, largest},
      {tie, 1, tie_clock},
      {Negate(tie), 3, Negate(tie_clock)},
      {tie, 0x7FFF'FFFF, tie},
  };
  for (const auto& c : cases) {
    if (!ExpectTextsOfOracle(c.frequency, c.word, c.clock)) return;
  }
  // The longest text: a sign, 39 digits, the point and 6 decimals.
  EXPECT_EQ(ExactHertzText(Negate(largest)).View(),
            "-170141183460314489226776631181521715200.000000");
  EXPECT_EQ(ExactHertzText(smallest).View(), "0.000000");
  EXPECT_EQ(ExactHertzText(tie).View(), "0.007813");
  EXPECT_EQ(ExactHertzText(Negate(tie)).View(), "-0.007813");
  EXPECT_EQ(WordStepHertzText(tie_clock).View(), "0.000976563");
  EXPECT_EQ(ExactHertzText(Negate(smallest)).View(), "0.000000");  // no "-" on all zeros
}

TEST(ExactText, RandomValuesAreTheOracles) {
  RealGenerator random(testing::OracleSeed("ExactText.RandomValuesAreTheOracles"));
  for (int i = 0; i < 20'000; ++i) {
    const Real frequency = random.Any();
    const Real clock = random.Any();
    const auto word = static_cast<std::int32_t>(random.Uniform(0, 0x7FFF'FFFF));
    if (!ExpectTextsOfOracle(frequency, word, clock)) return;
  }
}

}  // namespace
}  // namespace tunetab
