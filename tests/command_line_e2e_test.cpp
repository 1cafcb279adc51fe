// SPDX-License-Identifier: MIT
// The built tool with options, run without a terminal: what it prints, its
// exit code, and every file of the directory afterwards, bytes and
// modification time, so that a mode that must write nothing is caught
// touching anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "entry_state.h"
#include "expected_tables.h"
#include "scratch_dir.h"

// Windows has neither FIFOs nor links to devices here, nor GMP for the
// exact oracle: the Windows build takes the example's report from the file
// that the Linux build checks against the oracle.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "real.h"
#include "report_oracle.h"
#define TUNETAB_DEVICE_CASES 1
#else
#define TUNETAB_DEVICE_CASES 0
#endif

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

const std::string kIfSentinel = "; earlier iftable.inc\r\n";
const std::string kDecadesSentinel = "; earlier decades.inc\r\n";

enum class Setup {
  kEmpty,         // nothing at all
  kListOnly,      // the example nums.txt, no tables
  kCurrent,       // the example nums.txt and its tables
  kStale,         // the example nums.txt and earlier tables
  kUnreadable,    // the example nums.txt, a directory named iftable.inc
  kListIsADir,    // a directory named nums.txt
  kClockZero,     // a nums.txt whose clock line gives 0, earlier tables
  kSubdirectory,  // kCurrent inside "fw", an empty "empty", a file "plain"
  kDevices,       // the example nums.txt, iftable.inc a link to a zero device, decades.inc a FIFO
};

void Prepare(const fs::path& dir, Setup setup) {
  const auto list = [&](const fs::path& at) { WriteBytes(at / "nums.txt", ExampleListFile()); };
  const auto current = [&](const fs::path& at) {
    list(at);
    WriteBytes(at / "iftable.inc", std::string(kExampleIfTable));
    WriteBytes(at / "decades.inc", ExampleDecadesTable());
  };
  const auto stale = [&](const fs::path& at) {
    WriteBytes(at / "iftable.inc", kIfSentinel);
    WriteBytes(at / "decades.inc", kDecadesSentinel);
  };
  switch (setup) {
    case Setup::kEmpty:
      break;
    case Setup::kListOnly:
      list(dir);
      break;
    case Setup::kCurrent:
      current(dir);
      break;
    case Setup::kStale:
      list(dir);
      stale(dir);
      break;
    case Setup::kUnreadable:
      list(dir);
      fs::create_directory(dir / "iftable.inc");
      WriteBytes(dir / "decades.inc", ExampleDecadesTable());
      break;
    case Setup::kListIsADir:
      fs::create_directory(dir / "nums.txt");
      break;
    case Setup::kClockZero:
      WriteBytes(dir / "nums.txt", "0 MHz\r\n8.9985\r\n10\r\n100\r\n");
      stale(dir);
      break;
    case Setup::kSubdirectory:
      fs::create_directory(dir / "fw");
      current(dir / "fw");
      fs::create_directory(dir / "empty");
      WriteBytes(dir / "plain", "x");
      break;
    case Setup::kDevices:
#if TUNETAB_DEVICE_CASES
      list(dir);
      MakeCharacterDevice(dir / "zero", 1, 5);  // its own, never the machine's
      fs::create_symlink("zero", dir / "iftable.inc");
      EXPECT_EQ(::mkfifo((dir / "decades.inc").c_str(), 0644), 0);
#endif
      break;
  }
}

const fs::path kExampleReportFile = fs::path(TUNETAB_SOURCE_DIR) / "tests" / "example_report.txt";

#if TUNETAB_DEVICE_CASES
// The report the example gives, from the exact oracle.
std::string ExampleReport() {
  const Real clock = RealFromInteger(180'000'000);
  std::vector<WordRecord> records = {{"iftable.inc", RealFromInteger(8'998'500), 0x0CCC40FD}};
  std::int32_t f = 10;
  for (const WordBlock& block : kExampleDecadeBlocks) {
    f *= 10;
    records.push_back({"decades.inc", RealFromInteger(f),
                       static_cast<TuningWord>(std::stoul(std::string(block.word), nullptr, 16))});
  }
  return OracleReport(clock, records);
}

