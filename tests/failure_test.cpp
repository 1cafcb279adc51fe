// SPDX-License-Identifier: MIT
// The report line of a fatal error and the raise sites it names: the line
// as the manual gives it ("Runtime error NNN at SSSS:OOOO." and CR LF), and
// one location for every site; the cause, and the texts its sentence shows.
#include "failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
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

// The cause keeps what its sentence shows, and no more: each name as the
// sentence shows it (a long one by its start and end, each cut at a
// character), two names and a host's message together, or a name and the
// longest message a host gives, none of it cut.
TEST(Cause, KeepsTheLargestTextsItShowsWhole) {
  std::string longest_message;
  for (int error = 0; error < 200; ++error) {
    const std::string message = std::strerror(error);
    if (message.size() > longest_message.size()) longest_message = message;
  }
  // 300 bytes: the start keeps 128 (the control byte shown as \x01), the end 127.
  const std::string name = "\x01" + std::string(299, 'b');
  const std::string shown_name = "\\x01" + std::string(127, 'b') + "..." + std::string(127, 'b');
  // A character of 3 bytes across the cut of the start: it goes to the end.
  const std::string other = std::string(127, 'c') + "\xE2\x82\xAC" + std::string(300, 'd');
  const std::string shown_other = std::string(127, 'c') + "..." + std::string(127, 'd');

  Cause second_name;
  second_name.form = CauseForm::kSecondName;
  second_name.operation = "remove";
  Put(second_name, CauseText::kName, ExcerptOf(name));
  Put(second_name, CauseText::kOther, ExcerptOf(other));
  Put(second_name, CauseText::kMessage, longest_message);
  EXPECT_FALSE(second_name.text.truncated());
  EXPECT_EQ(CauseSentence(second_name).View(),
            "cannot remove '" + shown_name + "': " + longest_message +
                "; it is a second name of the new " + shown_other + ", remove it");

  const std::string host_message(HostMessageText::capacity(), 'm');
  Cause refused;
  refused.form = CauseForm::kRefused;
  refused.operation = "write";
  Put(refused, CauseText::kName, ExcerptOf(other));
  Put(refused, CauseText::kMessage, host_message);
  EXPECT_FALSE(refused.text.truncated());
  EXPECT_EQ(CauseSentence(refused).View(), "cannot write '" + shown_other + "': " + host_message);

  // A name the host keeps printable is shown as it is.
  Cause held;
  held.form = CauseForm::kHeldOpen;
  Put(held, CauseText::kName, VerbatimExcerptOf("C:\\t\\n.inc"));
  EXPECT_EQ(CauseSentence(held).View(),
            "C:\\t\\n.inc could not be replaced: another program holds it open; close it there "
            "and run again");

  // A few hundred bytes, not a sentence's kilobytes.
  EXPECT_LE(sizeof(Failure), 768U);
  EXPECT_EQ(CauseSentence(Cause{}).View(), "");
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
