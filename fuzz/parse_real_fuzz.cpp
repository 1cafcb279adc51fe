// SPDX-License-Identifier: MIT
// ParseReal against an independent checker of the number grammar: success
// exactly on the texts it accepts, the error position of every failure,
// and the value of every success (the nearest Real where the reading is
// exact, else within the error of digit-by-digit rounding).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decimal.h"
#include "exact.h"

namespace {

using tunetab::Real;
using tunetab::fuzz::PowerOfTen;
using tunetab::fuzz::PowerOfTwo;

// Texts hold at most 255 characters.
constexpr std::size_t kMaxText = 255;

// Relative width of the bands around the overflow and underflow limits in
// which the rounded reading may land either way; far wider than the
// rounding error of the reading (at most 41 roundings of 2^-40).
const mpq_class kBand = PowerOfTwo(-30);
const mpq_class kOverflow = PowerOfTwo(127);
const mpq_class kSmallest = PowerOfTwo(-128);

enum class Verdict { kAccept, kReject, kUnsure };

struct Expected {
  Verdict verdict = Verdict::kUnsure;
  std::size_t position = 0;  // of a rejection, from 1
  mpq_class value;           // of an acceptance, exact
  bool exact = false;        // the reading is exact: the result is the nearest Real
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Expected Reject(std::size_t index) { return {Verdict::kReject, index + 1, 0, false}; }
Expected Unsure() { return {}; }

// Where q lies against limit, allowing the band around it.
enum class Side { kBelow, kNear, kAbove };
Side Compare(const mpq_class& q, const mpq_class& limit) {
  if (q < limit * (1 - kBand)) return Side::kBelow;
  if (q > limit * (1 + kBand)) return Side::kAbove;
  return Side::kNear;
}

Expected Check(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  if (i == n) return Reject(n);

  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';

  mpz_class digits = 0;
  long fraction = 0;
  // One digit into the integer of all digits; false when ten times the
  // value before it overflows the Real range.
  Expected failure;
  const auto take = [&](bool in_fraction) {
    const char c = s[i];
    switch (Compare(mpq_class(digits * 10), kOverflow)) {
      case Side::kAbove:
        failure = Reject(i + 1);
        return false;
      case Side::kNear:
        failure = Unsure();
        return false;
      case Side::kBelow:
        break;
    }
    digits = digits * 10 + (c - '0');
    if (in_fraction) ++fraction;
    ++i;
    return true;
  };

  bool integer_digits = false;
  while (i < n && IsDigit(s[i])) {
    if (!take(false)) return failure;
    integer_digits = true;
  }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) {
      if (!take(true)) return failure;
    }
  } else if (!integer_digits) {
    return Reject(i);
  }

  long exponent = 0;
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
    const bool hex = i < n && s[i] == '$';
    if (hex) ++i;
    const std::size_t first = i;
    std::uint64_t value = 0;
    while (i < n) {
      const int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
      if (d < 0) break;
      if (value >= (std::uint64_t{1} << 28)) return Reject(i);
      value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
      ++i;
    }
    if (i == first) return Reject(i);
    // 32-bit two's complement, the sign applied last.
    exponent = value >= (std::uint64_t{1} << 31) ? static_cast<long>(value) - (1L << 32)
                                                 : static_cast<long>(value);
    if (exponent_negative) exponent = -exponent;
    if (exponent < -63 || exponent > 63) return Reject(i);
  }

  const long net = exponent - fraction;
  if (net < -74 || net > 38) return Reject(i);
  const mpq_class magnitude = mpq_class(digits) * PowerOfTen(net);
  if (digits != 0) {
    switch (Compare(magnitude, kOverflow)) {
      case Side::kAbove:
        return Reject(i);
      case Side::kNear:
        return Unsure();
      case Side::kBelow:
        break;
    }
  }
  if (i < n) return Reject(i);
  const bool exact = digits < (mpz_class(1) << 40) && net >= -17 && net <= 17;
  return {Verdict::kAccept, 0, negative ? mpq_class(-magnitude) : magnitude, exact};
}

[[noreturn]] void Fail(std::string_view text, const char* what) {
  std::fprintf(stderr, "ParseReal(\"%.*s\"): %s\n", static_cast<int>(text.size()), text.data(),
               what);
  std::abort();
}

void CheckValue(std::string_view text, const Expected& expected, const Real& value) {
  if (!tunetab::fuzz::WellFormed(value)) Fail(text, "malformed Real");
  const mpq_class& v = expected.value;
  if (sgn(v) == 0) {
    if (value != Real{}) Fail(text, "zero text gives a nonzero value");
    return;
  }
  const mpq_class magnitude = abs(v);
  switch (Compare(magnitude, kSmallest)) {
    case Side::kBelow:
      if (value != Real{}) Fail(text, "a value below the smallest Real is not 0");
      return;
    case Side::kNear:
      return;
    case Side::kAbove:
      break;
  }
  if (expected.exact) {
    if (value != *tunetab::fuzz::Rounded(v)) Fail(text, "not the nearest Real");
    return;
  }
  if (value.negative != (sgn(v) < 0)) Fail(text, "wrong sign");
  if (abs(tunetab::fuzz::ValueOf(value) - v) > magnitude * PowerOfTwo(-32)) {
    Fail(text, "value too far from the text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size < kMaxText ? size : kMaxText);
  const Expected expected = Check(text);
  const tunetab::ParsedReal parsed = tunetab::ParseReal(text);

  switch (expected.verdict) {
    case Verdict::kUnsure:
      return 0;
    case Verdict::kReject:
      if (parsed.error_position == 0) Fail(text, "accepted a text outside the grammar");
      if (parsed.error_position != expected.position) Fail(text, "wrong error position");
      if (parsed.value != Real{}) Fail(text, "failure with a nonzero value");
      break;
    case Verdict::kAccept:
      if (parsed.error_position != 0) Fail(text, "rejected a text of the grammar");
      CheckValue(text, expected, parsed.value);
      break;
  }

  // The sign applies last: a "-" before an unsigned number negates exactly.
  std::size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') ++blanks;
  if (blanks < text.size() && text[blanks] != '+' && text[blanks] != '-' &&
      text.size() < kMaxText) {
    std::string minus = text;
    minus.insert(blanks, 1, '-');
    const tunetab::ParsedReal negated = tunetab::ParseReal(minus);
    if (parsed.error_position == 0) {
      if (negated.error_position != 0 || negated.value != tunetab::Negate(parsed.value)) {
        Fail(minus, "differs from the negated unsigned text");
      }
    } else if (negated.error_position != parsed.error_position + 1) {
      Fail(minus, "error position differs from the unsigned text's");
    }
  }
  return 0;
}
