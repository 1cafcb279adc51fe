// SPDX-License-Identifier: MIT
// The built tool run in a fresh directory without a terminal: nums.txt (or
// the answers on standard input) in, the include tables out, byte for byte.

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "expected_tables.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

// The prompts are spelled out here instead of being taken from the tool, so a change of a single
// character in what it shows fails the tests below.
constexpr char kClockPrompt[] = "Give CLOCK frequency in MHz: ";
constexpr char kIfPrompt[] = "Give intermediate frequency in MHz: ";

// Checks stdout for exactly one fatal error report with that code at its
// end, or for none when code is 0.
void ExpectReport(const std::string& out, int code) {
  // There is no anchor at the front because the report can follow a prompt on the same line, as in
  // "...in MHz: Runtime error 106 at 0000:0031.". The closing $ ties it to the end of the output,
  // so text after the report fails the search.
  static const std::regex report(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$)");
  std::smatch match;
  if (code == 0) {
    EXPECT_EQ(out.find("Runtime error"), std::string::npos) << out;
    return;
  }
  // A failed ASSERT here returns from this helper alone, and the calling test goes on with its
  // other checks. The return still matters, because match[1] below has no digits to convert
  // without a match.
  ASSERT_TRUE(std::regex_search(out, match, report)) << out;
  EXPECT_EQ(std::stoi(match[1]), code);
  // The first "Runtime error" in the output must be the one that matched at the end. With two
  // reports, find gives the earlier position and the comparison fails, which is how "exactly one"
  // is checked.
  EXPECT_EQ(out.find("Runtime error"), static_cast<std::size_t>(match.position(0))) << out;
}

// ---------------------------------------------------------------------------
// One table: a list file given, or the dialogue's answers, and what results.

struct RunCase {
  // This is also the gtest parameter name, so it must be unique within the suite and hold just
  // letters, digits and underscores.
  std::string name;
  std::optional<std::string> nums_txt;  // absent: the dialogue runs
  std::string answers;                  // standard input
  int exit_code = 0;
  int report = 0;                      // code of the report line, 0 for none
  std::string nums_after;              // nums.txt after the run
  std::optional<std::string> iftable;  // absent: must not exist
  std::optional<std::string> decades;
};

// Test names instead of byte dumps in the listing.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

RunCase Given(std::string name, std::string nums, int exit_code, int report,
              std::optional<std::string> iftable, std::optional<std::string> decades) {
  // The list goes in twice, as the file to place and as its expected content afterwards: a run
  // that is given nums.txt must leave its bytes alone, whether it succeeds or fails. The answers
  // stay empty, since no question is expected.
  return {std::move(name), nums, "", exit_code, report, nums, std::move(iftable),
          std::move(decades)};
}

RunCase Dialogue(std::string name, std::string answers, std::string nums_after,
                 std::optional<std::string> iftable, std::optional<std::string> decades) {
  // Without a nums.txt the tool has to ask, and it saves the answers as a list file, so nums_after
  // differs from what was typed. The two zeros are the exit code and the report: these cases all
  // succeed.
  return {std::move(name), std::nullopt, std::move(answers), 0, 0, std::move(nums_after),
          std::move(iftable), std::move(decades)};
}

constexpr int kOk = 0;
constexpr int kNoReport = 0;

// The given clock line, an IF line of 8.9985 MHz, then the list lines.
std::string ListFile(const std::string& clock_line, const std::string& steps) {
  // The steps start on the third line and bring their own line ends. A missing final CR LF is
  // therefore up to the caller, and an extra one counts as a further entry of zero.
  return clock_line + "\r\n8.9985\r\n" + steps;
}

// Both ends are included: (1, 24) gives 24 lines, the most the tool accepts, and (1, 25) gives one
// too many. A from above to gives an empty string.
std::string NumberedLines(int from, int to) {
  std::string lines;
  for (int n = from; n <= to; ++n) lines += std::to_string(n) + "\r\n";
  return lines;
}

const std::string kExampleIf(kExampleIfTable);
const std::string kSteps(kDefaultSteps);

