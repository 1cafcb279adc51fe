// SPDX-License-Identifier: MIT
// Fixed-point text: the texts the tool writes, the decimal digits against
// exact arithmetic, and the round trip through ParseReal.
#include "fixed.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_printing.h"
#include "decimal.h"
#include "exact_real.h"

namespace tunetab {
namespace {

using testing::ExactValue;
using testing::RoundExact;

Real Parsed(const std::string& text) {
  const ParsedReal parsed = ParseReal(text);
  EXPECT_EQ(parsed.error_position, 0) << text;
  return parsed.value;
}

TEST(FormatFixed, TextsOfTheTool) {
  struct Row {
    const char* text;  // read by ParseReal
    int width;
    int decimals;
    std::string expected;
  };
  const Row rows[] = {
      // The dialogue answers in the default list file.
      {"180", 10, 6, "180.000000"},
      {"80", 10, 6, " 80.000000"},
      {"8.9985", 10, 6, "  8.998500"},
      {"10.7", 10, 6, " 10.700000"},
      {"33.333333", 10, 6, " 33.333333"},
      {"0.5", 10, 6, "  0.500000"},
      {"100000000", 10, 6, "100000000.000000"},
      {"0", 10, 6, "  0.000000"},
      {"-2.5", 10, 6, " -2.500000"},
      {"0.0000006", 10, 6, "  0.000001"},
      {"0.0000004", 10, 6, "  0.000000"},
      {"-0.0000004", 10, 6, " -0.000000"},
      {"9.9999996", 10, 6, " 10.000000"},
      {"9.9999995", 10, 6, "  9.999999"},
      {"123456.7890125", 10, 6, "123456.789010"},
      {"999999.9999995", 10, 6, "1000000.000000"},
      // The frequencies in the comments of the include tables.
      {"8998500", 16, 6, "  8998500.000000"},
      {"10", 16, 6, "       10.000000"},
      {"100", 16, 6, "      100.000000"},
      {"10000000", 16, 6, " 10000000.000000"},
      {"10700000", 16, 6, " 10700000.000000"},
      {"12345678.123456", 16, 6, " 12345678.123000"},
      {"1E10", 16, 6, "10000000000.000000"},
      {"123456789012.5", 16, 6, "123456789010.000000"},
      {"1E38", 16, 6, "1" + std::string(38, '0') + ".000000"},
      // No point without decimals; more than 11 decimals count as 11.
      {"2.5", 0, 0, "3"},
      {"1", 0, 12, "1.00000000000"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FormatFixed(Parsed(row.text), row.width, row.decimals), row.expected)
        << row.text << " at W = " << row.width << ", D = " << row.decimals;
  }
  EXPECT_EQ(FormatFixed(Parsed("1E38"), 16, 6).size(), 46u);
}

TEST(FormatFixed, MegahertzTimesAMillion) {
  const Real million = RealFromInteger(1'000'000);
  EXPECT_EQ(FormatFixed(*RealMultiply(Parsed("10.7"), million), 16, 6), " 10700000.000000");
  EXPECT_EQ(FormatFixed(*RealMultiply(Parsed("8.9985"), million), 16, 6), "  8998500.000000");
}

// Independent model of the digit record: the decimal exponent estimated from
// the binary one, one scaling by the nearest powers of ten, a tenfold step
// when below 1, then the exact digits, each rounding done on exact values.
// |x| = d1.d2...d12 * 10^exponent, digits truncated; d1 is 1..9 unless x is 0.
struct DecimalDigitRecord {
  std::array<std::uint8_t, 12> digits{};
  int exponent = 0;  // -39..38
};

Real ExactPowerOfTen(int n) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(4 * (n / 4)));
  Real p = *RoundExact(mpq_class(power));
  for (int i = 0; i < n % 4; ++i) p = *RoundExact(ExactValue(p) * 10);
  return p;
}

