// SPDX-License-Identifier: MIT
#include "word_failure.h"

#include "failure.h"
#include "fixed.h"

namespace tunetab {
namespace {

Real Half(Real x) {
  if (!IsZero(x)) x.exponent = x.exponent - 1;
  return x;
}

void AppendLineOf(Sentence& text, int line) { AppendDecimal(text.append("nums.txt line "), line); }

}  // namespace

HertzField HertzText(Real hertz) {
  const FixedText fixed = FormatFixedText(hertz, 6);
  std::string_view digits = fixed.View();
  if (digits.find('.') != std::string_view::npos) {
    digits.remove_suffix(digits.size() - (digits.find_last_not_of('0') + 1));
    if (digits.back() == '.') digits.remove_suffix(1);
  }
  HertzField text(digits);
  text.append(" Hz");
  return text;
}

std::optional<Failure> WordFailure(const WordResult& result, const WordSites& sites,
                                   const WordSubject& subject, Real frequency, Real clock) {
  if (result.failure == 0 && result.word >= 0) return std::nullopt;
  const std::uint16_t code = result.failure != 0 ? result.failure : std::uint16_t{kRangeCheck};
  const RaiseSite site = code == kDivisionByZero          ? sites.clock_zero
                         : code == kFloatingPointOverflow ? sites.overflow
                         : code == kRangeCheck            ? sites.negative
                                                          : sites.too_large;
  return Failure{code, site, WordFailureSentence(code, subject, frequency, clock)};
}

Sentence WordFailureSentence(std::uint16_t code, const WordSubject& subject, Real frequency,
                             Real clock) {
  Sentence text;
  if (code == kDivisionByZero) {
    text.append("the clock is 0 (");
    AppendLineOf(text, 1);
    text.append(")");
    return text;
  }
  text.append(subject.table).append(": ");
  if (clock.negative != 0 && frequency.negative == 0) {
    text.append("the clock ").append(HertzText(clock)).append(" is negative (");
    AppendLineOf(text, 1);
    text.append(")");
    return text;
  }
  // The value: "the step 95000000 Hz (nums.txt line 5)".
  text.append(subject.what).append(" ").append(HertzText(frequency)).append(" (");
  AppendLineOf(text, subject.line);
  text.append(")");
  if (frequency.negative != clock.negative) return text.append(" is negative");
  if (code == kFloatingPointOverflow) {
    return text.append(" is too large: its word overflows (clock ")
        .append(HertzText(clock))
        .append(")");
  }
  return text.append(" is at or above half the clock (").append(HertzText(Half(clock))).append(")");
}

}  // namespace tunetab