std::vector<RunCase> RunCases() {
  const std::string example_decades = ExampleDecadesTable();
  // An empty line after the default steps is read as one more entry of value 0, so its table is
  // the default blocks followed by a zero block.
  std::vector<WordBlock> default_and_zero = kExampleDecadeBlocks;
  default_and_zero.push_back(kZeroBlock);
  const std::string header_only = DecadesTable({});
  const std::string zero_if = IfTable(kZeroBlock);

  return {
      Dialogue("DialogueWritesTheDefaultListAndTheExampleTables", "180\n8.9985\n",
               ExampleListFile(), kExampleIf, example_decades),
      Dialogue("DialogueAnswerReachesTheTablesRoundedToSixDecimals", "180\n8.99854321\n",
               "180.000000 MHz CLOCK\r\n  8.998543\r\n" + kSteps,
               IfTable({"0CCC44FF", "8998543.000000"}), example_decades),
      Given("GivenDefaultList", ExampleListFile(), kOk, kNoReport, kExampleIf, example_decades),

      // Line ends and the end of the data.
      Given("CrOnlyLineEnds", "180 MHz\r8.9985\r10\r100\r1000\r", kOk, kNoReport, kExampleIf,
            DecadesTable({{"00000952", "100.000000"}, {"00005D35", "1000.000000"}})),
      Given("LfOnlyLineEnds", "180 MHz\n8.9985\n10\n100\n", kOk, kNoReport, kExampleIf,
            DecadesTable({{"00000952", "100.000000"}})),
      Given("LoneLfEndsALineAndCrLfIsOneLineEnd",
            ListFile("180 MHz", "10\r\n100\n\r\n1000\r\n"), kOk, kNoReport, kExampleIf,
            DecadesTable({{"00000952", "100.000000"}, kZeroBlock, {"00005D35", "1000.000000"}})),
      Given("CtrlZInLineOneEndsTheData", ListFile("180 MHz\x1a", kSteps), kOk, kNoReport,
            zero_if, header_only),
      Given("CtrlZAfterTheLastLineEndAddsNothing", ExampleListFile() + "\x1a" + "20\r\n", kOk,
            kNoReport, kExampleIf, example_decades),
      // Cut at 255 the "=" is lost (value 0), and the tail is not a line of its own.
      Given("LongLineKeepsItsFirst255Characters",
            ListFile("180 MHz", "10\r\n" + std::string(296, 'x') + "=100\r\n1000\r\n"), kOk,
            kNoReport, kExampleIf, DecadesTable({kZeroBlock, {"00005D35", "1000.000000"}})),

      // The clock line.
      Given("TwoLeadingBlanksBeforeTheClockGo", ListFile("  180 MHz", kSteps), kOk, kNoReport,
            kExampleIf, example_decades),
      Given("ThirdLeadingBlankLeavesClockZero", ListFile("   180 MHz", kSteps), 200, 200,
            std::nullopt, std::nullopt),
      Given("TextThroughEqualsIsDropped", ListFile("CLOCK=180 MHz", kSteps), kOk, kNoReport,
            kExampleIf, example_decades),
      Given("BlankAfterEqualsLeavesClockZero", ListFile("CLOCK = 180 MHz", kSteps), 200, 200,
            std::nullopt, std::nullopt),
      // The clock is then 1 MHz, and the IF above half of it.
      Given("FirstEqualsOfTheLineCounts", ListFile("180 MHz X=1", kSteps), 207, 207,
            std::nullopt, std::nullopt),
      Given("ClockAloneOnItsLine", ListFile("180", kSteps), kOk, kNoReport, kExampleIf,
            example_decades),
      Given("BlanksAndTabsAfterEveryNumberAreIgnored",
            "180 \t\r\n8.9985\t \r\n10 \r\n100\t\r\nSTEP = 1000  \r\n10000\r\n100000\r\n"
            "1000000\r\n10000000\r\n",
            kOk, kNoReport, kExampleIf, example_decades),

      // The IF line and the list lines.
      Given("UnitOnTheIfLineGivesZero", "180 MHz\r\n8.9985 MHz\r\n" + kSteps, kOk, kNoReport,
            zero_if, example_decades),
      Given("ListLinesTakeTheTextAfterEqualsAndNoUnit",
            ListFile("180 MHz", "10\r\nSTEP1 = 10\r\n100 Hz\r\n1000\r\n"), kOk, kNoReport,
            kExampleIf,
            DecadesTable({{"000000EF", "10.000000"}, kZeroBlock, {"00005D35", "1000.000000"}})),
      Given("EmptyLastLineIsOneMoreEntryOfZero", ExampleListFile() + "\r\n", kOk, kNoReport,
            kExampleIf, DecadesTable(default_and_zero)),
      Given("TwoLinesGiveOneEntryAndAHeaderOnlyTable", "180 MHz\r\n8.9985\r\n", kOk, kNoReport,
            kExampleIf, header_only),
      Given("TwentyFourListLinesAreAccepted", ListFile("180 MHz", NumberedLines(1, 24)), kOk,
            kNoReport, kExampleIf,
            DecadesTable({{"00000030", "2.000000"},  {"00000048", "3.000000"},
                          {"0000005F", "4.000000"},  {"00000077", "5.000000"},
                          {"0000008F", "6.000000"},  {"000000A7", "7.000000"},
                          {"000000BF", "8.000000"},  {"000000D7", "9.000000"},
                          {"000000EF", "10.000000"}, {"00000106", "11.000000"},
                          {"0000011E", "12.000000"}, {"00000136", "13.000000"},
                          {"0000014E", "14.000000"}, {"00000166", "15.000000"},
                          {"0000017E", "16.000000"}, {"00000196", "17.000000"},
                          {"000001AD", "18.000000"}, {"000001C5", "19.000000"},
                          {"000001DD", "20.000000"}, {"000001F5", "21.000000"},
                          {"0000020D", "22.000000"}, {"00000225", "23.000000"},
                          {"0000023D", "24.000000"}})),
      Given("TwentyFifthListLineStopsBeforeAnyTable", ListFile("180 MHz", NumberedLines(1, 25)),
            201, 201, std::nullopt, std::nullopt),

      // Words at the limits.
      Given("HalfTheClockDoesNotFitAndStopsInDecades",
            ListFile("180 MHz", "10\r\n89999999\r\n90000000\r\n"), 207, 207, kExampleIf,
            std::nullopt),
      Given("CommentFieldGrowsForOneGigahertz", ListFile("3000 MHz", "10\r\n1000000000\r\n"),
            kOk, kNoReport, IfTable({"00C49342", "8998500.000000"}),
            DecadesTable({{"55555555", "1000000000.000000"}})),
  };
}

