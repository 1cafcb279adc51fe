// SPDX-License-Identifier: MIT
#include "calibrate.h"

#include <cstdint>
#include <utility>

#include "decimal.h"
#include "exact_text.h"
#include "nearest.h"
#include "tuning.h"
#include "word_failure.h"

namespace tunetab {
namespace {

constexpr Real kMillion = RealFromInteger(1'000'000);

// The fewest and the most decimals of the suggested clock line, in MHz.
constexpr int kLeastDecimals = 6;
constexpr int kMostDecimals = 15;

Sentence Invalid(std::string_view argument, std::string_view why) {
  Sentence error("invalid argument ");
  error.append(QuotedText(argument)).append(" for '--measured': ").append(why);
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
  if (Lost(value)) return std::nullopt;
  if (value.numerator.empty()) return Real{};
  constexpr std::uint64_t kLow = std::uint64_t{1} << 39;
  int k = 39 - (BitLength(value.numerator) - BitLength(value.denominator));
  std::uint64_t m = 0;
  if (!RoundedInteger(TimesPowerOfTwo(value, k), m)) return std::nullopt;
  if (m < kLow && !RoundedInteger(TimesPowerOfTwo(value, ++k), m)) return std::nullopt;
  if (m == 2 * kLow) {
    m = kLow;
    --k;
  }
  const int exponent = 168 - k;
  if (exponent >= 256) return std::nullopt;
  if (exponent <= 0) return Real{};
  return Real{m, static_cast<std::uint64_t>(exponent), 0};
}

// A word, or the fatal error code of computing it.
struct WordOutcome {
  TuningWord word = 0;
  std::uint16_t failure = 0;
  friend bool operator==(const WordOutcome&, const WordOutcome&) = default;
};

// The words of the tables: the intermediate frequency, steps 2 on.
using TableWords = BoundedList<WordOutcome, kMaxSteps>;

// The words of a Real clock, as the tables compute them, for the
// frequencies from the intermediate frequency and steps 2 on; each is
// handed to `take`, which may stop the count by returning false.
template <typename Take>
void ForEachWord(const ListValues& values, Real clock, bool nearest, Take take) {
  const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
  for (std::size_t k = 0; k < values.steps.size() || k == 0; ++k) {
    const Real f = k == 0 ? values.intermediate_frequency : values.steps[k];
    const WordResult result =
        nearest ? NearestTuningWord(f, clock) : ComputeTuningWord(f, calculator);
    if (!take(WordOutcome{result.failure == 0 ? result.word : 0, result.failure})) return;
  }
}

TableWords WordsOf(const ListValues& values, Real clock, bool nearest) {
  TableWords words;
  ForEachWord(values, clock, nearest, [&words](const WordOutcome& word) {
    words.push_back(word);
    return true;
  });
  return words;
}

// Whether a clock gives the words, all of them; the count stops at the
// first that differs.
bool GivesWords(const ListValues& values, Real clock, bool nearest, const TableWords& wanted) {
  std::size_t same = 0;
  ForEachWord(values, clock, nearest, [&](const WordOutcome& word) {
    if (same == wanted.size() || !(wanted[same] == word)) return false;
    ++same;
    return true;
  });
  return same == wanted.size();
}

// |x| 2^168 = M 2^e, an integer below 2^295.
Natural ScaledMagnitude(Real x) {
  if (IsZero(x)) return {};
  return ShiftedLeft(NaturalOf(x.significand), static_cast<int>(x.exponent));
}

// The frequency of nums.txt that a typed one names: the nearest, when it
// lies within 2^-36 of it, since a decimal text may be read a few units of
// the last bit away from the Real that nums.txt gives. The distances are
// compared in units of 2^-168, below 2^295 and, times 2^36, below 2^331.
std::optional<Real> ListFrequency(const ListValues& values, Real typed) {
  const Natural typed_scaled = ScaledMagnitude(typed);
  std::optional<Real> nearest;
  Natural nearest_distance;
  for (std::size_t k = 0; k <= values.steps.size(); ++k) {
    const Real candidate = k == 0 ? values.intermediate_frequency : values.steps[k - 1];
    if (candidate == typed) return candidate;
    if (IsZero(candidate) || candidate.negative != typed.negative) continue;
    const Natural scaled = ScaledMagnitude(candidate);
    const Natural distance = Compare(typed_scaled, scaled) < 0 ? Minus(scaled, typed_scaled)
                                                               : Minus(typed_scaled, scaled);
    if (Compare(ShiftedLeft(distance, 36), scaled) >= 0) continue;
    if (nearest && Compare(distance, nearest_distance) >= 0) continue;
    nearest = candidate;
    nearest_distance = distance;
  }
  return nearest;
}

// The digits with their sign; zero is "+".
CalibrationText Signed(bool negative, std::string_view digits) {
  const bool zero = digits.find_first_not_of("0.") == std::string_view::npos;
  CalibrationText text(negative && !zero ? "-" : "+");
  text.append(digits);
  return text;
}

constexpr WordSites kMeasuredWordSites = {
    RaiseSite::kMeasuredWordClockZero, RaiseSite::kMeasuredWordOverflow,
    RaiseSite::kMeasuredWordTooLarge, RaiseSite::kMeasuredWordNegative};

// The word the chip ran on. A failure of its arithmetic fails as in the
// tables, with its own site and the sentence that names the frequency and
// its line (the first of nums.txt that holds it); a negative word cannot be
// shown (201).
struct MeasuredWord {
  TuningWord word = 0;
  std::optional<Failure> failure;
};

Calibration Refused(const Sentence& error) { return {{}, error, {}, std::nullopt}; }

MeasuredWord MeasuredWordOf(const ListValues& values, Real frequency, bool nearest) {
  WordSubject subject{"--measured", "the intermediate frequency", 2};
  if (frequency != values.intermediate_frequency) {
    subject.what = "the step";
    for (std::size_t k = 0; k < values.steps.size(); ++k) {
      if (values.steps[k] == frequency) {
        subject.line = static_cast<int>(k) + 3;  // step k + 1 is line k + 3
        break;
      }
    }
  }
  const WordResult result = nearest ? NearestTuningWord(frequency, values.clock)
                                    : ComputeTuningWord(frequency, values.clock);
  return {result.word, WordFailure(result, kMeasuredWordSites, subject, frequency, values.clock)};
}

}  // namespace

std::optional<Measurement> ParseMeasurement(std::string_view argument, Sentence& error) {
  Measurement measurement{.frequency = std::nullopt, .hertz = Real{}, .argument = argument};
  std::string_view hertz = argument;
  const auto equals = argument.find('=');
  if (equals != std::string_view::npos) {
    measurement.frequency = NumberOf(std::string_view(argument.data(), equals));
    if (!measurement.frequency) {
      error = Invalid(argument, "FREQUENCY must be a number of Hz");
      return std::nullopt;
    }
    hertz.remove_prefix(equals + 1);
  }
  const std::optional<Real> value = NumberOf(hertz);
  if (!value || IsZero(*value) || value->negative != 0) {
    error = Invalid(argument, "HZ must be a positive number of Hz");
    return std::nullopt;
  }
  measurement.hertz = *value;
  return measurement;
}

std::optional<DecimalDigits> ClockLineNumber(const ListValues& values, Real clock, bool nearest) {
  const TableWords wanted = WordsOf(values, clock, nearest);
  if (wanted.truncated()) return std::nullopt;  // more steps than a list file gives
  const Ratio megahertz = Quotient(RatioOf(clock), Integer(1'000'000));
  for (int decimals = kLeastDecimals; decimals <= kMostDecimals; ++decimals) {
    const Natural nearest_digits = RoundedDigits(megahertz, decimals);
    for (const int step : {0, 1, -1, 2, -2}) {
      const Natural units = NaturalOf(static_cast<std::uint64_t>(step < 0 ? -step : step));
      if (step < 0 && Compare(nearest_digits, units) < 0) continue;
      const DecimalDigits text = DigitsText(
          step < 0 ? Minus(nearest_digits, units) : Plus(nearest_digits, units), decimals);
      if (text.empty()) continue;  // lost
      const RealResult read = RealMultiply(kMillion, ParseReal(text).value);
      if (read && GivesWords(values, *read, nearest, wanted)) return text;
    }
  }
  return std::nullopt;
}

Calibration Calibrate(const ListValues& values, const Measurement& measurement, bool nearest) {
  const std::string_view argument = measurement.argument;
  const std::optional<Real> frequency = measurement.frequency
                                            ? ListFrequency(values, *measurement.frequency)
                                            : values.intermediate_frequency;
  if (!frequency) {
    return Refused(Invalid(argument, "FREQUENCY is not a frequency of nums.txt (in Hz)"));
  }
  const MeasuredWord measured = MeasuredWordOf(values, *frequency, nearest);
  if (measured.failure) return {"", "", "", measured.failure};
  const TuningWord word = measured.word;
  if (word == 0) {
    Sentence why("the word of ");
    why.append(ExactHertzText(*frequency)).append(" Hz is 0, which gives 0 Hz at any clock");
    return Refused(Invalid(argument, why));
  }
  const Ratio clock = Quotient(TimesPowerOfTwo(RatioOf(measurement.hertz), 32),
                               Integer(static_cast<std::uint64_t>(word)));
  const std::optional<Real> held = RealOfRatio(clock);
  if (!held) {
    return Refused(Invalid(argument, "the clock it gives is beyond the range of the numbers"));
  }
  const std::optional<DecimalDigits> line = ClockLineNumber(values, *held, nearest);
  // offset = clock - nums.txt clock, whose sign may be either.
  bool below = false;
  const Ratio nums_clock = RatioOf(values.clock);
  const Ratio offset =
      values.clock.negative != 0 ? Sum(clock, nums_clock) : Distance(clock, nums_clock, below);
  const Ratio ppm = Product(Quotient(offset, nums_clock), Integer(1'000'000));
  const bool ppm_negative = below != (values.clock.negative != 0);
  const Ratio clock_mhz = Quotient(clock, Integer(1'000'000));
  if (Lost(offset) || Lost(ppm) || Lost(clock_mhz)) {  // never, with the capacity of a Natural
    return Refused(Invalid(argument, "the clock it gives is beyond the range of the numbers"));
  }
  CalibrationText text("word: ");
  text.append(FormatHex8(word))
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
      .append(line ? *line : DecimalText(clock_mhz, kMostDecimals))
      .append(" MHz CLOCK\n");
  if (line) return {text, {}, {}, std::nullopt};
  return {text,
          {},
          "no clock line of up to 15 decimals gives every word of the measured clock; this one "
          "comes nearest",
          std::nullopt};
}

}  // namespace tunetab
