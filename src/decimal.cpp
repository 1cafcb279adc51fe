// SPDX-License-Identifier: MIT
#include "decimal.h"

#include <cstdlib>

namespace tunetab {
namespace {

constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::array<Real, 10> kDigits = [] {
  std::array<Real, 10> digits{};
  for (int d = 0; d < 10; ++d) digits[d] = RealFromInteger(d);
  return digits;
}();

// The reader's cursor over the characters and its accumulated value. While
// the digits read form an integer below 2^40 every step of the Real
// accumulation is exact, so they are gathered as that integer.
struct Reader {
  std::string_view chars;
  std::size_t next = 0;
  std::uint64_t digits = 0;  // the accumulated value while exact
  bool exact = true;
  Real accumulator{};  // the accumulated value once it is not

  bool AtEnd() const { return next == chars.size(); }
  char Peek() const { return chars[next]; }

  DecimalReading Fail() const { return {Real{}, next, false}; }

  Real Accumulated() const { return exact ? RealFromMagnitude(false, digits) : accumulator; }

  // accumulator = 10 * accumulator + d, each step rounded; false on overflow.
  bool AccumulateDigit(char digit) {
    const auto d = static_cast<std::uint64_t>(digit - '0');
    if (exact) {
      if (digits * 10 + d < real_detail::kCarry) {
        digits = digits * 10 + d;
        return true;
      }
      accumulator = RealFromMagnitude(false, digits);
      exact = false;
    }
    const real_detail::Rounded tenfold = decimal_detail::TimesTen(accumulator);
    if (tenfold.overflow) return false;
    const real_detail::Rounded sum = real_detail::Add(tenfold.value, kDigits[d]);
    if (sum.overflow) return false;
    accumulator = sum.value;
    return true;
  }

  // Digits while they come; their count, or -1 after an overflow.
  int AccumulateDigits() {
    int count = 0;
    while (!AtEnd() && IsDecimalDigit(Peek())) {
      const char digit = chars[next++];
      if (!AccumulateDigit(digit)) return -1;
      ++count;
    }
    return count;
  }
};

// The exponent after "E": sign, then decimal digits or "$" and hex digits,
// as a 32-bit two's complement integer. False where it fails.
bool ReadExponent(Reader& reader, std::int64_t& exponent) {
  bool negative = false;
  if (!reader.AtEnd() && (reader.Peek() == '+' || reader.Peek() == '-')) {
    negative = reader.chars[reader.next++] == '-';
  }
  int base = 10;
  if (!reader.AtEnd() && reader.Peek() == '$') {
    base = 16;
    ++reader.next;
  }
  const std::size_t first = reader.next;
  std::uint32_t value = 0;
  while (!reader.AtEnd()) {
    const int digit = base == 16 ? HexDigitValue(reader.Peek())
                                 : (IsDecimalDigit(reader.Peek()) ? reader.Peek() - '0' : -1);
    if (digit < 0) break;
    if (value >= (std::uint32_t{1} << 28)) return false;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    ++reader.next;
  }
  if (reader.next == first) return false;
  exponent = static_cast<std::int32_t>(value);
  if (negative) exponent = -exponent;
  return true;
}

}  // namespace

namespace decimal_detail {

real_detail::Rounded Scale(Real x, int n) {
  if (n < -38 || n > 38) return {Real{}, true};
  if (n == 0) return {x};  // x * 1, exactly
  if (n > 0) return real_detail::Multiply(x, PowerOfTen(n));
  // RealDivide with the divisor's reciprocal from the table.
  if (IsZero(x)) return {};
  return real_detail::DivideNonZero(x, PowerOfTen(-n), kReciprocalOfPowerOfTen[-n]);
}

}  // namespace decimal_detail

DecimalReading ReadDecimal(std::string_view chars) {
  Reader reader{.chars = chars};
  if (reader.AtEnd()) return reader.Fail();

  bool negative = false;
  if (reader.Peek() == '+' || reader.Peek() == '-') {
    negative = reader.chars[reader.next++] == '-';
  }

  const int integer_digits = reader.AccumulateDigits();
  if (integer_digits < 0) return reader.Fail();
  int fraction_digits = 0;
  if (!reader.AtEnd() && reader.Peek() == '.') {
    ++reader.next;
    fraction_digits = reader.AccumulateDigits();
    if (fraction_digits < 0) return reader.Fail();
  } else if (integer_digits == 0) {
    return reader.Fail();
  }

  std::int64_t exponent = 0;
  if (!reader.AtEnd() && (reader.Peek() == 'E' || reader.Peek() == 'e')) {
    ++reader.next;
    if (!ReadExponent(reader, exponent)) return reader.Fail();
    if (exponent < -63 || exponent > 63) return reader.Fail();
  }

  // One scaling by the net exponent; below -36 it takes two.
  Real value = reader.Accumulated();
  std::int64_t net = exponent - fraction_digits;
  if (net < -36) {
    const real_detail::Rounded scaled = decimal_detail::Scale(value, -36);
    if (scaled.overflow) return reader.Fail();
    value = scaled.value;
    net += 36;
  }
  const real_detail::Rounded scaled = decimal_detail::Scale(value, static_cast<int>(net));
  if (scaled.overflow) return reader.Fail();

  value = scaled.value;
  if (negative) value = Negate(value);
  return {value, reader.next, true};
}

namespace {

// The common form of a whole text: a sign, digits with a point among or
// around them, no exponent, 1 to 12 digits. The digits form an integer below
// 2^40, which the reader would gather exactly, and one scaling follows: the
// same value in a tighter loop. False for any other text.
bool ReadPlainDecimal(std::string_view chars, Real& value) {
  std::size_t next = 0;
  bool negative = false;
  if (next < chars.size() && (chars[next] == '+' || chars[next] == '-')) {
    negative = chars[next++] == '-';
  }
  std::uint64_t digits = 0;
  int count = 0;
  std::size_t point = chars.size();  // where the point is, if any
  for (; next < chars.size(); ++next) {
    const char c = chars[next];
    if (IsDecimalDigit(c)) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
    } else if (c == '.' && point == chars.size()) {
      point = next;
    } else {
      return false;
    }
  }
  if (count == 0 || count > 12) return false;
  const int fraction_digits =
      point == chars.size() ? 0 : static_cast<int>(chars.size() - point - 1);
  // Scale's division by 10^fraction_digits, inline.
  value = RealFromMagnitude(negative, digits);
  if (fraction_digits != 0 && digits != 0) {
    value = real_detail::DivideNonZero(value, PowerOfTen(fraction_digits),
                                       decimal_detail::kReciprocalOfPowerOfTen[fraction_digits])
                .value;
  }
  return true;
}

}  // namespace