// A Ctrl-Z in answers on standard input ends the input there, as it ends
// the data of a file: the same exit code and standard output on every
// host (the line ends of standard error are the host's).
TEST(StandardInputAnswers, CtrlZEndsTheInputThere) {
  const std::string kEnded = "tunetab: the input ended before an answer\n";
  // The literals are split after \x1a because a hex escape takes in every hex digit that follows:
  // "\x1a180" would be a single escape instead of Ctrl-Z and then 180. In the second case 18 is
  // accepted as the clock and the input ends at the IF question, so the address in the report
  // differs from that of the first case.
  const struct {
    std::string answers;
    int exit_code;
    std::string out;
    std::string err;
  } cases[] = {
      {"\x1a" "180\r\n8.9985\r\n", 106,
       std::string(kClockPrompt) + "Runtime error 106 at 0000:0031.\r\n", kEnded},
      {"18\x1a" "0\r\n8.9985\r\n", 106,
       std::string(kClockPrompt) + "\r\n" + kIfPrompt + "Runtime error 106 at 0000:0041.\r\n",
       kEnded},
      {"180\r\n8.99\x1a" "85\r\n", 0, std::string(kClockPrompt) + "\r\n" + kIfPrompt + "\r\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    // Each case gets a directory of its own. A nums.txt left by an earlier case would be taken as
    // the list, and no question would be asked.
    const ScratchDir dir;
    const ChildResult result = RunTunetab(dir.path(), c.answers);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, HostLineEnds(c.err));
    // A run that ends during the questions must not leave a list file behind, not even one holding
    // the clock already answered; the next run would read it instead of asking.
    if (c.exit_code != 0) {
      EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{});
    }
  }
  // "8.99" before the Ctrl-Z is the IF.
  const ScratchDir dir;
  // ASSERT, because after a failed run there may be no nums.txt to read. The answer 8.99 is saved
  // with six decimals, padded on the left to ten characters: "  8.990000".
  ASSERT_EQ(RunTunetab(dir.path(), "180\r\n8.99\x1a" "85\r\n").exit_code, 0);
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), "180.000000 MHz CLOCK\r\n  8.990000\r\n" + kSteps);
}

class RunTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTable, WritesTheExpectedFiles) {
  const RunCase& c = GetParam();
  const ScratchDir dir;
  // The presence of the file is what decides between list and dialogue, so an absent value must
  // not turn into an empty nums.txt.
  if (c.nums_txt) WriteBytes(dir / "nums.txt", *c.nums_txt);

  const ChildResult result = RunTunetab(dir.path(), c.answers);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  ExpectReport(result.out, c.report);
  const auto clock_prompt = result.out.find(kClockPrompt);
  const auto if_prompt = result.out.find(kIfPrompt);
  // With a list file neither question may show up; without one both must, the clock's first.
  if (c.nums_txt) {
    EXPECT_EQ(clock_prompt, std::string::npos) << result.out;
    EXPECT_EQ(if_prompt, std::string::npos) << result.out;
  } else {
    ASSERT_NE(clock_prompt, std::string::npos) << result.out;
    EXPECT_GT(if_prompt, clock_prompt) << result.out;
    // Needed beside the comparison above: npos is the largest size_t, so a missing IF prompt would
    // pass as "greater than" the clock prompt's position.
    EXPECT_NE(if_prompt, std::string::npos) << result.out;
  }

  // nums.txt is expected in all cases, since the dialogue creates it when it was not given. A
  // table joins the set when the case has content for it; an absent one stays out, so the
  // comparison of names at the end fails if the tool wrote it after all.
  std::set<std::string> expected_names = {"nums.txt"};
  EXPECT_EQ(ReadBytes(dir / "nums.txt"), c.nums_after);
  if (c.iftable) {
    expected_names.insert("iftable.inc");
    EXPECT_EQ(ReadBytes(dir / "iftable.inc"), *c.iftable);
  }
  if (c.decades) {
    expected_names.insert("decades.inc");
    EXPECT_EQ(ReadBytes(dir / "decades.inc"), *c.decades);
  }
  // Nothing else: no partial table, no temporary file.
  EXPECT_EQ(EntryNames(dir.path()), expected_names);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, RunTable, ::testing::ValuesIn(RunCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// ---------------------------------------------------------------------------
// Faults: earlier include files are kept whenever a run fails.

const std::string kIfSentinel = "; earlier iftable.inc\r\n";
// The two earlier texts differ, so a table that ended up under the other's name would be noticed
// too.
const std::string kDecadesSentinel = "; earlier decades.inc\r\n";

// What a table's path holds after the failed run: the earlier text, the new example table, or the
// device put there by the case.
enum class Left { kEarlier, kNewExample, kDevice };

struct FaultCase {
  std::string name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they work from
  // the directory passed in and from names at namespace scope.
  void (*prepare)(const fs::path& dir);  // after the earlier tables are in place
  // Also the code expected in the report line, as these failures all print one; there is no
  // separate field as in RunCase.
  int exit_code = 0;
  Left iftable = Left::kEarlier;
  Left decades = Left::kEarlier;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// A list the tool accepts, so that in the cases using it the prepared table file is the one thing
// that can make the run fail.
void PutExampleList(const fs::path& dir) { WriteBytes(dir / "nums.txt", ExampleListFile()); }

std::vector<FaultCase> FaultCases() {
  // The tables are written in the order iftable.inc, decades.inc, and each is put in place when
  // complete. A failure at the first therefore keeps both earlier files, while a failure at the
  // second leaves a new iftable.inc beside the earlier decades.inc.
  return {
      {"ListFileIsADirectory", [](const fs::path& dir) { fs::create_directory(dir / "nums.txt"); },
       5, Left::kEarlier, Left::kEarlier},
      {"ReadOnlyIfTable",
       [](const fs::path& dir) {
         PutExampleList(dir);
         // On POSIX systems the directory's permissions govern a rename over a file, not the
         // file's own mode. The run must still end with 5 and keep the file, even though the
         // directory is writable.
         fs::permissions(dir / "iftable.inc", fs::perms(0444));
       },
       5, Left::kEarlier, Left::kEarlier},
      {"ReadOnlyDecadesTable",
       [](const fs::path& dir) {
         PutExampleList(dir);
         fs::permissions(dir / "decades.inc", fs::perms(0444));
       },
       5, Left::kNewExample, Left::kEarlier},
#ifndef _WIN32  // a device to link to: only regular files are replaced
      {"DeviceAsTable",
       [](const fs::path& dir) {
         PutExampleList(dir);
         // mknod fails if the path exists, so the earlier table has to go first.
         fs::remove(dir / "iftable.inc");
         // A device node of its own (0:0, which any user may make).
         ASSERT_EQ(::mknod((dir / "iftable.inc").c_str(), S_IFCHR | 0666, makedev(0, 0)), 0);
       },
       5, Left::kDevice, Left::kEarlier},
#endif
      {"TwentyFiveListLines",
       [](const fs::path& dir) {
         WriteBytes(dir / "nums.txt", ListFile("180 MHz", NumberedLines(1, 25)));
       },
       201, Left::kEarlier, Left::kEarlier},
      {"ClockZeroWhileWritingIfTable",
       [](const fs::path& dir) { WriteBytes(dir / "nums.txt", ListFile("   180 MHz", kSteps)); },
       200,
       Left::kEarlier, Left::kEarlier},
      {"WordTooLargeWhileWritingDecades",
       [](const fs::path& dir) {
         // 90 MHz is half the clock and does not fit, but the 100 Hz entry before it does. The
         // failure thus comes in the middle of the table, and none of that partial table may
         // replace the earlier file.
         WriteBytes(dir / "nums.txt", ListFile("180 MHz", "10\r\n100\r\n90000000\r\n"));
       },
       207, Left::kNewExample, Left::kEarlier},
  };
}

void ExpectLeft(const fs::path& file, Left left, const std::string& earlier,
                const std::string& example) {
  SCOPED_TRACE(file.filename().string());
  switch (left) {
    case Left::kEarlier: EXPECT_EQ(ReadBytes(file), earlier); break;
    case Left::kNewExample: EXPECT_EQ(ReadBytes(file), example); break;
    // symlink_status looks at the entry itself without following a link, so this passes just when
    // the device node is still in place.
    case Left::kDevice: EXPECT_TRUE(fs::is_character_file(fs::symlink_status(file))); break;
  }
}

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, FailsWithTheCodeAndKeepsEarlierFiles) {
  const FaultCase& c = GetParam();
  const ScratchDir dir;
  // The earlier tables must exist before prepare runs, because some cases make one of them
  // read-only or replace it.
  WriteBytes(dir / "iftable.inc", kIfSentinel);
  WriteBytes(dir / "decades.inc", kDecadesSentinel);
  c.prepare(dir.path());

  const ChildResult result = RunTunetab(dir.path());

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  ExpectReport(result.out, c.exit_code);
  // No question may be asked even when nums.txt is a directory: something unreadable under that
  // name is an error, not a missing list.
  EXPECT_EQ(result.out.find(kClockPrompt), std::string::npos) << result.out;
  ExpectLeft(dir / "iftable.inc", c.iftable, kIfSentinel, std::string(kExampleIfTable));
  // The example text is empty because no fault case expects a new decades.inc. A case with
  // kNewExample here would need the real table instead.
  ExpectLeft(dir / "decades.inc", c.decades, kDecadesSentinel, "");
  EXPECT_EQ(EntryNames(dir.path()),
            (std::set<std::string>{"decades.inc", "iftable.inc", "nums.txt"}));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FaultTable, ::testing::ValuesIn(FaultCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// ---------------------------------------------------------------------------
// The shipped examples are what the tool makes of their nums.txt.

class ShippedExample : public ::testing::TestWithParam<const char*> {};

// Just the list is copied to the scratch directory, so the run cannot overwrite the shipped tables
// it is compared with.
TEST_P(ShippedExample, TablesMatchTheTool) {
  const fs::path example = fs::path(TUNETAB_SOURCE_DIR) / "examples" / GetParam();
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt", ReadBytes(example / "nums.txt"));

  const ChildResult result = RunTunetab(dir.path());

  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(ReadBytes(dir / "iftable.inc"), ReadBytes(example / "iftable.inc"));
  EXPECT_EQ(ReadBytes(dir / "decades.inc"), ReadBytes(example / "decades.inc"));
}

// The values are directory names under examples. gtest applies them to every TEST_P of the suite,
// including the one that follows below.
INSTANTIATE_TEST_SUITE_P(EndToEnd, ShippedExample, ::testing::Values("100mhz", "125mhz", "180mhz"),
                         [](const auto& case_info) {
                           return std::string("Clock") + case_info.param;
                         });

// The expected tables of the cases above are built from words and
// frequency texts; the builders must give the shipped tables' bytes from
// the words and texts that those tables hold.
TEST_P(ShippedExample, BuildersGiveItsBytes) {
  const fs::path example = fs::path(TUNETAB_SOURCE_DIR) / "examples" / GetParam();
  const auto blocks_of = [](const std::string& table) {
    // One match is a block of four rows, one byte each, with the frequency text in the comment of
    // the first row. The dot does not match CR or LF, so each .* stays within its row.
    static const std::regex block(
        "retlw    0(..)h     ; *([0-9.]+)\r\n.*0(..)h\r\n.*0(..)h\r\n.*0(..)h\r\n");
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), block);
         it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      // The rows hold the lowest byte first, while a WordBlock has the word as it is read, highest
      // byte first. Rows of 52, 09, 00 and 00 become "00000952". Group 2 is the frequency text,
      // hence the jump from 3 to 1.
      texts.emplace_back(m.str(5) + m.str(4) + m.str(3) + m.str(1), m.str(2));
    }
    return texts;
  };
  const std::string if_bytes = ReadBytes(example / "iftable.inc");
  const std::string decades_bytes = ReadBytes(example / "decades.inc");
  const auto if_texts = blocks_of(if_bytes);
  const auto decades_texts = blocks_of(decades_bytes);
  ASSERT_EQ(if_texts.size(), 1u);
  // Seven steps make six blocks, as the first step has none. The count also shows that the pattern
  // found every block, before the builders are judged on the result.
  ASSERT_EQ(decades_texts.size(), 6u);
  std::vector<WordBlock> decades;
  for (const auto& [word, hertz] : decades_texts) decades.push_back({word, hertz});
  // Just words and texts were taken from the shipped file; header, row layout and comment padding
  // come from the builder. Equal bytes therefore confirm the layout that the expected tables above
  // rely on.
  EXPECT_EQ(IfTable({if_texts[0].first, if_texts[0].second}), if_bytes);
  EXPECT_EQ(DecadesTable(decades), decades_bytes);
  // The 180 MHz example is the one the shared constants repeat, so they are held to the shipped
  // bytes here. The conversion to std::string makes this compare text instead of pointers.
  if (std::string(GetParam()) == "180mhz") {
    EXPECT_EQ(ExampleListFile(), ReadBytes(example / "nums.txt"));
    EXPECT_EQ(std::string(kExampleIfTable), if_bytes);
    EXPECT_EQ(ExampleDecadesTable(), decades_bytes);
  }
}

}  // namespace
}  // namespace tunetab::testing