TEST(ExampleReportFile, IsTheOraclesReport) {
  EXPECT_EQ(ReadBytes(kExampleReportFile), ExampleReport());
}
#else
std::string ExampleReport() { return ReadBytes(kExampleReportFile); }
#endif

const std::string kStaleFindings =
    "iftable.inc: differs at line 1\n"
    "  expected: ;------------------------------------------------------------------------\\r\\n\n"
    "  found: ; earlier iftable.inc\\r\\n\n"
    "decades.inc: differs at line 1\n"
    "  expected: ;------------------------------------------------------------------------\\r\\n\n"
    "  found: ; earlier decades.inc\\r\\n\n";

std::string Repeated(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// The host's messages in the failure sentences (on Windows those of Wine).
#ifdef _WIN32
constexpr const char* kNotFound = "File not found";
constexpr const char* kNotADirectory = "Directory name invalid";
const std::string kUnreadableTable = "tunetab: cannot open 'iftable.inc': Access denied\n";
const std::string kListIsADirectory = "tunetab: cannot open 'nums.txt': Access denied\n";
#else
constexpr const char* kNotFound = "No such file or directory";
constexpr const char* kNotADirectory = "Not a directory";
const std::string kUnreadableTable = "tunetab: cannot read 'iftable.inc': Is a directory\n";
const std::string kListIsADirectory = "tunetab: cannot open 'nums.txt': Is a directory\n";
#endif

const std::string kNoListHint =
    "tunetab: nums.txt not found; tunetab without options asks for the clock and the "
    "intermediate frequency and creates it\n"
    "tunetab: cannot open 'nums.txt': " +
    std::string(kNotFound) + "\n";
const std::string kClockZero = "tunetab: the clock is 0 (nums.txt line 1)\n";

struct OptionCase {
  std::string name;
  Setup setup;
  std::vector<std::string> arguments;
  int exit_code = 0;
  std::string out;  // exactly, unless report is set
  int report = 0;   // stdout is the one fatal error report with this code
  std::string err;
  std::map<std::string, std::string> written;  // entries that change, and their bytes
  std::string input;                           // standard input
  bool tries_to_write = false;  // a run that fails: "." may change, its files must not
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

OptionCase Usage(std::string name, Setup setup, std::vector<std::string> arguments,
                 const std::string& error) {
  return {std::move(name),       setup, std::move(arguments),
          kUsageExitCode,        "",    0,
          std::string(UsageErrorText(error)), {},    ""};
}

OptionCase Fails(std::string name, Setup setup, std::vector<std::string> arguments, int code,
                 std::string err = "") {
  return {std::move(name), setup, std::move(arguments), code, "", code, std::move(err), {}, ""};
}

std::vector<OptionCase> OptionCases() {
  const std::string example_if(kExampleIfTable);
  const std::string example_decades = ExampleDecadesTable();
  const std::map<std::string, std::string> example_tables = {{"iftable.inc", example_if},
                                                             {"decades.inc", example_decades}};
  std::vector<OptionCase> cases = {
      // Help and version touch nothing, wherever they stand.
      {"Help", Setup::kStale, {"--help"}, 0, HelpText(), 0, "", {}, ""},
      {"ShortHelp", Setup::kEmpty, {"-h"}, 0, HelpText(), 0, "", {}, ""},
      {"HelpAfterOtherOptions",
       Setup::kStale,
       {"-c", "-r", "--help"},
       0,
       HelpText(),
       0,
       "",
       {},
       ""},
      {"Version", Setup::kStale, {"--version"}, 0, VersionText(), 0, "", {}, ""},
      {"ShortVersion", Setup::kEmpty, {"-V"}, 0, VersionText(), 0, "", {}, ""},

      // The check: silent and 0 when current, 1 and one finding per table otherwise.
      {"CheckCurrent", Setup::kCurrent, {"--check"}, 0, "", 0, "", {}, ""},
      {"CheckStale", Setup::kStale, {"-c"}, 1, kStaleFindings, 0, "", {}, ""},
      {"CheckMissing",
       Setup::kListOnly,
       {"-c"},
       1,
       "iftable.inc: missing\ndecades.inc: missing\n",
       0,
       "",
       {},
       ""},
      Fails("CheckUnreadableTable", Setup::kUnreadable, {"-c"}, 5, kUnreadableTable),
      Fails("CheckWithoutListFile", Setup::kEmpty, {"-c"}, 2, kNoListHint),
      Fails("CheckListFileIsADirectory", Setup::kListIsADir, {"--check"}, 5, kListIsADirectory),
      Fails("CheckFatalErrorOfTheWords", Setup::kClockZero, {"-c"}, 200, kClockZero),

      {"CheckEndlessDeviceAndFifo",
       Setup::kDevices,
       {"-c"},
       1,
       "iftable.inc: differs at line 1\n"
       "  expected: ;------------------------------------------------------------------------"
       "\\r\\n\n  found: " +
           Repeated("\\x00", kExampleIfTable.size() + 4096) +
           "\n"
           "decades.inc: differs at line 1\n"
           "  expected: ;------------------------------------------------------------------------"
           "\\r\\n\n  found: (end of file)\n",
       0,
       "",
       {},
       ""},

      // The report: after the run's own writing, or instead of it with --check.
      {"ReportRunWritesTheTables",
       Setup::kStale,
       {"--report"},
       0,
       ExampleReport(),
       0,
       "",
       example_tables,
       ""},
      {"ReportRunWithoutTables",
       Setup::kListOnly,
       {"-r"},
       0,
       ExampleReport(),
       0,
       "",
       example_tables,
       ""},
      {"ReportWithCheckWritesNothing",
       Setup::kStale,
       {"-c", "-r"},
       1,
       ExampleReport() + kStaleFindings,
       0,
       "",
       {},
       ""},
      {"ReportWithCheckCurrent", Setup::kCurrent, {"-rc"}, 0, ExampleReport(), 0, "", {}, ""},
      Fails("ReportWithoutListFile", Setup::kEmpty, {"-r"}, 2, kNoListHint),
      Fails("ReportWithCheckAndUnreadableTable", Setup::kUnreadable, {"-cr"}, 5, kUnreadableTable),

      // Another directory.
      {"DirectoryRun",
       Setup::kSubdirectory,
       {"-C", "fw"},
       0,
       "",
       0,
       "",
       {{"fw/iftable.inc", example_if}, {"fw/decades.inc", example_decades}},
       ""},
      {"DirectoryDialogue",
       Setup::kSubdirectory,
       {"--directory=empty"},
       0,
       "Give CLOCK frequency in MHz: \r\nGive intermediate frequency in MHz: \r\n",
       0,
       "",
       {{"empty/nums.txt", ExampleListFile()},
        {"empty/iftable.inc", example_if},
        {"empty/decades.inc", example_decades}},
       "180\n8.9985\n"},
      {"DirectoryCheck", Setup::kSubdirectory, {"-cCfw"}, 0, "", 0, "", {}, ""},
      {"DirectoryReportWithCheck",
       Setup::kSubdirectory,
       {"--directory", "fw", "-cr"},
       0,
       ExampleReport(),
       0,
       "",
       {},
       ""},
      Fails("DirectoryMissing", Setup::kSubdirectory, {"-C", "absent"}, 2,
            "tunetab: cannot enter directory 'absent': " + std::string(kNotFound) + "\n"),
      Fails("DirectoryIsAFile", Setup::kSubdirectory, {"-C", "plain"}, 3,
            "tunetab: cannot enter directory 'plain': " + std::string(kNotADirectory) + "\n"),
      Fails("DirectoryEmptyName", Setup::kSubdirectory, {"--directory="}, 2,
            "tunetab: cannot enter directory '': " + std::string(kNotFound) + "\n"),
      Fails("DirectoryWithoutListFileChecked", Setup::kSubdirectory, {"-C", "empty", "-c"}, 2,
            kNoListHint),

      // Input and output apart: the list file found from where the run starts
      // (after -C), the tables, the check and the dialogue in the output directory.
      {"InputAndOutputDirectory",
       Setup::kSubdirectory,
       {"-i", "fw/nums.txt", "-o", "empty"},
       0,
       "",
       0,
       "",
       {{"empty/iftable.inc", example_if}, {"empty/decades.inc", example_decades}},
       ""},
      {"InputAfterDirectoryOutputBesideIt",
       Setup::kSubdirectory,
       {"-C", "fw", "--input=nums.txt", "--output-dir=../empty"},
       0,
       "",
       0,
       "",
       {{"empty/iftable.inc", example_if}, {"empty/decades.inc", example_decades}},
       ""},
      {"InputAfterDirectoryTheLastOneCounts",
       Setup::kSubdirectory,
       {"-i", "plain", "-C", "empty", "-i", "../fw/nums.txt", "-r"},
       0,
       ExampleReport(),
       0,
       "",
       {{"empty/iftable.inc", example_if}, {"empty/decades.inc", example_decades}},
       ""},
      {"CheckInTheOutputDirectory",
       Setup::kSubdirectory,
       {"-c", "-i", "fw/nums.txt", "-o", "empty"},
       1,
       "iftable.inc: missing\ndecades.inc: missing\n",
       0,
       "",
       {},
       ""},
      {"CheckApartCurrent", Setup::kSubdirectory, {"-ci", "fw/nums.txt", "-ofw"}, 0, "", 0, "",
       {}, ""},
      {"DialogueWritesTheInput",
       Setup::kSubdirectory,
       {"--input=empty/list.txt", "--output-dir", "empty"},
       0,
       "Give CLOCK frequency in MHz: \r\nGive intermediate frequency in MHz: \r\n",
       0,
       "",
       {{"empty/list.txt", ExampleListFile()},
        {"empty/iftable.inc", example_if},
        {"empty/decades.inc", example_decades}},
       "180\n8.9985\n"},
      Fails("InputMissingChecked", Setup::kSubdirectory, {"-c", "-i", "absent.txt"}, 2,
            "tunetab: absent.txt not found; tunetab without options asks for the clock and the "
            "intermediate frequency and creates it\ntunetab: cannot open 'absent.txt': " +
                std::string(kNotFound) + "\n"),
      Fails("InputWithWarnings", Setup::kSubdirectory, {"-s", "-i", "plain", "-o", "empty"}, 106,
            "tunetab: plain:1: 'x' is not a number; the clock is 0\n"
            "tunetab: plain:2: the file ends before this line; the intermediate frequency is 0\n"
            "tunetab: plain gives no number on 2 lines, and --strict makes that fatal\n"),
      Fails("OutputDirectoryMissing", Setup::kSubdirectory, {"-i", "fw/nums.txt", "-o", "absent"},
            2, "tunetab: cannot enter directory 'absent': " + std::string(kNotFound) + "\n"),
      // A dropped folder, or a dropped nums.txt: the run in its folder.
      {"PathCheck", Setup::kSubdirectory, {"fw", "-c"}, 0, "", 0, "", {}, ""},
      {"ListFilePathCheck", Setup::kSubdirectory, {"-c", "fw/nums.txt"}, 0, "", 0, "", {}, ""},
      {"ListFileHereCheck", Setup::kCurrent, {"NUMS.TXT", "-c"}, 0, "", 0, "", {}, ""},
      {"PathAfterDoubleDashChecked",
       Setup::kSubdirectory,
       {"-cr", "--", "fw"},
       0,
       ExampleReport(),
       0,
       "",
       {},
       ""},
      Fails("PathIsAnotherFile", Setup::kSubdirectory, {"plain", "-c"}, 3,
            "tunetab: cannot enter directory 'plain': " + std::string(kNotADirectory) + "\n"),
      {"QuestionMarkHelp", Setup::kStale, {"-?"}, 0, HelpText(), 0, "", {}, ""},
      {"SlashQuestionMarkHelp", Setup::kEmpty, {"/?"}, 0, HelpText(), 0, "", {}, ""},
  };
  // Usage errors: nothing read, nothing written, in a full and in an empty directory.
  for (const Setup setup : {Setup::kStale, Setup::kEmpty}) {
    const std::string where = setup == Setup::kStale ? "WithTables" : "InAnEmptyDirectory";
    const std::vector<OptionCase> usage = {
        Usage("UnknownLongOption", setup, {"--bogus"}, "unknown option '--bogus'"),
        Usage("UnknownShortOption", setup, {"-x"}, "unknown option '-x'"),
        Usage("UnknownOptionInABundle", setup, {"-cq"}, "unknown option '-q'"),
        Usage("SecondPath", setup, {"-c", "one", "two"},
              "unexpected argument 'two': the directory is given already"),
        Usage("PathAndDirectoryOption", setup, {"nums.txt", "-C", "."},
              "unexpected argument 'nums.txt': the directory is given already"),
        Usage("SingleDash", setup, {"-"}, "unexpected argument '-'"),
        Usage("DirectoryWithoutArgument", setup, {"-C"}, "option '-C' needs an argument"),
        Usage("LongDirectoryWithoutArgument", setup, {"-c", "--directory"},
              "option '--directory' needs an argument"),
        Usage("ArgumentToCheck", setup, {"--check=now"}, "option '--check' takes no argument"),
        Usage("InputWithoutArgument", setup, {"-c", "-i"}, "option '-i' needs an argument"),
        Usage("InputEmpty", setup, {"--input="}, "option '--input' needs a file name"),
        Usage("OutputDirectoryEmpty", setup, {"-o", ""},
              "option '--output-dir' needs a directory name"),
        Usage("ErrorAfterHelp", setup, {"--help", "-Z"}, "unknown option '-Z'"),
        Usage("ErrorAfterVersion", setup, {"-V", "-Z"}, "unknown option '-Z'"),
    };
    for (OptionCase c : usage) {
      c.name += where;
      cases.push_back(std::move(c));
    }
  }
  OptionCase failed_run =
      Fails("ReportAfterAFatalError", Setup::kClockZero, {"-r"}, 200, kClockZero);
  failed_run.tries_to_write = true;
  cases.push_back(failed_run);
  if (!TUNETAB_DEVICE_CASES) {
    std::erase_if(cases, [](const OptionCase& c) { return c.setup == Setup::kDevices; });
  }
  return cases;
}

void ExpectFatalReport(const std::string& out, int code) {
  static const std::regex report(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out, match, report)) << out;
  EXPECT_EQ(std::stoi(match[1]), code);
}

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, PrintsExitsAndTouchesOnlyWhatItMust) {
  const OptionCase& c = GetParam();
  const ScratchDir dir;
  Prepare(dir.path(), c.setup);
  AgeEverything(dir.path());
  const Snapshot before = Take(dir.path());

  std::vector<std::string> argv = {TUNETAB_BINARY};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const ChildResult result = RunChild(argv, dir.path(), c.input);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  if (c.report != 0) {
    ExpectFatalReport(result.out, c.report);
  } else {
    EXPECT_EQ(result.out, HostLineEnds(c.out));
  }
  EXPECT_EQ(result.err, HostLineEnds(c.err));

  Snapshot after = Take(dir.path());
  for (const auto& [name, bytes] : c.written) {
    ASSERT_TRUE(after.contains(name)) << name;
    EXPECT_EQ(after[name].bytes, bytes) << name;
    after.erase(name);
  }
  Snapshot unchanged = before;
  std::set<std::string> written_in;  // directories that gain or replace entries
  if (c.tries_to_write) written_in.insert(".");
  for (const auto& [name, bytes] : c.written) {
    unchanged.erase(name);
    const std::string parent = fs::path(name).parent_path().string();
    written_in.insert(parent.empty() ? "." : parent);
  }
  EXPECT_EQ(after.size(), unchanged.size());
  for (const auto& [name, state] : unchanged) {
    ASSERT_TRUE(after.contains(name)) << name << " is gone";
    EXPECT_EQ(after[name].bytes, state.bytes) << name;
    if (!written_in.contains(name)) {
      EXPECT_EQ(after[name].mtime_ns, state.mtime_ns) << name << " changed";
    }
  }
  for (const auto& [name, state] : after) {
    EXPECT_TRUE(unchanged.contains(name)) << name << " was created";
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, OptionTable, ::testing::ValuesIn(OptionCases()),
                         [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tunetab::testing

#if TUNETAB_DEVICE_CASES
namespace tunetab::testing {
namespace {

// Standard output that refuses every write: no mode reports success.
struct FullOutputCase {
  std::string name;
  std::string arguments;
  int exit_code;
};

void PrintTo(const FullOutputCase& c, std::ostream* os) { *os << c.name; }

class FullStandardOutput : public ::testing::TestWithParam<FullOutputCase> {};

TEST_P(FullStandardOutput, EndsWithAWriteError) {
  const FullOutputCase& c = GetParam();
  const ScratchDir dir;
  Prepare(dir.path(), Setup::kStale);
  MakeCharacterDevice(dir / "full", 1, 7);  // a full device of its own, never the machine's
  const std::string command =
      std::string("exec '") + TUNETAB_BINARY + "' " + c.arguments + " >full";
  const ChildResult result = RunChild({"sh", "-c", command}, dir.path());
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FullStandardOutput,
                         ::testing::Values(FullOutputCase{"Help", "--help", 101},
                                           FullOutputCase{"Version", "-V", 101},
                                           FullOutputCase{"Report", "-r", 101},
                                           FullOutputCase{"CheckFindings", "-c", 101},
                                           FullOutputCase{"ReportWithCheck", "-cr", 101}),
                         [](const auto& case_info) { return case_info.param.name; });

// With -o the lock is that of the output directory: a lock held on the
// directory of the input does not hold the run up, one held on the output
// directory does, and the tables there stay as they were. A table is never
// written onto the input, named from wherever.
TEST(OutputDirectory, TakesTheLockAndGuardsTheInput) {
  const ScratchDir dir;
  fs::create_directory(dir / "src");
  fs::create_directory(dir / "out");
  WriteBytes(dir / "src" / "nums.txt", ExampleListFile());
  const auto locked = [](const fs::path& at) {
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  };
  const std::vector<std::string> run = {TUNETAB_BINARY, "-i", "src/nums.txt", "-o", "out"};
  int held = locked(dir / "src");
  const ChildResult beside = RunChild(run, dir.path());
  ::close(held);
  EXPECT_EQ(beside.exit_code, 0) << beside.err;
  EXPECT_EQ(ReadBytes(dir / "out" / "iftable.inc"), std::string(kExampleIfTable));

  WriteBytes(dir / "out" / "iftable.inc", kIfSentinel);
  held = locked(dir / "out");
  const ChildResult waited = RunChild(run, dir.path());
  ::close(held);
  EXPECT_EQ(waited.exit_code, 33) << waited.err;
  EXPECT_EQ(ReadBytes(dir / "out" / "iftable.inc"), kIfSentinel);

  WriteBytes(dir / "out" / "decades.inc", kDecadesSentinel);
  for (const std::vector<std::string>& onto_input :
       {std::vector<std::string>{TUNETAB_BINARY, "-i", "out/iftable.inc", "-o", "out"},
        {TUNETAB_BINARY, "-C", "src", "-i", "../out/decades.inc", "-o", "../out"}}) {
    const ChildResult onto = RunChild(onto_input, dir.path());
    EXPECT_EQ(onto.exit_code, 5) << onto.err;
    EXPECT_EQ(ReadBytes(dir / "out" / "iftable.inc"), kIfSentinel);
    EXPECT_EQ(ReadBytes(dir / "out" / "decades.inc"), kDecadesSentinel);
    EXPECT_NE(onto.err.find("is the same file as"), std::string::npos) << onto.err;
  }

  // A starting directory that no longer exists has no path to find the
  // input from: the run ends before it enters the output directory.
  const std::string gone = std::string("mkdir gone && cd gone && rmdir ../gone && exec '") +
                           TUNETAB_BINARY + "' -o '" + (dir / "out").string() + "'";
  const ChildResult lost = RunChild({"sh", "-c", gone}, dir.path());
  EXPECT_EQ(lost.exit_code, 2) << lost.err;
  EXPECT_EQ(lost.err,
            "tunetab: cannot find the current directory for 'nums.txt': No such file or "
            "directory\n");
  EXPECT_EQ(ReadBytes(dir / "out" / "iftable.inc"), kIfSentinel);
  EXPECT_EQ(EntryNames(dir / "out"), (std::set<std::string>{"iftable.inc", "decades.inc"}));
}

}  // namespace
}  // namespace tunetab::testing
#endif
