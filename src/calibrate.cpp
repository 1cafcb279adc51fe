// SPDX-License-Identifier: MIT
#include "calibrate.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decimal.h"
#include "nearest.h"
#include "report.h"
#include "tuning.h"
#include "word_failure.h"

namespace tunetab {
namespace {

constexpr Real kMillion = RealFromInteger(1'000'000);

// The fewest and the most decimals of the suggested clock line, in MHz.
constexpr int kLeastDecimals = 6;
constexpr int kMostDecimals = 15;

std::string Invalid(std::string_view argument, std::string_view why) {
  std::string error = "invalid argument '";
  error.append(argument).append("' for '--measured': ").append(why);
  return error;
}

std::optional<Real> NumberOf(std::string_view text) {
  const ParsedReal parsed = ParseReal(text);
  if (parsed.error_position != 0 || text.empty()) return std::nullopt;
  return parsed.value;
}

Ratio Integer(std::uint64_t value) { return {NaturalOf(value), NaturalOf(1)}; }

Ratio TimesPowerOfTwo(Ratio value, int bits) {
  if (bits >= 0) {
    value.numerator = ShiftedLeft(value.numerator, bits);
  } else {
    value.denominator = ShiftedLeft(value.denominator, -bits);
  }
  return value;
}

// The Real nearest to a positive value, halves away from zero; nothing when
// it reaches 2^127, zero below 2^-128, as every Real operation rounds.
std::optional<Real> RealOfRatio(const Ratio& value) {
  if (value.numerator.empty()) return Real{};
  constexpr std::uint64_t kLow = std::uint64_t{1} << 39;
  int k = 39 - (BitLength(value.numerator) - BitLength(value.denominator));
  std::uint64_t m = 0;
  RoundedInteger(TimesPowerOfTwo(value, k), m);
  if (m < kLow) RoundedInteger(TimesPowerOfTwo(value, ++k), m);
  if (m == 2 * kLow) {
    m = kLow;
    --k;
  }
  const int exponent = 168 - k;
  if (exponent >= 256) return std::nullopt;
  if (exponent <= 0) return Real{};
  return Real{m, static_cast<std::uint64_t>(exponent), 0};
}

// A word, or the fatal error code that computing it raised.
struct WordOutcome {
  TuningWord word = 0;
  std::uint16_t failure = 0;
  friend bool operator==(const WordOutcome&, const WordOutcome&) = default;
};

// The frequencies of the tables: the intermediate frequency, entries 2 to count.
std::vector<Real> TableFrequencies(const RunState& state) {
  std::vector<Real> frequencies{state.intermediate_frequency};
  for (int k = 2; k <= state.count; ++k) frequencies.push_back(state.list_values[k]);
  return frequencies;
}

template <typename Compute>
WordOutcome Outcome(Compute compute) {
  const WordResult result = compute();
  if (result.failure != 0) ClearIoError();  // a trial, not the run's failure
  return {result.word, result.failure};
}

// The words of a Real clock, as the tables compute them.
std::vector<WordOutcome> WordsOf(const RunState& state, Real clock, bool nearest) {
  const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
  std::vector<WordOutcome> words;
  for (const Real f : TableFrequencies(state)) {
    words.push_back(Outcome(
        [&] { return nearest ? NearestTuningWord(f, clock) : ComputeTuningWord(calculator, f); }));
  }
  return words;
}

// The frequency of nums.txt that a typed one names: the nearest, when it
// lies within 2^-36 of it, since a decimal text may be read a few units of
// the last bit away from the Real that nums.txt gives.
std::optional<Real> ListFrequency(const RunState& state, Real typed) {
  std::vector<Real> candidates{state.intermediate_frequency};
  for (int k = 1; k <= state.count; ++k) candidates.push_back(state.list_values[k]);
  std::optional<Real> nearest;
  Ratio nearest_distance;
  for (const Real candidate : candidates) {
    if (candidate == typed) return candidate;
    if (IsZero(candidate) || candidate.negative != typed.negative) continue;
    bool below = false;
    const Ratio distance = Distance(RatioOf(typed), RatioOf(candidate), below);
    const Ratio limit = TimesPowerOfTwo(RatioOf(candidate), -36);
    bool within = false;
    Distance(distance, limit, within);
    if (!within) continue;
    if (nearest) {
      bool closer = false;
      Distance(distance, nearest_distance, closer);
      if (!closer) continue;
    }
    nearest = candidate;
    nearest_distance = distance;
  }
  return nearest;
}

std::string Signed(bool negative, const std::string& digits) {
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return (negative && !zero ? "-" : "+") + digits;
}

constexpr WordSites kMeasuredWordSites = {
    RaiseSite::kMeasuredWordClockZero, RaiseSite::kMeasuredWordOverflow,
    RaiseSite::kMeasuredWordTooLarge, RaiseSite::kMeasuredWordNegative};

// The word the chip ran on and its hex text. A failure of its arithmetic
// ends the run as in the tables, with its own site and the sentence that
// names the frequency and its line (the first of nums.txt that holds it).
std::pair<TuningWord, std::string> MeasuredWord(const RunState& state, Real frequency,
                                                bool nearest) {
  WordSubject subject{"--measured", "the intermediate frequency", 2};
  if (frequency != state.intermediate_frequency) {
    subject.what = "the step";
    for (int k = 1; k <= state.count; ++k) {
      if (state.list_values[k] == frequency) {
        subject.line = k + 2;  // entry k is line k + 2
        break;
      }
    }
  }
  const WordResult result = nearest ? NearestTuningWord(frequency, state.clock)
                                    : ComputeTuningWord(frequency, state.clock);
  RaiseIfWordFailed(result, kMeasuredWordSites, subject, frequency, state.clock);
  return {result.word, FormatHex8(result.word)};
}

}  // namespace

std::optional<Measurement> ParseMeasurement(std::string_view argument, std::string& error) {
  Measurement measurement{
      .frequency = std::nullopt, .hertz = Real{}, .argument = std::string(argument)};
  std::string_view hertz = argument;
  const auto equals = argument.find('=');
  if (equals != std::string_view::npos) {
    measurement.frequency = NumberOf(argument.substr(0, equals));
    if (!measurement.frequency) {
      error = Invalid(argument, "FREQUENCY must be a number of Hz");
      return std::nullopt;
    }
    hertz = argument.substr(equals + 1);
  }
  const std::optional<Real> value = NumberOf(hertz);
  if (!value || IsZero(*value) || value->negative != 0) {
    error = Invalid(argument, "HZ must be a positive number of Hz");
    return std::nullopt;
  }
  measurement.hertz = *value;
  return measurement;
}

std::optional<std::string> ClockLineNumber(const RunState& state, Real clock, bool nearest) {
  const std::vector<WordOutcome> wanted = WordsOf(state, clock, nearest);
  const Ratio megahertz = Quotient(RatioOf(clock), Integer(1'000'000));
  for (int decimals = kLeastDecimals; decimals <= kMostDecimals; ++decimals) {
    const Natural nearest_digits = RoundedDigits(megahertz, decimals);
    for (const int step : {0, 1, -1, 2, -2}) {
      const Natural units = NaturalOf(static_cast<std::uint64_t>(step < 0 ? -step : step));
      if (step < 0 && Compare(nearest_digits, units) < 0) continue;
      const std::string text = DigitsText(
          step < 0 ? Minus(nearest_digits, units) : Plus(nearest_digits, units), decimals);
      const RealResult read = RealMultiply(kMillion, ParseReal(text).value);
      if (read && WordsOf(state, *read, nearest) == wanted) return text;
    }
  }
  return std::nullopt;
}

Calibration Calibrate(const RunState& state, const Measurement& measurement, bool nearest) {
  const std::string& argument = measurement.argument;
  const std::optional<Real> frequency = measurement.frequency
                                            ? ListFrequency(state, *measurement.frequency)
                                            : state.intermediate_frequency;
  if (!frequency) {
    return {"", Invalid(argument, "FREQUENCY is not a frequency of nums.txt (in Hz)"), ""};
  }
  const auto [word, hex] = MeasuredWord(state, *frequency, nearest);
  if (word == 0) {
    return {"",
            Invalid(argument, "the word of " + ExactHertzText(*frequency) +
                                  " Hz is 0, which gives 0 Hz at any clock"),
            ""};
  }
  const Ratio clock = Quotient(TimesPowerOfTwo(RatioOf(measurement.hertz), 32),
                               Integer(static_cast<std::uint64_t>(word)));
  const std::optional<Real> held = RealOfRatio(clock);
  if (!held) {
    return {"", Invalid(argument, "the clock it gives is beyond the range of the numbers"), ""};
  }
  const std::optional<std::string> line = ClockLineNumber(state, *held, nearest);
  // offset = clock - nums.txt clock, whose sign may be either.
  bool below = false;
  const Ratio nums_clock = RatioOf(state.clock);
  const Ratio offset =
      state.clock.negative != 0 ? Sum(clock, nums_clock) : Distance(clock, nums_clock, below);
  const Ratio ppm = Product(Quotient(offset, nums_clock), Integer(1'000'000));
  const bool ppm_negative = below != (state.clock.negative != 0);
  std::string text = "word: ";
  text.append(hex)
      .append(" of ")
      .append(ExactHertzText(*frequency))
      .append(" Hz, measured ")
      .append(ExactHertzText(measurement.hertz))
      .append(" Hz\nclock: ")
      .append(DecimalText(clock, 6))
      .append(" Hz\noffset: ")
      .append(Signed(below, DecimalText(offset, 6)))
      .append(" Hz, ")
      .append(Signed(ppm_negative, DecimalText(ppm, 6)))
      .append(" ppm\nnums.txt: ")
      .append(line.value_or(DecimalText(Quotient(clock, Integer(1'000'000)), kMostDecimals)))
      .append(" MHz CLOCK\n");
  if (line) return {text, "", ""};
  return {text, "",
          "no clock line of up to 15 decimals gives every word of the measured clock; this one "
          "comes nearest"};
}

}  // namespace tunetab
