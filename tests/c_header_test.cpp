// SPDX-License-Identifier: MIT
// The pieces of a C header: the include guard, the length macro and the
// array's name from the table's file and array names, the placeholder of
// an empty table, and each word's comment with the frequency asked and the
// output exactly (against GMP).
#include "c_header.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bounded_printing.h"
#include "exact_real.h"
#include "real_testing.h"
#include "report_oracle.h"
#include "sink_text.h"

namespace tunetab {
namespace {

using testing::ExactValue;
using testing::OracleFixed;
using testing::TwoTo;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

TEST(CHeader, GuardLengthAndArrayAreThoseOfTheTable) {
  const struct {
    const CHeaderTable& table;
    std::string_view guard;
    std::string_view length_macro;
  } headers[] = {
      {kIfHeader, "TUNETAB_IFTABLE_H", "TUNETAB_IFTABLE_LENGTH"},
      {kDecadesHeader, "TUNETAB_DECADES_H", "TUNETAB_DECADES_LENGTH"},
  };
  const Real clock = RealFromInteger(180'000'000);
  for (const auto& h : headers) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{24}}) {
      SCOPED_TRACE(std::string(h.guard) + ", length " + std::to_string(length));
      const std::string start(CHeaderStart(h.table, clock, false, length));
      const std::string end(CHeaderEnd(h.table, length));
      const std::string guard(h.guard);
      EXPECT_TRUE(Contains(start, "#ifndef " + guard + "\n#define " + guard + "\n")) << start;
      EXPECT_TRUE(
          Contains(start, std::string(h.length_macro) + " " + std::to_string(length) + "\n"))
          << start;
      EXPECT_TRUE(Contains(start, std::string(h.table.array) + "[]")) << start;
      EXPECT_TRUE(Contains(start, h.table.file)) << start;
      // The array's brace opens last and closes first; the guard's #endif ends the file.
      EXPECT_EQ(start.substr(start.size() - 2), "{\n") << start;
      EXPECT_EQ(end.rfind("#endif /* " + guard + " */\n"), end.size() - guard.size() - 14) << end;
      // C has no empty arrays: an empty table gets a placeholder entry, and only it.
      const std::string entries = end.substr(0, end.find("};"));
      EXPECT_EQ(Contains(entries, "0"), length == 0) << end;
    }
  }
  EXPECT_TRUE(Contains(CHeaderStart(kIfHeader, clock, true, 1), "--nearest"));
  EXPECT_FALSE(Contains(CHeaderStart(kIfHeader, clock, false, 1), "--nearest"));
}

// A word's entry: its hexadecimal digits, then the frequency asked and the
// output word * clock / 2^32 in Hz, exact to the micro-hertz.
TEST(CHeader, WordEntryShowsTheWordAndTheExactValues) {
  testing::RealGenerator random(
      testing::OracleSeed("CHeader.WordEntryShowsTheWordAndTheExactValues"));
  for (int i = 0; i < 2000; ++i) {
    const Real frequency = random.Any();
    const Real clock = random.Any();
    const auto word = static_cast<std::int32_t>(random.Uniform(0, 0x7FFF'FFFF));
    const auto entry = CHeaderWord(word, frequency, clock);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(word));
    const mpq_class output = mpq_class(word) * ExactValue(clock) / TwoTo(32);
    const std::string asked = OracleFixed(ExactValue(frequency), 6) + " Hz asked";
    const std::string out = OracleFixed(output, 6) + " Hz out";
    ASSERT_TRUE(Contains(std::string_view(entry), hex)) << entry;
    ASSERT_TRUE(Contains(std::string_view(entry), asked)) << entry << "\nexpected " << asked;
    ASSERT_TRUE(Contains(std::string_view(entry), out)) << entry << "\nexpected " << out;
    ASSERT_EQ(std::string_view(entry).back(), '\n');
  }
}

}  // namespace
}  // namespace tunetab
