// SPDX-License-Identifier: MIT
// The report line of a fatal error and the raise sites it names: the line
// as the manual gives it ("Runtime error NNN at SSSS:OOOO." and CR LF), and
// one location for every site.
#include "failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>

#include "bounded_printing.h"

namespace tunetab {
namespace {

TEST(FatalErrorReport, IsTheLineOfTheCodeAndTheSite) {
  const struct {
    std::uint16_t code;
    RaiseSite site;
    std::string_view line;
  } cases[] = {
      {2, RaiseSite::kOpenListFile, "Runtime error 002 at 0006:0020.\r\n"},
      {kDiskWriteError, RaiseSite::kWriteIfTable, "Runtime error 101 at 0007:0011.\r\n"},
      {kDivisionByZero, RaiseSite::kIfWordClockZero, "Runtime error 200 at 0005:0010.\r\n"},
      {kInvalidFloatingPointOperation, RaiseSite::kDecadesWordTooLarge,
       "Runtime error 207 at 0005:0022.\r\n"},
      {33, RaiseSite::kLockDirectory, "Runtime error 033 at 0000:0070.\r\n"},
      // Upper-case hexadecimal digits.
      {5, RaiseSite::kReadTableForCheck, "Runtime error 005 at 000C:0010.\r\n"},
  };
  for (const auto& c : cases) {
    // The sentence is for standard error: the line is the same whatever it says.
    Cause refused;
    refused.form = CauseForm::kRefused;
    refused.operation = "write";
    Put(refused, CauseText::kName, ExcerptOf("iftable.inc"));
    Put(refused, CauseText::kMessage, "No space left");
    for (const Cause& cause : {Cause{}, refused}) {
      const ReportLine line = FatalErrorReport(Failure{c.code, c.site, cause});
      EXPECT_FALSE(line.truncated());
      EXPECT_EQ(line.View(), c.line);
    }
  }
}

// A report names one place: no two sites share a location, and every site
// lies in the segment of a module that raises errors.
TEST(RaiseSite, EverySiteHasALocationOfItsOwn) {
  const RaiseSite sites[] = {
      RaiseSite::kChangeDirectory,
      RaiseSite::kPresenceTest,
      RaiseSite::kClockPrompt,
      RaiseSite::kClockAnswer,
      RaiseSite::kIfPrompt,
      RaiseSite::kIfAnswer,
      RaiseSite::kStandardOutput,
      RaiseSite::kStrictWarnings,
      RaiseSite::kLockDirectory,
      RaiseSite::kTableTargets,
      RaiseSite::kIfWordClockZero,
      RaiseSite::kIfWordOverflow,
      RaiseSite::kIfWordTooLarge,
      RaiseSite::kIfWordNegative,
      RaiseSite::kDecadesWordClockZero,
      RaiseSite::kDecadesWordOverflow,
      RaiseSite::kDecadesWordTooLarge,
      RaiseSite::kDecadesWordNegative,
      RaiseSite::kMeasuredWordClockZero,
      RaiseSite::kMeasuredWordOverflow,
      RaiseSite::kMeasuredWordTooLarge,
      RaiseSite::kMeasuredWordNegative,
      RaiseSite::kCreateListFile,
      RaiseSite::kWriteListFile,
      RaiseSite::kCloseWrittenListFile,
      RaiseSite::kOpenListFile,
      RaiseSite::kReadClockLine,
      RaiseSite::kReadIfLine,
      RaiseSite::kReadStepLine,
      RaiseSite::kListFileEndTest,
      RaiseSite::kTooManySteps,
      RaiseSite::kCloseListFile,
      RaiseSite::kClockOverflow,
      RaiseSite::kIfOverflow,
      RaiseSite::kCreateIfTable,
      RaiseSite::kWriteIfTable,
      RaiseSite::kCloseIfTable,
      RaiseSite::kCreateDecadesTable,
      RaiseSite::kWriteDecadesTable,
      RaiseSite::kCloseDecadesTable,
      RaiseSite::kReadTableForCheck,
  };
  const std::set<std::uint16_t> segments = {0x0000, 0x0005, 0x0006, 0x0007, 0x000C};
  std::set<std::uint32_t> locations;
  for (const RaiseSite site : sites) {
    const ErrorLocation location = LocationOf(site);
    EXPECT_TRUE(segments.contains(location.segment)) << location.segment;
    EXPECT_NE(location.offset, 0);
    EXPECT_TRUE(locations.insert(std::uint32_t{location.segment} << 16 | location.offset).second)
        << std::hex << location.segment << ":" << location.offset;
  }
}

}  // namespace
}  // namespace tunetab