DecimalDigitRecord ExactDecimalDigits(Real x) {
  DecimalDigitRecord record;
  if (IsZero(x)) return record;
  x.negative = false;
  const int scaled_log = 77 * (x.exponent - 128) + 5;
  int e10 = scaled_log >= 0 ? scaled_log / 256 : -((-scaled_log + 255) / 256);
  if (e10 == -39) e10 = -38;
  const mpq_class power = ExactValue(ExactPowerOfTen(e10 < 0 ? -e10 : e10));
  const mpq_class scaled =
      e10 <= 0 ? mpq_class(ExactValue(x) * power) : mpq_class(ExactValue(x) / power);
  Real s = *RoundExact(scaled);
  if (ExactValue(s) < 1) {
    s = *RoundExact(ExactValue(s) * 10);
    --e10;
  }
  record.exponent = e10;
  mpz_class eleven_digits_shift;
  mpz_ui_pow_ui(eleven_digits_shift.get_mpz_t(), 10, 11);
  const mpq_class shifted = ExactValue(s) * mpq_class(eleven_digits_shift);
  mpz_class digits;
  mpz_fdiv_q(digits.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
  for (int i = 11; i >= 0; --i) {
    record.digits[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(mpz_class(digits % 10).get_ui());
    digits /= 10;
  }
  // A d1 of 10 or more would be left in `digits`.
  record.digits[0] = static_cast<std::uint8_t>(record.digits[0] + 10 * digits.get_ui());
  return record;
}

// The text FormatFixedText gives for x with `decimals` decimals, from the
// digit record of the model: the digits from the first significant one,
// at most 11 of them, rounded on the next digit alone, then zeros up to the
// last decimal, and leading zeros up to one integer digit.
std::string TextOfRecord(Real x, const DecimalDigitRecord& record, int decimals) {
  std::string digits;
  if (!IsZero(x)) {
    const int wanted = decimals + record.exponent + 1;
    const int kept = std::min(wanted, 11);
    if (kept >= 0) {
      std::uint64_t shown = 0;
      for (int i = 0; i < kept; ++i)
        shown = 10 * shown + record.digits[static_cast<std::size_t>(i)];
      if (record.digits[static_cast<std::size_t>(kept)] >= 5) ++shown;
      if (shown != 0) digits = std::to_string(shown) + std::string(wanted - kept, '0');
    }
  }
  const auto fraction = static_cast<std::size_t>(decimals);
  std::ostringstream padded;
  padded << std::setfill('0') << std::setw(static_cast<int>(fraction) + 1) << digits;
  digits = padded.str();
  std::ostringstream text;
  if (x.negative && !IsZero(x)) text << '-';
  text << std::string_view(digits).substr(0, digits.size() - fraction);
  if (fraction > 0) text << '.' << std::string_view(digits).substr(digits.size() - fraction);
  return text.str();
}

// The digits of every text against the exact model of the digit record.
TEST(FormatFixedText, DigitsAreTheTruncatedExpansionOfTheScaledValue) {
  std::mt19937_64 random(1789);
  const std::uint64_t hidden = std::uint64_t{1} << 39;
  std::vector<Real> values;
  for (int exponent = 1; exponent <= 255; ++exponent) {
    // Both ends of the binade, where the estimate is tightest, and random
    // significands between them; both signs.
    const auto e = static_cast<std::uint8_t>(exponent);
    values.push_back(Real{hidden, e, false});
    values.push_back(Real{2 * hidden - 1, e, true});
    for (int i = 0; i < 60; ++i) {
      values.push_back(Real{hidden | (random() & (hidden - 1)), e, random() % 2 == 0});
    }
  }
  // Neighbours of the powers of ten, where the scaled value lies next to 1
  // or 10.
  for (int n = -38; n <= 38; ++n) {
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(n < 0 ? -n : n));
    const Real nearest = *RoundExact(n < 0 ? mpq_class(1, power) : mpq_class(power));
    for (int steps = -3; steps <= 3; ++steps) {
      const std::uint64_t m = nearest.significand + static_cast<std::uint64_t>(steps);
      if (m >= hidden && m < 2 * hidden) values.push_back(Real{m, nearest.exponent, false});
    }
  }

  values.push_back(Real{});
  long rounded_up = 0;
  for (const Real x : values) {
    const DecimalDigitRecord expected = ExactDecimalDigits(x);
    if (!IsZero(x)) {
      ASSERT_GE(expected.digits[0], 1) << ExactValue(x);
      ASSERT_LE(expected.digits[0], 9) << ExactValue(x);
      EXPECT_GE(expected.exponent, -39);
      EXPECT_LE(expected.exponent, 38);
    }
    // Every number of decimals, and so every number of digits kept, for
    // the values that show some of them.
    for (int decimals = 0; decimals <= 11; ++decimals) {
      const std::string text(FormatFixedText(x, decimals).View());
      ASSERT_EQ(text, TextOfRecord(x, expected, decimals))
          << ExactValue(x) << ", " << decimals << " decimals";
      const int kept = std::min(decimals + expected.exponent + 1, 11);
      if (kept >= 0 && expected.digits[static_cast<std::size_t>(kept)] >= 5) ++rounded_up;
    }
  }
  EXPECT_GT(rounded_up, 10000);
}

// A text as the tool prints it: no leading zeros but a single "0" before
// the point, exactly `decimals` decimals, its first significant digit at
// the place 10^leading and at most 11 significant digits.
std::string RandomFixedText(std::mt19937_64& random, int leading, int decimals) {
  const int places = leading + decimals + 1;
  const int significant =
      1 + static_cast<int>(random() % static_cast<unsigned>(std::min(11, places)));
  std::string digits(1, static_cast<char>('1' + random() % 9));
  while (static_cast<int>(digits.size()) < significant) {
    digits.push_back(static_cast<char>('0' + random() % 10));
  }
  digits.resize(static_cast<std::size_t>(places), '0');

  // Zeros from the units place down to the first significant digit.
  if (leading < 0) digits.insert(0, static_cast<std::size_t>(-leading), '0');
  if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  if (random() % 4 == 0) digits.insert(0, 1, '-');
  return digits;
}

int RandomLeadingPlace(std::mt19937_64& random) { return -6 + static_cast<int>(random() % 16); }

TEST(FormatFixed, GivesBackTheTextItWasReadFrom) {
  std::mt19937_64 random(42);
  // The tool's six decimals, magnitudes from 10^-6 to 10^10.
  for (int i = 0; i < 100000; ++i) {
    const std::string text = RandomFixedText(random, RandomLeadingPlace(random), 6);
    ASSERT_EQ(FormatFixed(Parsed(text), 0, 6), text);
  }
  // Any number of decimals, as long as the digits from the first
  // significant one to the last decimal stay within 12, so that the text
  // reads as the nearest Real.
  for (int i = 0; i < 100000; ++i) {
    const int leading = RandomLeadingPlace(random);
    const int fewest = std::max(0, -leading);
    const int most = std::min(11, 11 - leading);
    const int decimals =
        fewest + static_cast<int>(random() % static_cast<unsigned>(most - fewest + 1));
    const std::string text = RandomFixedText(random, leading, decimals);
    ASSERT_EQ(FormatFixed(Parsed(text), 0, decimals), text) << "D = " << decimals;
  }
}

// The buffer forms give the characters of FormatFixed: the unpadded text,
// and the padded field appended after what the line already holds.
TEST(FormatFixed, BufferFormsGiveTheSameText) {
  std::mt19937_64 random(8);
  const std::string prefix = "            retlw    00h     ;";
  std::string line;
  for (int i = 0; i < 100000; ++i) {
    const Real x{(std::uint64_t{1} << 39) | (random() & ((std::uint64_t{1} << 39) - 1)),
                 static_cast<std::uint8_t>(1 + random() % 255), random() % 2 == 0};
    const int width = static_cast<int>(random() % 70) - 5;
    const int decimals = static_cast<int>(random() % 16) - 2;
    const std::string expected(FormatFixed(x, width, decimals).View());
    const FixedText text = FormatFixedText(x, decimals);
    ASSERT_EQ(text.View(), expected.substr(expected.find_first_not_of(' ')));
    line = prefix;
    AppendFixed(line, x, width, decimals);
    ASSERT_EQ(line, prefix + expected) << "W = " << width << ", D = " << decimals;
  }
}

// A field holds the longest text (a sign, 39 digits, the point and 11
// decimals) padded to 64; a wider field is padded to 64 only, the number
// whole.
TEST(FormatFixed, AFieldHoldsTheLongestTextAndWidthsUpTo64) {
  const Real largest{(std::uint64_t{1} << 40) - 1, 255, true};
  const std::string number(FormatFixedText(largest, 11).View());
  ASSERT_EQ(number.size(), 52U);
  struct Row {
    int width;
    std::size_t blanks;
  };
  for (const Row row :
       {Row{0, 0}, Row{52, 0}, Row{53, 1}, Row{64, 12}, Row{65, 12}, Row{1000, 12}}) {
    const FixedField field = FormatFixed(largest, row.width, 11);
    EXPECT_FALSE(field.truncated()) << row.width;
    EXPECT_EQ(field.View(), std::string(row.blanks, ' ') + number) << row.width;
  }
}

}  // namespace
}  // namespace tunetab