ParsedReal ParseReal(std::string_view text) {
  std::size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') ++blanks;
  const std::string_view rest = text.substr(blanks);
  if (Real value; ReadPlainDecimal(rest, value)) return {value, 0};
  const DecimalReading reading = ReadDecimal(rest);
  if (reading.ok && reading.consumed == rest.size()) return {reading.value, 0};
  return {Real{}, static_cast<std::uint16_t>(blanks + reading.consumed + 1)};
}

namespace {

constexpr unsigned char kCtrlZ = 26;
constexpr std::size_t kMaxToken = 64;

// The next character of the current line, or -1 when the line is used up.
int PeekInLine(const ConsoleInput& input) {
  if (input.position >= input.line.size()) return -1;
  return static_cast<unsigned char>(input.line[input.position]);
}

// The next character, waiting for a new typed line when the current one is
// used up; -1 when the input has ended.
int PeekWaiting(ConsoleInput& input) {
  while (input.position >= input.line.size()) {
    const LineRead read = input.ended || input.source == nullptr
                              ? LineRead{LineStatus::kEnded, {}}
                              : input.source->ReadLine(input.line);
    if (read.status == LineStatus::kBreak) throw BreakKey{};
    if (read.status != LineStatus::kLine) {
      if (!input.error) input.error = read.error;
      input.ended = true;
      input.line.clear();
      input.position = 0;
      return -1;
    }
    input.position = 0;
  }
  return static_cast<unsigned char>(input.line[input.position]);
}

}  // namespace

Real ReadReal(ConsoleInput& input) {
  if (input.error) return Real{};
  for (int c = PeekWaiting(input); c >= 0 && c <= ' ' && c != kCtrlZ; c = PeekWaiting(input)) {
    ++input.position;
  }
  if (input.error) return Real{};
  std::string token;
  for (int c = PeekInLine(input); c > ' ' && token.size() < kMaxToken; c = PeekInLine(input)) {
    token.push_back(static_cast<char>(c));
    ++input.position;
  }
  if (token.empty()) return Real{};
  const DecimalReading reading = ReadDecimal(token);
  if (!reading.ok || reading.consumed != token.size()) {
    input.error = {kInvalidNumericFormat, "the answer " + QuotedText(token) + " is not a number"};
    return Real{};
  }
  return reading.value;
}

void SkipRestOfLine(ConsoleInput& input) {
  if (input.error) return;
  for (int c = PeekInLine(input); c >= 0 && c != kCtrlZ; c = PeekInLine(input)) {
    ++input.position;
    if (c == '\r') {
      if (PeekInLine(input) == '\n') ++input.position;
      return;
    }
  }
}

}  // namespace tunetab
