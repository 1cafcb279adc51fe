// SPDX-License-Identifier: MIT
// The built tool's report on random nums.txt files, against the exact
// oracle fed with the same texts; every file holds frequencies whose word
// is one off the correctly rounded one.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "decimal.h"
#include "real_testing.h"
#include "report_oracle.h"
#include "scratch_dir.h"
#include "tuning.h"

namespace tunetab::testing {
namespace {

// A decimal text of value / 10^decimals.
std::string DecimalText(std::int64_t value, int decimals) {
  std::string digits = std::to_string(value);
  if (decimals == 0) return digits;
  if (digits.size() <= static_cast<std::size_t>(decimals)) {
    digits = std::string(static_cast<std::size_t>(decimals) + 1 - digits.size(), '0') + digits;
  }
  return digits.substr(0, digits.size() - static_cast<std::size_t>(decimals)) + "." +
         digits.substr(digits.size() - static_cast<std::size_t>(decimals));
}

struct RandomList {
  std::string nums_txt;
  Real clock;
  std::vector<WordRecord> records;
  int one_off = 0;
};

RandomList MakeList(RealGenerator& random) {
  RandomList list;
  const std::int64_t clock_khz = random.Uniform(1'000, 400'000);
  const std::string clock_text = DecimalText(clock_khz, 3);
  list.clock = RealMultiply(RealFromInteger(1'000'000), ParseReal(clock_text).value).value();
  const std::int64_t half_hz = clock_khz * 500;
  const auto add = [&](const char* table, const std::string& text) {
    const Real f = ParseReal(text).value;
    const TuningWord word = ComputeTuningWord(f, list.clock).word;
    list.records.push_back({table, f, word});
    list.one_off += OracleVsExact(f, list.clock, word) != "0";
  };

  // The IF in MHz, to 6 decimals; a list entry 1 that is never written.
  const std::string if_text = DecimalText(random.Uniform(0, half_hz - 1), 6);
  list.nums_txt = clock_text + " MHz\r\n" + if_text + "\r\n10\r\n";
  const Real if_hz = RealMultiply(RealFromInteger(1'000'000), ParseReal(if_text).value).value();
  const TuningWord if_word = ComputeTuningWord(if_hz, list.clock).word;
  list.records.push_back({"iftable.inc", if_hz, if_word});
  list.one_off += OracleVsExact(if_hz, list.clock, if_word) != "0";

  // Two frequencies with one-off words, searched near the top of the range.
  for (int found = 0; found < 2;) {
    const std::string text = std::to_string(random.Uniform(half_hz * 9 / 10, half_hz - 1));
    const Real f = ParseReal(text).value;
    if (OracleVsExact(f, list.clock, ComputeTuningWord(f, list.clock).word) == "0") continue;
    list.nums_txt += text + "\r\n";
    add("decades.inc", text);
    ++found;
  }
  // The rest anywhere below half the clock, with up to 3 decimals.
  for (int i = 0; i < 20; ++i) {
    const int decimals = static_cast<int>(random.Uniform(0, 3));
    std::int64_t scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    const std::string text = DecimalText(random.Uniform(0, half_hz * scale - 1), decimals);
    list.nums_txt += text + "\r\n";
    add("decades.inc", text);
  }
  return list;
}

TEST(ReportEndToEnd, RandomListFilesMatchTheExactOracle) {
  RealGenerator random(OracleSeed("RandomListFilesMatchTheExactOracle"));
  for (int file = 0; file < 40; ++file) {
    const RandomList list = MakeList(random);
    ASSERT_GE(list.one_off, 2);
    const ScratchDir dir;
    WriteBytes(dir / "nums.txt", list.nums_txt);

    const ChildResult result = RunChild({TUNETAB_BINARY, "--report"}, dir.path());

    ASSERT_EQ(result.exit_code, 0) << list.nums_txt << result.out << result.err;
    ASSERT_EQ(result.out, OracleReport(list.clock, list.records)) << list.nums_txt;
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
}  // namespace tunetab::testing
