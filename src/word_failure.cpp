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

std::string LineOf(int line) { return "nums.txt line " + std::to_string(line); }

}  // namespace

std::string HertzText(Real hertz) {
  std::string text = FormatFixed(hertz, 0, 6);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text + " Hz";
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

std::string WordFailureSentence(std::uint16_t code, const WordSubject& subject, Real frequency,
                                Real clock) {
  const std::string table = std::string(subject.table) + ": ";
  const std::string value =
      std::string(subject.what) + " " + HertzText(frequency) + " (" + LineOf(subject.line) + ")";
  if (code == kDivisionByZero) return "the clock is 0 (" + LineOf(1) + ")";
  if (clock.negative != 0 && frequency.negative == 0) {
    return table + "the clock " + HertzText(clock) + " is negative (" + LineOf(1) + ")";
  }
  if (frequency.negative != clock.negative) return table + value + " is negative";
  if (code == kFloatingPointOverflow) {
    return table + value + " is too large: its word overflows (clock " + HertzText(clock) + ")";
  }
  return table + value + " is at or above half the clock (" + HertzText(Half(clock)) + ")";
}

}  // namespace tunetab
