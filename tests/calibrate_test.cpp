// SPDX-License-Identifier: MIT
// Calibration against GMP rationals: random clocks, offsets up to
// +-1000 ppm, counter readings of random words. The printed clock, offset
// and ppm are the exact values rounded; the printed clock gives back the
// measured frequency within one word step; the suggested nums.txt line,
// read as the tool reads it, gives the words that the exact measured clock
// gives (the clock held as the nearest Real), and the clock rounded to one
// decimal fewer does not.
#include "calibrate.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bounded_printing.h"
#include "decimal.h"
#include "failure.h"
#include "nearest.h"
#include "real_testing.h"
#include "report_oracle.h"
#include "tuning.h"

namespace tunetab::testing {
namespace {

// The usage error of a calibration, "" for none.
std::string ErrorOf(const Calibration& calibration) {
  return calibration.error ? std::string(calibration.error->View()) : std::string();
}

const Real kMillion = RealFromInteger(1'000'000);

Real MegahertzText(const std::string& text) {
  const RealResult hertz = RealMultiply(kMillion, ParseReal(text).value);
  EXPECT_TRUE(hertz) << text;
  return hertz.value_or(Real{});
}

// A word, or the code of the fatal error that computing it raised.
struct Outcome {
  std::int64_t word = 0;
  std::uint16_t code = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::vector<Real> TableFrequencies(const ListValues& values) {
  std::vector<Real> frequencies{values.intermediate_frequency};
  frequencies.insert(frequencies.end(), values.steps.begin() + 1, values.steps.end());
  return frequencies;
}

Outcome Word(Real f, Real clock, bool nearest) {
  const WordResult result = nearest ? NearestTuningWord(f, clock) : ComputeTuningWord(f, clock);
  return {result.failure == 0 ? result.word : 0, result.failure};
}

std::vector<Outcome> ToolWords(const ListValues& values, Real clock, bool nearest) {
  std::vector<Outcome> words;
  for (const Real f : TableFrequencies(values)) words.push_back(Word(f, clock, nearest));
  return words;
}

std::string SignedFixed(const mpq_class& value, int decimals) {
  const std::string text = OracleFixed(value, decimals);
  return text[0] == '-' ? text : "+" + text;
}

// The text of value rounded half up to `decimals` decimals, as a decimal
// number in MHz for the clock line.
std::string MegahertzDigits(const mpq_class& hertz, int decimals) {
  return OracleFixed(hertz / 1'000'000, decimals);
}

// A decimal text as an exact rational.
mpq_class DecimalValue(const std::string& text) {
  const auto point = text.find('.');
  if (point == std::string::npos) return mpq_class(mpz_class(text));
  const std::string digits = text.substr(0, point) + text.substr(point + 1);
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, text.size() - point - 1);
  mpq_class value(mpz_class(digits), ten_power);
  value.canonicalize();
  return value;
}

struct Printed {
  std::string word, clock, offset_hz, offset_ppm, line;
};

Printed Parse(std::string_view text) {
  std::istringstream in{std::string(text)};
  Printed p;
  std::string skip;
  in >> skip >> p.word;
  std::getline(in, skip);
  in >> skip >> p.clock >> skip >> skip >> p.offset_hz >> skip >> p.offset_ppm >> skip >> skip >>
      p.line;
  return p;
}

TEST(Calibrate, AgreesWithExactArithmeticOnRandomClocksAndOffsets) {
  RealGenerator random(OracleSeed("Calibrate"));
  int longer_lines = 0;
  for (int i = 0; i < 3000; ++i) {
    const bool nearest = random.Chance(50);
    ListValues state;
    const std::string clock_text =
        std::to_string(random.Uniform(1, 400)) + "." + std::to_string(random.Uniform(0, 999'999));
    state.clock = MegahertzText(clock_text);
    const std::int64_t half = static_cast<std::int64_t>(ExactValue(state.clock).get_d() / 2);
    state.intermediate_frequency = RealFromInteger(
        static_cast<std::int32_t>(random.Uniform(1, std::min<std::int64_t>(half - 1, INT32_MAX))));
    const auto count = static_cast<std::size_t>(random.Uniform(1, 12));
    std::vector<std::string> texts(count);
    for (std::size_t k = 0; k < count; ++k) {
      texts[k] = std::to_string(random.Uniform(0, half - 1)) + "." +
                 std::to_string(random.Uniform(0, 999));
      state.steps.push_back(ParseReal(texts[k]).value);
    }
    // The chip on the word of one of them (the first step has none: the
    // intermediate frequency instead); the counter shows the output of the
    // true clock, to a few decimals.
    const auto pick =
        static_cast<std::size_t>(random.Uniform(0, static_cast<std::int64_t>(count) - 1));
    const bool use_if = pick == 0;
    const Real f = use_if ? state.intermediate_frequency : state.steps[pick];
    const Outcome outcome = Word(f, state.clock, nearest);
    ASSERT_EQ(outcome.code, 0);
    const TuningWord word = static_cast<TuningWord>(outcome.word);
    if (word == 0) continue;
    const mpq_class ppm(random.Uniform(-1'000'000'000, 1'000'000'000), 1'000'000);
    const mpq_class true_clock = ExactValue(state.clock) * (1 + ppm / 1'000'000);
    const std::string counter =
        OracleFixed(true_clock * word / TwoTo(32), static_cast<int>(random.Uniform(0, 3)));
    // FREQUENCY as nums.txt has it, or as the tables show it.
    const std::string named = random.Chance(50) ? texts[pick] : OracleFixed(ExactValue(f), 6);
    const std::string argument = (use_if ? "" : named + "=") + counter;
    const auto parsed = ParseMeasurement(argument);
    const Sentence& error = parsed.error;
    const std::optional<Measurement> measurement = parsed.value;
    ASSERT_TRUE(measurement) << argument << ": " << error;

    const Calibration calibration = Calibrate(state, *measurement, nearest);
    ASSERT_EQ(ErrorOf(calibration), "") << counter;
    const Printed printed = Parse(calibration.text);
    const mpq_class hz = ExactValue(measurement->hertz);
    const mpq_class clock = hz * TwoTo(32) / word;
    const mpq_class nums_clock = ExactValue(state.clock);
    SCOPED_TRACE(calibration.text);
    EXPECT_EQ(printed.word, FormatHex8(word));
    EXPECT_EQ(printed.clock, OracleFixed(clock, 6));
    EXPECT_EQ(printed.offset_hz, SignedFixed(clock - nums_clock, 6));
    EXPECT_EQ(printed.offset_ppm, SignedFixed((clock - nums_clock) / nums_clock * 1'000'000, 6));
    // The printed clock gives the measured frequency within one word step.
    const mpq_class printed_clock = DecimalValue(printed.clock);
    EXPECT_LE(abs(printed_clock * word / TwoTo(32) - hz), printed_clock / TwoTo(32));
    // The suggested line gives the words of the measured clock, held as the
    // nearest Real; it is the clock to within two units of its last decimal,
    // and the clock rounded to one decimal fewer gives other words, unless
    // the line has the fewest (6).
    EXPECT_EQ(calibration.warning, "");
    const std::vector<Outcome> wanted = ToolWords(state, *RoundExact(clock), nearest);
    const auto point = printed.line.find('.');
    ASSERT_NE(point, std::string::npos);
    const int decimals = static_cast<int>(printed.line.size() - point - 1);
    ASSERT_GE(decimals, 6);
    mpz_class unit;
    mpz_ui_pow_ui(unit.get_mpz_t(), 10, static_cast<unsigned long>(decimals));
    EXPECT_LE(abs(DecimalValue(printed.line) - clock / 1'000'000) * unit, mpq_class(5, 2));
    EXPECT_EQ(ToolWords(state, MegahertzText(printed.line), nearest), wanted);
    if (decimals > 6) {
      ++longer_lines;
      EXPECT_NE(ToolWords(state, MegahertzText(MegahertzDigits(clock, decimals - 1)), nearest),
                wanted);
    }
  }
  EXPECT_GT(longer_lines, 100) << "no case needed more than the fewest decimals";
}

// Clocks and counter readings at the ends of the range of the numbers: the
// lines are the exact values rounded, the text is whole, and a clock that
// no Real holds is refused.
TEST(Calibrate, ExtremeClocksAndReadings) {
  const Real largest = MakeReal(kTwo40 - 1, 255, false);
  const Real smallest = MakeReal(kTwo39, 1, false);
  struct Case {
    Real clock;
    Real frequency;  // the intermediate frequency, on whose word the chip ran
    Real hertz;
  };
  const Real tiny_clock = PowerOfTwo(-90);
  const Real tiny_if = PowerOfTwo(-121);  // word 2
  const Real huge_clock = MakeReal(kTwo40 - 1, 255 - 17, false);
  const Real huge_if = MakeReal(kTwo40 - 1, 255 - 19, false);  // word 2^30
  const Real big_if =
      *RoundExact(ExactValue(huge_clock) * (TwoTo(31) - 1) / TwoTo(32));  // 2^31 - 1
  int refused = 0;
  for (const Case& c : {
           Case{tiny_clock, tiny_if, largest},
           Case{tiny_clock, tiny_if, smallest},
           Case{tiny_clock, tiny_if, RealFromInteger(1)},
           Case{tiny_clock, tiny_if, MakeReal(kTwo40 - 1, 255 - 33, false)},
           Case{huge_clock, huge_if, largest},
           Case{huge_clock, huge_if, MakeReal(kTwo40 - 1, 255 - 2, false)},
           Case{huge_clock, huge_if, smallest},
           Case{huge_clock, big_if, largest},
           Case{huge_clock, big_if, MakeReal(kTwo40 - 1, 255 - 1, false)},
           Case{huge_clock, big_if, smallest},
           Case{RealFromInteger(180'000'000), RealFromInteger(8'998'500), largest},
           Case{RealFromInteger(180'000'000), RealFromInteger(8'998'500), smallest},
       }) {
    const ListValues state{c.clock, c.frequency, {RealFromInteger(10)}};
    const Outcome outcome = Word(c.frequency, c.clock, false);
    ASSERT_EQ(outcome.code, 0);
    ASSERT_GT(outcome.word, 0);
    const mpq_class clock = ExactValue(c.hertz) * TwoTo(32) / outcome.word;
    const mpq_class nums_clock = ExactValue(c.clock);
    SCOPED_TRACE(clock.get_str());
    const Calibration calibration = Calibrate(state, {std::nullopt, c.hertz, "HZ"}, false);
    ASSERT_FALSE(calibration.failure);
    if (!RoundExact(clock)) {
      ++refused;
      EXPECT_EQ(ErrorOf(calibration),
                "invalid argument 'HZ' for '--measured': the clock it gives is beyond the range "
                "of the numbers");
      continue;
    }
    ASSERT_EQ(ErrorOf(calibration), "");
    EXPECT_FALSE(calibration.text.truncated());
    const Printed printed = Parse(calibration.text);
    EXPECT_EQ(printed.word, FormatHex8(static_cast<TuningWord>(outcome.word)));
    EXPECT_EQ(printed.clock, OracleFixed(clock, 6));
    EXPECT_EQ(printed.offset_hz, SignedFixed(clock - nums_clock, 6));
    EXPECT_EQ(printed.offset_ppm, SignedFixed((clock - nums_clock) / nums_clock * 1'000'000, 6));
    if (calibration.warning.empty()) {
      EXPECT_EQ(ToolWords(state, MegahertzText(printed.line), false),
                ToolWords(state, *RoundExact(clock), false));
    } else {
      EXPECT_EQ(printed.line, MegahertzDigits(clock, 15));
    }
  }
  EXPECT_EQ(refused, 5);  // the largest reading on any word, and 2^126 Hz on 2^31 - 1
}

TEST(Calibrate, WorkedExample) {
  const ListValues state{RealFromInteger(180'000'000),
                         RealFromInteger(8'998'500),
                         {RealFromInteger(10), RealFromInteger(0)}};
  const Calibration calibration =
      Calibrate(state, {std::nullopt, RealFromInteger(8'998'512), "8998512"}, false);
  EXPECT_EQ(ErrorOf(calibration), "");
  EXPECT_EQ(calibration.text,
            "word: 0CCC40FD of 8998500.000000 Hz, measured 8998512.000000 Hz\n"
            "clock: 180000240.380257 Hz\n"
            "offset: +240.380257 Hz, +1.335446 ppm\n"
            "nums.txt: 180.000240 MHz CLOCK\n"
            "Next: replace line 1 of nums.txt with the line above and run tunetab again.\n");
}

// A clock for which no line of up to 15 decimals, read back, gives all the
// words of the clock itself: the line nearest to it, with a warning.
TEST(Calibrate, WarnsWhenNoClockLineGivesEveryWord) {
  ListValues state;
  state.clock = MakeReal(0x88E367B6D8, 157);
  state.intermediate_frequency = RealFromInteger(44'083'711);
  // Step 2 has the word 2^24: measured on it, the clock comes out as
  // exactly the clock of nums.txt.
  Real f = state.clock;
  f.exponent = f.exponent - 8;
  state.steps.push_back(RealFromInteger(10));
  state.steps.push_back(f);
  for (const std::int32_t hz :
       {46'634'106, 58'020'833, 17'562'154, 43'344'405, 14'356'732, 48'967'564, 43'820'824}) {
    state.steps.push_back(RealFromInteger(hz));
  }
  const Calibration calibration = Calibrate(state, {f, f, "f=f"}, false);
  ASSERT_EQ(ErrorOf(calibration), "");
  const Printed printed = Parse(calibration.text);
  EXPECT_EQ(printed.word, "01000000");
  EXPECT_EQ(printed.offset_hz, "+0.000000");
  EXPECT_NE(calibration.warning, "");
  const mpq_class clock = ExactValue(state.clock);
  EXPECT_EQ(printed.line, MegahertzDigits(clock, 15));
  const std::vector<Outcome> wanted = ToolWords(state, state.clock, false);
  for (int decimals = 6; decimals <= 15; ++decimals) {
    EXPECT_NE(ToolWords(state, MegahertzText(MegahertzDigits(clock, decimals)), false), wanted)
        << decimals;
  }
}

TEST(Calibrate, RefusesWhatGivesNoClock) {
  const ListValues state{RealFromInteger(180'000'000),
                         RealFromInteger(8'998'500),
                         {RealFromInteger(10), RealFromInteger(0), ParseReal("0.01").value}};
  struct Case {
    const char* argument;
    const char* error;  // empty: accepted
  };
  for (const Case& c : {
           // Step 1 has no word in the tables, also within the reading's error.
           Case{"10=1",
                "invalid argument '10=1' for '--measured': FREQUENCY is the first step "
                "(nums.txt line 3), which has no word in the tables"},
           Case{"10.000000000001=1",
                "invalid argument '10.000000000001=1' for '--measured': FREQUENCY is the first "
                "step (nums.txt line 3), which has no word in the tables"},
           Case{"8998500=1", ""},
           Case{"8998500.0000001=1", ""},  // the same to the micro-hertz
           Case{"11=1",
                "invalid argument '11=1' for '--measured': FREQUENCY is not a frequency of "
                "the tables (in Hz)"},
           Case{"10.00001=1",
                "invalid argument '10.00001=1' for '--measured': FREQUENCY is not a frequency of "
                "the tables (in Hz)"},
           Case{"-10=1",
                "invalid argument '-10=1' for '--measured': FREQUENCY is not a frequency of "
                "the tables (in Hz)"},
           Case{"0=1",
                "invalid argument '0=1' for '--measured': the word of 0.000000 Hz "
                "is 0, which gives 0 Hz at any clock"},
           Case{"0.01=1",
                "invalid argument '0.01=1' for '--measured': the word of "
                "0.010000 Hz is 0, which gives 0 Hz at any clock"},
       }) {
    const auto parsed = ParseMeasurement(c.argument);
    const Sentence& error = parsed.error;
    const std::optional<Measurement> measurement = parsed.value;
    ASSERT_TRUE(measurement) << c.argument << ": " << error;
    EXPECT_EQ(ErrorOf(Calibrate(state, *measurement, false)), c.error) << c.argument;
  }
}

// FREQUENCY names the frequency of nums.txt nearest to it, the first of
// two as near, when it lies less than 2^-36 of that frequency away. With a
// significand of 9 2^36 that is 9 units of the last place; a little more
// than 9 with a larger one.
TEST(Calibrate, NamesTheNearestFrequencyWithin2ToTheMinus36) {
  constexpr std::uint64_t kM = 9 * (std::uint64_t{1} << 36);
  const auto near = [](int units) { return MakeReal(kM + units, 152, false); };
  const ListValues state{
      RealFromInteger(180'000'000),
      RealFromInteger(8'998'500),
      {RealFromInteger(10), near(0), near(4), near(40)}};  // step 1 has no word
  struct Case {
    int typed;   // units of the last place from near(0)
    int chosen;  // the frequency named, or -1: none
  };
  for (const Case& c : {
           Case{0, 0},
           Case{1, 0},
           Case{2, 0},
           Case{3, 4},
           Case{4, 4},
           Case{13, 4},
           Case{14, -1},
           Case{-8, 0},
           Case{-9, -1},
           Case{22, -1},
           Case{31, 40},
           Case{30, -1},
           Case{49, 40},
           Case{50, -1},
       }) {
    const Calibration calibration =
        Calibrate(state, {near(c.typed), RealFromInteger(1'000'000), "F=1000000"}, false);
    if (c.chosen < 0) {
      EXPECT_EQ(ErrorOf(calibration),
                "invalid argument 'F=1000000' for '--measured': FREQUENCY is not a frequency of "
                "the tables (in Hz)")
          << c.typed;
      continue;
    }
    EXPECT_EQ(ErrorOf(calibration), "") << c.typed;
    const std::string of = " of " + OracleFixed(ExactValue(near(c.chosen)), 6) + " Hz,";
    EXPECT_NE(calibration.text.View().find(of), std::string_view::npos)
        << c.typed << ": " << calibration.text;
  }
}

// The bound on the reading, against GMP: a reading is refused exactly when
// the clock it gives lies more than the bound from the clock of nums.txt,
// rounded to whole ppm as the refusal says (which is how far the reading
// lies from the word's output at that clock); a refused reading that is
// the output in kHz, MHz or GHz says so. An accepted reading shows the
// text typed beside the value held.
TEST(Calibrate, RefusesAReadingBeyondTheBoundAndNamesTheUnitItWasIn) {
  RealGenerator random(OracleSeed("CalibrateBound"));
  int refused = 0;
  int in_other_units = 0;
  for (int i = 0; i < 2000; ++i) {
    ListValues state;
    state.clock = RealFromInteger(static_cast<std::int32_t>(random.Uniform(1'000'000, 400'000'000)));
    const std::int64_t half = static_cast<std::int64_t>(ExactValue(state.clock).get_d() / 2);
    state.intermediate_frequency =
        RealFromInteger(static_cast<std::int32_t>(random.Uniform(1000, half - 1)));
    state.steps.push_back(RealFromInteger(10));
    const Outcome outcome = Word(state.intermediate_frequency, state.clock, false);
    ASSERT_EQ(outcome.code, 0);
    const mpq_class nominal = ExactValue(state.clock) * outcome.word / TwoTo(32);
    const std::uint64_t bound = static_cast<std::uint64_t>(random.Uniform(1, 50'000));
    // Near the bound, on either side, or in another unit.
    const mpq_class relative(random.Uniform(-2 * static_cast<std::int64_t>(bound),
                                            2 * static_cast<std::int64_t>(bound)),
                             1'000'000);
    static const std::int64_t kUnits[] = {1, 1'000, 1'000'000, 1'000'000'000};
    const std::int64_t unit = kUnits[random.Uniform(0, 3)];
    const std::string typed = OracleFixed(nominal * (1 + relative) / unit, 9);
    const auto parsed = ParseMeasurement(typed);
    std::optional<Measurement> measurement = parsed.value;
    ASSERT_TRUE(measurement) << typed;
    measurement->bound_ppm = bound;
    const Calibration calibration = Calibrate(state, *measurement, false);
    const mpq_class clock = ExactValue(measurement->hertz) * TwoTo(32) / outcome.word;
    const mpq_class offset_ppm =
        abs(clock - ExactValue(state.clock)) / ExactValue(state.clock) * 1'000'000;
    SCOPED_TRACE(typed + " bound " + std::to_string(bound) + " ppm");
    // floor(offset + 1/2) > bound
    if (offset_ppm + mpq_class(1, 2) >= bound + 1) {
      ++refused;
      std::string bound_text = OracleFixed(mpq_class(bound, 10'000), 4);
      while (bound_text.back() == '0') bound_text.pop_back();
      if (bound_text.back() == '.') bound_text.pop_back();
      const std::string expected_start =
          "invalid argument '" + typed + "' for '--measured': the reading is more than " +
          bound_text + " % (--tolerance) from " + OracleFixed(nominal, 6) +
          " Hz, the output of the word " +
          std::string(FormatHex8(static_cast<TuningWord>(outcome.word)).View()) +
          " at the clock of nums.txt";
      const std::string said(ErrorOf(calibration));
      EXPECT_EQ(said.substr(0, expected_start.size()), expected_start);
      std::string unit_named;
      for (const auto& [name, factor] : {std::pair<std::string, std::int64_t>{"kHz", 1'000},
                                         {"MHz", 1'000'000},
                                         {"GHz", 1'000'000'000}}) {
        const mpq_class scaled = abs(clock * factor - ExactValue(state.clock)) /
                                 ExactValue(state.clock) * 1'000'000;
        if (scaled + mpq_class(1, 2) < bound + 1) {
          unit_named = name;
          break;
        }
      }
      if (unit_named.empty()) {
        EXPECT_EQ(said, expected_start);
      } else {
        ++in_other_units;
        EXPECT_NE(said.find("; read as " + unit_named + " it is "), std::string::npos) << said;
        EXPECT_TRUE(said.ends_with(" Hz: give HZ in Hz")) << said;
      }
      continue;
    }
    ASSERT_EQ(ErrorOf(calibration), "");
    EXPECT_NE(calibration.text.View().find(", measured " + typed + " Hz (held as " +
                                           OracleFixed(ExactValue(measurement->hertz), 6) +
                                           " Hz)\n"),
              std::string_view::npos)
        << calibration.text;
  }
  EXPECT_GT(refused, 500);
  EXPECT_GT(in_other_units, 200);
}

TEST(ParseTolerance, TakesAPercentageAsWholePpm) {
  struct Case {
    const char* argument;
    std::optional<std::uint64_t> ppm;
  };
  for (const Case& c : {Case{"1", 10'000}, Case{"0.5", 5'000}, Case{"0.0001", 1},
                        Case{"100000", 1'000'000'000}, Case{"2.00004", 20'000}, Case{"0", {}},
                        Case{"0.00004", {}}, Case{"-1", {}}, Case{"100000.1", {}}, Case{"x", {}},
                        Case{"", {}}, Case{"1 %", {}}}) {
    const auto parsed = ParseTolerance(c.argument);
    const Sentence& error = parsed.error;
    EXPECT_EQ(parsed.value, c.ppm) << c.argument;
    EXPECT_EQ(error, c.ppm ? ""
                           : "invalid argument '" + std::string(c.argument) +
                                 "' for '--tolerance': give a percentage from 0.0001 to 100000")
        << c.argument;
  }
}

TEST(ParseMeasurement, NamesTheArgumentThatIsNoMeasurement) {
  const std::string hz = "HZ must be a positive number of Hz";
  const std::string frequency = "FREQUENCY must be a number of Hz";
  struct Case {
    const char* argument;
    std::string why;  // empty: accepted
  };
  for (const Case& c :
       {Case{"8998512", ""}, Case{"1e3=999.5", ""}, Case{"  8998512", ""}, Case{"", hz},
        Case{"0", hz}, Case{"-5", hz}, Case{"abc", hz}, Case{"5 Hz", hz}, Case{"10=", hz},
        Case{"10=0", hz}, Case{"=5", frequency}, Case{"x=5", frequency}, Case{"10=5=6", hz}}) {
    const auto parsed = ParseMeasurement(c.argument);
    const Sentence& error = parsed.error;
    const std::optional<Measurement> measurement = parsed.value;
    EXPECT_EQ(measurement.has_value(), c.why.empty()) << c.argument;
    EXPECT_EQ(error, c.why.empty() ? ""
                                   : "invalid argument '" + std::string(c.argument) +
                                         "' for '--measured': " + c.why)
        << c.argument;
  }
  // A text that fails past 65535 characters is still no number.
  EXPECT_FALSE(ParseMeasurement(std::string(65535, '0') + "x"));
  EXPECT_FALSE(ParseMeasurement(std::string(65535, '0') + "x=5"));
}

}  // namespace
}  // namespace tunetab::testing
