// SPDX-License-Identifier: MIT
// FormatFixed on any Real, width and number of decimals: the form of the
// text and its field width, at most 11 significant digits, a value within
// half a unit of the last significant digit shown, and the way back through
// ParseReal. Input: width byte, decimals byte, then the six bytes of the
// stored Real (exponent, then 39 fraction bits and the sign, little-endian).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decimal.h"
#include "exact.h"
#include "fixed.h"

namespace {

using tunetab::Real;
using tunetab::fuzz::PowerOfTen;
using tunetab::fuzz::PowerOfTwo;

[[noreturn]] void Fail(const Real& x, int width, int decimals, std::string_view text,
                       const char* what) {
  std::fprintf(stderr, "FormatFixed(%s%llu * 2^(%d - 168), %d, %d) = \"%.*s\": %s\n",
               x.negative ? "-" : "", static_cast<unsigned long long>(x.significand),
               static_cast<int>(x.exponent), width, decimals, static_cast<int>(text.size()),
               text.data(), what);
  std::abort();
}

Real RealOf(const std::uint8_t* bytes) {
  if (bytes[0] == 0) return Real{};
  std::uint64_t low = 0;
  for (int i = 5; i >= 1; --i) low = (low << 8) | bytes[i];
  const std::uint64_t hidden = std::uint64_t{1} << 39;
  return Real{(low & (hidden - 1)) | hidden, bytes[0], (low & hidden) != 0};
}

// floor(log10 q) for q > 0.
long DecimalExponent(const mpq_class& q) {
  long e = static_cast<long>((static_cast<double>(mpz_sizeinbase(q.get_num_mpz_t(), 2)) -
                              static_cast<double>(mpz_sizeinbase(q.get_den_mpz_t(), 2))) *
                             0.30103);
  while (PowerOfTen(e) > q) --e;
  while (PowerOfTen(e + 1) <= q) ++e;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 8> input{};
  for (std::size_t i = 0; i < size && i < input.size(); ++i) input[i] = data[i];
  const int width = static_cast<std::int8_t>(input[0]) % 64;  // -63..63
  const int decimals = input[1] % 16;                         // 0..15, above 11 counts as 11
  const Real x = RealOf(input.data() + 2);
  const std::string text(tunetab::FormatFixed(x, width, decimals).View());
  const auto fail = [&](const char* what) { Fail(x, width, decimals, text, what); };

  // Field: blanks, then the number; the field grows rather than cut.
  const std::size_t blanks = text.find_first_not_of(' ');
  if (blanks == std::string::npos) fail("no number");
  const std::string_view number = std::string_view(text).substr(blanks);
  const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (blanks > 0 && text.size() != wanted) fail("padded beyond the width");
  if (number.size() < wanted && text.size() != wanted) fail("narrower than the width");

  // Form: "-" for a negative value, integer digits without a leading zero,
  // and a point with the decimals when there are any.
  const int shown = decimals > 11 ? 11 : decimals;
  std::size_t i = 0;
  if (x.negative != (i < number.size() && number[i] == '-')) fail("sign");
  if (x.negative) ++i;
  const std::size_t integer_start = i;
  while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i;
  const std::size_t integer_digits = i - integer_start;
  if (integer_digits == 0) fail("no integer digit");
  if (integer_digits > 1 && number[integer_start] == '0') fail("leading zero");
  if (shown > 0) {
    if (i >= number.size() || number[i] != '.') fail("no point");
    ++i;
    for (int j = 0; j < shown; ++j, ++i) {
      if (i >= number.size() || number[i] < '0' || number[i] > '9') fail("decimals");
    }
  }
  if (i != number.size()) fail("characters after the number");

  // The digits, their exact value and the significant ones.
  std::string digits;
  for (const char c : number) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  const std::size_t first_significant = digits.find_first_not_of('0');
  if (first_significant != std::string::npos &&
      digits.find_first_not_of('0', first_significant + 11) != std::string::npos) {
    fail("more than 11 significant digits");
  }
  const mpq_class text_value = mpq_class(mpz_class(digits, 10)) * PowerOfTen(-shown);

  // Half a unit of the last significant digit: of the last decimal, or of
  // the 11th significant digit where the digits after it read as 0. The
  // scaling in Real adds a few roundings of 2^-40 of the value.
  const mpq_class magnitude = abs(tunetab::fuzz::ValueOf(x));
  mpq_class unit = PowerOfTen(-shown);
  if (sgn(magnitude) > 0) {
    const mpq_class eleventh = PowerOfTen(DecimalExponent(magnitude) - 10);
    if (eleventh > unit) unit = eleventh;
  }
  const mpq_class tolerance = unit / 2 + magnitude * PowerOfTwo(-37);
  if (abs(text_value - magnitude) > tolerance) fail("text too far from the value");

  // Back through ParseReal, wherever it can read the text: below 39 digits
  // the digit integer stays below the Real range.
  if (digits.size() <= 38) {
    const tunetab::ParsedReal back = tunetab::ParseReal(text);
    if (back.error_position != 0) fail("ParseReal rejects the text");
    const mpq_class back_magnitude = abs(tunetab::fuzz::ValueOf(back.value));
    if (digits.size() -
            (first_significant == std::string::npos ? digits.size() : first_significant) <=
        12) {
      // At most 12 significant digits and 11 decimals: read exactly.
      if (back_magnitude != abs(tunetab::fuzz::ValueOf(*tunetab::fuzz::Rounded(text_value)))) {
        fail("ParseReal does not give the nearest Real");
      }
    }
    if (abs(back_magnitude - magnitude) > tolerance + text_value * PowerOfTwo(-32)) {
      fail("read back too far from the value");
    }
  }
  return 0;
}
