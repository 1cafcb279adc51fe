// SPDX-License-Identifier: MIT
// The frequency report computed independently with GMP rationals, for
// comparison with the tool's integer arithmetic.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "exact_real.h"
#include "tables.h"

namespace tunetab::testing {

// value rounded half away from zero to `decimals` decimals; "-" only when a
// digit shown is not 0.
inline std::string OracleFixed(const mpq_class& value, int decimals) {
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(decimals));
  const mpq_class scaled = abs(value) * mpq_class(ten_power) + mpq_class(1, 2);
  mpz_class rounded;
  mpz_fdiv_q(rounded.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  std::string digits = rounded.get_str();
  const auto places = static_cast<std::size_t>(decimals);
  if (digits.size() <= places) digits = std::string(places + 1 - digits.size(), '0') + digits;
  std::ostringstream text;
  if (sgn(value) < 0 && rounded != 0) text << '-';
  text << digits.substr(0, digits.size() - places);
  if (places > 0) text << '.' << digits.substr(digits.size() - places);
  return text.str();
}

// The nearest integer to q, halves away from zero.
inline mpz_class OracleRound(const mpq_class& q) {
  const mpq_class shifted = abs(q) + mpq_class(1, 2);
  mpz_class rounded;
  mpz_fdiv_q(rounded.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
  return sgn(q) < 0 ? mpz_class(-rounded) : rounded;
}

// word - round(f * 2^32 / c), as the report shows it.
inline std::string OracleVsExact(Real frequency, Real clock, std::int32_t word) {
  const mpz_class difference =
      word - OracleRound(ExactValue(frequency) * TwoTo(32) / ExactValue(clock));
  std::ostringstream text;
  if (sgn(difference) > 0) text << '+';
  text << difference.get_str();
  return text.str();
}

inline std::string OracleReport(Real clock, const std::vector<WordRecord>& words) {
  const mpq_class c = ExactValue(clock);
  std::ostringstream text;
  text << "# clock " << OracleFixed(c, 6) << " Hz; one word step is "
       << OracleFixed(c / TwoTo(32), 9) << " Hz\n"
       << "# file frequency_hz word output_hz error_hz vs_exact\n";
  for (const WordRecord& record : words) {
    const mpq_class f = ExactValue(record.frequency);
    const mpq_class output = mpq_class(record.word) * c / TwoTo(32);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(record.word));
    text << record.table << ' ' << OracleFixed(f, 6) << ' ' << hex << ' ' << OracleFixed(output, 6)
         << ' ' << OracleFixed(output - f, 6) << ' '
         << OracleVsExact(record.frequency, clock, record.word) << '\n';
  }
  return text.str();
}

}  // namespace tunetab::testing
