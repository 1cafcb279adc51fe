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
  return ComputeTuningWord(MakeTuningWordCalculator(clock), frequency);
}

TuningWordCalculator MakeTuningWordCalculator(Real clock) {
  if (IsZero(clock)) return {Real{}, kDivisionByZero};
  const real_detail::Rounded per_hertz =
      real_detail::DivideNonZero(k65536, clock, real_detail::ReciprocalOf(clock));
  if (per_hertz.overflow) return {Real{}, kFloatingPointOverflow};
  return {per_hertz.value, 0};
}

TuningWord ComputeTuningWord(const TuningWordCalculator& calculator, Real frequency) {
  if (calculator.failure != 0) [[unlikely]]
    RaiseFatalError(calculator.failure);
  // f * 65536 is exact: the same significand, the exponent 16 higher.
  Real scaled = frequency;
  if (!IsZero(frequency)) {
    if (frequency.exponent >= 256 - 16) [[unlikely]]
      RaiseFatalError(kFloatingPointOverflow);
    scaled.exponent = frequency.exponent + 16;
  }
  return RoundToInteger(RealMultiplyInRange(scaled, calculator.per_hertz));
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
