// SPDX-License-Identifier: MIT
#include "tuning.h"

namespace tunetab {
namespace {

constexpr Real k65536 = RealFromInteger(65536);

char HexDigit(std::int32_t value) {
  if (value < 0 || value > 15) RaiseFatalError(kRangeCheck);
  return HexDigits[static_cast<std::size_t>(value)];
}

}  // namespace

TuningWord ComputeTuningWord(Real frequency, Real clock) {
  const Real per_hertz = RequireInRange(RealDivide(k65536, clock));
  const Real scaled = RequireInRange(RealMultiply(frequency, k65536));
  return RoundToInteger(RequireInRange(RealMultiply(scaled, per_hertz)));
}

TuningWordCalculator MakeTuningWordCalculator(Real clock) {
  if (IsZero(clock)) return {std::nullopt, true};
  return {RealDivide(k65536, clock), false};
}

TuningWord ComputeTuningWord(const TuningWordCalculator& calculator, Real frequency) {
  if (calculator.zero_clock) RaiseFatalError(kDivisionByZero);
  const Real per_hertz = RequireInRange(calculator.per_hertz);
  const Real scaled = RequireInRange(RealMultiply(frequency, k65536));
  return RoundToInteger(RequireInRange(RealMultiply(scaled, per_hertz)));
}

std::string FormatHex8(TuningWord word) {
  std::string text;
  // Digits from the least significant up, with division truncating toward
  // zero; a negative word yields a digit out of 0..15.
  do {
    text.insert(text.begin(), HexDigit(word % 16));
    word /= 16;
  } while (word >= 16);
  text.insert(text.begin(), HexDigit(word));
  if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
  return text;
}

}  // namespace tunetab
