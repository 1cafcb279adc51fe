// SPDX-License-Identifier: MIT
#include "tuning.h"

#include <array>

#include "failure.h"

namespace tunetab {
namespace {

constexpr Real k65536 = RealFromInteger(65536);

}  // namespace

TuningWordCalculator MakeTuningWordCalculator(Real clock) {
  if (IsZero(clock)) return {Real{}, kDivisionByZero};
  const real_detail::Rounded per_hertz =
      real_detail::DivideNonZero(k65536, clock, real_detail::ReciprocalOf(clock));
  if (per_hertz.overflow) return {Real{}, kFloatingPointOverflow};
  return {per_hertz.value, 0};
}

namespace tuning_detail {
// The steps one by one, each with its check.
WordResult StepwiseTuningWord(Real frequency, const TuningWordCalculator& calculator) {
  if (calculator.failure != 0) [[unlikely]]
    return {0, calculator.failure};
  // f * 65536 is exact: the same significand, the exponent 16 higher.
  Real scaled = frequency;
  if (!IsZero(frequency)) {
    if (frequency.exponent >= 256 - 16) [[unlikely]]
      return {0, kFloatingPointOverflow};
    scaled.exponent = frequency.exponent + 16;
  }
  const real_detail::Rounded product = real_detail::Multiply(scaled, calculator.per_hertz);
  if (product.overflow) [[unlikely]]
    return {0, kFloatingPointOverflow};
  const std::optional<std::int32_t> word = RoundToInteger(product.value);
  if (!word) [[unlikely]]
    return {0, kInvalidFloatingPointOperation};
  return {*word, 0};
}
}  // namespace tuning_detail

// The inline form's steps with one branch: through two, GCC joins the word
// and the stepped result in one return and packs the record field by field.
WordResult ComputeTuningWord(Real frequency, Real clock) {
  const TuningWordCalculator calculator = MakeTuningWordCalculator(clock);
  const tuning_detail::FusedWord step =
      tuning_detail::FusedTuningWord(frequency, calculator.per_hertz);
  if ((calculator.failure | static_cast<unsigned>(step.suspect)) == 0) [[likely]]
    return {step.word, 0};
  return tuning_detail::StepwiseTuningWord(frequency, calculator);
}

HexText FormatHex8(TuningWord word) {
  std::array<char, 8> digits{};
  auto bits = static_cast<std::uint32_t>(word);
  for (std::size_t i = 8; i-- > 0; bits >>= 4) digits[i] = kHexDigits[bits & 15];
  return {std::string_view(digits.data(), digits.size())};
}

}  // namespace tunetab
