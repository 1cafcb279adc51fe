// SPDX-License-Identifier: MIT
// The command line parser: every option in its forms, bundles, "--", and
// every kind of usage error with the argument it names.
#include "command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_printing.h"
#include "failure.h"

namespace tunetab {
namespace {

// Feeds word lists to the command line parser and compares the action, the options and the exact
// error sentence, then checks the help, version and usage texts. Most forms are rows of one table,
// built by Runs, Shows and Refuses and checked by a single parameterized test. Options that the
// table has no column for, such as the format, the measured value and the input and output paths,
// have tests of their own with local case lists. Parse fixes the parameter type as a vector, so
// that a braced list of words can be passed straight in.
CommandLine Parse(const std::vector<std::string_view>& words) { return ParseCommandLine(words); }

// Keeps "not given" apart from "given but empty": a null data pointer means that no directory was
// named, while --directory= yields an empty string that is not null. Comparing the text alone
// would make the two look alike.
std::optional<std::string> DirectoryOf(const CommandLine& line) {
  if (line.options.directory.data() == nullptr) return std::nullopt;
  return std::string(line.options.directory);
}

struct ParseCase {
  std::string name;
  // The views do not own their text; the rows are built from string literals, which live as long
  // as the program.
  std::vector<std::string_view> arguments;
  Action action = Action::kRun;
  std::optional<std::string> directory;
  bool check = false;
  bool report = false;
  std::string error;  // kUsageError only
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// A row that must parse to a run. The error is left empty and is compared too, so a run that
// carries an error sentence fails.
ParseCase Runs(std::string name, std::vector<std::string_view> arguments,
               std::optional<std::string> directory, bool check, bool report) {
  return {
      std::move(name), std::move(arguments), Action::kRun, std::move(directory), check, report, ""};
}

// A row that must end in help or version. The directory and the two flags are only fillers here,
// as the test stops before it compares options for such rows.
ParseCase Shows(std::string name, std::vector<std::string_view> arguments, Action action) {
  return {std::move(name), std::move(arguments), action, std::nullopt, false, false, ""};
}

// A row that must be refused with exactly this sentence, so rewording a message in the parser
// means changing its rows here.
ParseCase Refuses(std::string name, std::vector<std::string_view> arguments, std::string error) {
  return {std::move(name), std::move(arguments), Action::kUsageError, std::nullopt, false,
          false,           std::move(error)};
}

// The rows pin down how an argument is found. In -crC dir the letters c and r are flags and C, the
// last, takes the next word; in -Ccr the C comes first and takes the rest, "cr", so neither flag
// is set. A next word is taken even if it looks like an option: --directory -c names the directory
// "-c". An abbreviated long option is reported under its full name, so --dir without an argument
// complains about '--directory'.
std::vector<ParseCase> ParseCases() {
  // Two bare bools side by side are easy to swap; the names show which column of a row is set.
  constexpr bool kCheck = true;
  constexpr bool kReport = true;
  // Precedence shows in the rows: of -V and -h the first wins, but a later error beats an earlier
  // --help. A repeated directory option replaces the former, whereas a path word and -C exclude
  // each other, and in either order the sentence names the path word. A path loses a final
  // nums.txt and keeps its separator, so fw/nums.txt gives "fw/", and a bare nums.txt gives ".".
  // With a slash after it, the name counts as a directory and stays. The help word -? works alone,
  // not inside a bundle.
  return {
      Runs("NoArguments", {}, std::nullopt, false, false),
      Runs("DoubleDashAlone", {"--"}, std::nullopt, false, false),
      Runs("ShortCheck", {"-c"}, std::nullopt, kCheck, false),
      Runs("LongCheck", {"--check"}, std::nullopt, kCheck, false),
      Runs("ShortReport", {"-r"}, std::nullopt, false, kReport),
      Runs("LongReport", {"--report"}, std::nullopt, false, kReport),
      Runs("AbbreviatedLongOptions", {"--ch", "--rep"}, std::nullopt, kCheck, kReport),
      Runs("BundledShortOptions", {"-cr"}, std::nullopt, kCheck, kReport),
      Runs("DirectoryAsNextWord", {"-C", "dir"}, "dir", false, false),
      Runs("DirectoryInTheSameWord", {"-Cdir"}, "dir", false, false),
      Runs("DirectoryAtTheEndOfABundle", {"-crC", "dir"}, "dir", kCheck, kReport),
      Runs("DirectoryTakesTheRestOfABundle", {"-Ccr"}, "cr", false, false),
      Runs("LongDirectoryWithEquals", {"--directory=a b"}, "a b", false, false),
      Runs("LongDirectoryAsNextWord", {"--directory", "-c"}, "-c", false, false),
      Runs("EmptyDirectoryArgument", {"--directory="}, "", false, false),
      Runs("LastDirectoryWins", {"-C", "one", "--dir=two"}, "two", false, false),
      Runs("OptionsInAnyOrder", {"-r", "-C", "x", "--check"}, "x", kCheck, kReport),
      Shows("ShortHelp", {"-h"}, Action::kHelp),
      Shows("LongHelp", {"--help"}, Action::kHelp),
      Shows("AbbreviatedHelp", {"--he"}, Action::kHelp),
      Shows("ShortVersion", {"-V"}, Action::kVersion),
      Shows("LongVersion", {"--version"}, Action::kVersion),
      Shows("HelpAmongOtherOptions", {"-c", "--help", "-C", "x"}, Action::kHelp),
      Shows("FirstOfHelpAndVersionWins", {"-V", "-h"}, Action::kVersion),
      Refuses("UnknownLongOption", {"--bogus"}, "unknown option '--bogus'"),
      Refuses("UnknownLongOptionWithArgument", {"--bogus=1"}, "unknown option '--bogus'"),
      Refuses("UnknownShortOption", {"-x"}, "unknown option '-x'"),
      Refuses("UnknownShortOptionInABundle", {"-cxr"}, "unknown option '-x'"),
      Refuses("ShortOptionsAreCaseSensitive", {"-v"}, "unknown option '-v'"),
      Refuses("LongOptionsAreCaseSensitive", {"--Help"}, "unknown option '--Help'"),
      Refuses("TripleDash", {"---check"}, "unknown option '---check'"),
      // A path word, as a dropped file or folder arrives: the directory to
      // work in, a path to nums.txt (in any case) its folder.
      Runs("PathIsTheDirectory", {"C:\\t"}, "C:\\t", false, false),
      Runs("PathAfterOptions", {"-c", "fw/"}, "fw/", kCheck, false),
      Runs("PathBeforeOptions", {"fw", "-r"}, "fw", false, kReport),
      Runs("ListFileAloneIsHere", {"nums.txt"}, ".", false, false),
      Runs("ListFilePathIsItsFolder", {"fw/nums.txt"}, "fw/", false, false),
      Runs("ListFileInTheRoot", {"/nums.txt"}, "/", false, false),
      Runs("ListFileNameInAnyCase", {"a b/NUMS.TXT"}, "a b/", false, false),
      Runs("OtherFileIsTakenAsItIs", {"fw/iftable.inc"}, "fw/iftable.inc", false, false),
      Runs("ListFileAsADirectoryName", {"fw/nums.txt/"}, "fw/nums.txt/", false, false),
      Runs("LongerNameIsNoListFile", {"fw/xnums.txt"}, "fw/xnums.txt", false, false),
#ifdef _WIN32
      Runs("ListFileDroppedOnWindows", {"C:\\t\\nums.txt"}, "C:\\t\\", false, false),
      Runs("ListFileOnADrive", {"C:nums.txt"}, "C:", false, false),
#else
      Runs("BackslashIsPartOfANameOnPosix", {"t\\nums.txt"}, "t\\nums.txt", false, false),
#endif
      Runs("WordAfterDoubleDashIsAPath", {"--", "-c"}, "-c", false, false),
      Shows("QuestionMarkHelp", {"-?"}, Action::kHelp),
      Shows("SlashQuestionMarkHelp", {"/?"}, Action::kHelp),
      Shows("QuestionMarkAfterOptions", {"-c", "/?"}, Action::kHelp),
      Refuses("SecondPath", {"one", "two"},
              "unexpected argument 'two': the directory is given already"),
      Refuses("PathAndDirectoryOption", {"-C", "one", "two"},
              "unexpected argument 'two': the directory is given already"),
      Refuses("DirectoryOptionAfterAPath", {"two", "-C", "one"},
              "unexpected argument 'two': the directory is given already"),
      Refuses("SingleDash", {"-"}, "unexpected argument '-'"),
      Refuses("EmptyWord", {""}, "unexpected argument ''"),
      Refuses("QuestionMarkInABundle", {"-c?"}, "unknown option '-?'"),
      Refuses("ShortDirectoryWithoutArgument", {"-C"}, "option '-C' needs an argument"),
      Refuses("BundledDirectoryWithoutArgument", {"-cC"}, "option '-C' needs an argument"),
      Refuses("LongDirectoryWithoutArgument", {"--directory"},
              "option '--directory' needs an argument"),
      Refuses("AbbreviationNamedInFull", {"--dir"}, "option '--directory' needs an argument"),
      Refuses("ArgumentToAnOptionWithout", {"--check=yes"}, "option '--check' takes no argument"),
      Refuses("ArgumentToHelp", {"--help=all"}, "option '--help' takes no argument"),
      Refuses("ErrorWinsOverHelp", {"--help", "--bogus"}, "unknown option '--bogus'"),
  };
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheActionAndOptions) {
  const ParseCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action);
  // Compared for every row, so runs and help must leave the sentence empty.
  EXPECT_EQ(line.error, c.error);
  // Options count only for a run: -c --help -C x is accepted here whatever it leaves in them.
  if (c.action != Action::kRun) return;
  EXPECT_EQ(DirectoryOf(line), c.directory);
  EXPECT_EQ(line.options.check, c.check);
  EXPECT_EQ(line.options.report, c.report);
}

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits and underscores. The rows under _WIN32 and its #else make the list differ between
// platforms.
INSTANTIATE_TEST_SUITE_P(CommandLine, ParseTable, ::testing::ValuesIn(ParseCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// The options of the formats, the words and the calibration.
TEST(CommandLine, FormatNearestAndMeasured) {
  // No words at all gives the defaults that the rest of this test departs from.
  const CommandLine plain = ParseCommandLine({});
  EXPECT_EQ(plain.options.format, TableFormat::kPic);
  EXPECT_FALSE(plain.options.nearest);
  EXPECT_FALSE(plain.options.measured);
  // Five spellings of one request, C format with nearest. In -nf c the bundle ends in the option
  // that takes the next word, and in the last list the second -f replaces pic. The first list
  // spells out its type because the element type of the braced list is deduced from it.
  for (const std::vector<std::string_view>& words : {std::vector<std::string_view>{"-fc", "-n"},
                                                     {"--format=c", "--nearest"},
                                                     {"--form", "c", "--near"},
                                                     {"-nf", "c"},
                                                     {"-f", "pic", "-f", "c", "-n"}}) {
    const CommandLine line = ParseCommandLine(words);
    EXPECT_EQ(line.action, Action::kRun) << line.error;
    EXPECT_EQ(line.options.format, TableFormat::kC);
    EXPECT_TRUE(line.options.nearest);
  }
  EXPECT_EQ(Parse({"-f", "pic"}).options.format, TableFormat::kPic);

  // The argument splits at the equals sign: the part before it becomes the frequency, 10000000,
  // and the whole text is kept as the argument. With no equals sign, as in --measured=8998493, the
  // frequency stays unset.
  const CommandLine measured = Parse({"-nm", "10000000=9999989.5", "-C", "fw"});
  ASSERT_EQ(measured.action, Action::kRun) << measured.error;
  ASSERT_TRUE(measured.options.measured);
  EXPECT_EQ(measured.options.measured->frequency, RealFromInteger(10'000'000));
  EXPECT_EQ(measured.options.measured->argument, "10000000=9999989.5");
  EXPECT_EQ(Parse({"--measured=8998493"}).options.measured->frequency, std::nullopt);

  struct Refused {
    std::vector<std::string_view> words;
    std::string error;
  };
  // A bad value is reported under the long name even when the short one was typed, but a missing
  // value under the option as typed, so -nf complains about '-f'. The format is case-sensitive: c
  // is accepted, C is not. The clash of --measured with --check or --report is found in either
  // order, also in the bundle -rm1, where m takes "1".
  for (const Refused& c : {
           Refused{{"-f", "C"}, "invalid argument 'C' for '--format': give pic or c"},
           Refused{{"--format="}, "invalid argument '' for '--format': give pic or c"},
           Refused{{"--format"}, "option '--format' needs an argument"},
           Refused{{"-nf"}, "option '-f' needs an argument"},
           Refused{{"--nearest=1"}, "option '--nearest' takes no argument"},
           Refused{{"-m", "0"},
                   "invalid argument '0' for '--measured': HZ must be a positive number of Hz"},
           Refused{{"--measured"}, "option '--measured' needs an argument"},
           Refused{{"-m", "1", "-c"}, "option '--measured' takes no '--check' or '--report'"},
           Refused{{"-rm1"}, "option '--measured' takes no '--check' or '--report'"},
           Refused{{"--help", "-f", "x"}, "invalid argument 'x' for '--format': give pic or c"},
       }) {
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.action, Action::kUsageError) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

// The list file and the directory of the tables, in every form; the last
// of each counts.
TEST(CommandLine, InputAndOutputDirectory) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Null when the option is not given. EXPECT_STREQ treats null as equal to null alone, so an
    // empty string does not pass for it.
    const char* input;
    const char* output;
  };
  // Only the first equals sign separates, so --output-dir=o=1 gives "o=1". In the last case -ci
  // one sets the input, -i two replaces it, and -oa gives way to -ob.
  for (const Case& c : {Case{{"-i", "a.txt"}, "a.txt", nullptr},
                        Case{{"-ia.txt", "-o", "out"}, "a.txt", "out"},
                        Case{{"--input=a b", "--output-dir=o=1"}, "a b", "o=1"},
                        Case{{"--in", "-c", "--out", "x"}, "-c", "x"},
                        Case{{"-ci", "one", "-i", "two", "-oa", "-ob"}, "two", "b"}}) {
    const CommandLine line = Parse(c.arguments);
    ASSERT_EQ(line.action, Action::kRun) << line.error;
    EXPECT_STREQ(line.options.input, c.input);
    EXPECT_STREQ(line.options.output_directory, c.output);
    // Neither option may stand in for the working directory, which must still count as not given.
    EXPECT_EQ(line.options.directory.data(), nullptr);
  }
  // A missing argument and an empty one get different sentences, and the empty one is refused here
  // although --directory= accepts it. In -co the o ends the bundle with no word after it, so it
  // lacks its argument.
  for (const auto& [arguments, error] :
       {std::pair<std::vector<std::string_view>, std::string>{{"-i"},
                                                              "option '-i' needs an argument"},
        {{"--output-dir"}, "option '--output-dir' needs an argument"},
        {{"-i", ""}, "option '--input' needs a file name"},
        {{"--output-dir="}, "option '--output-dir' needs a directory name"},
        {{"-co"}, "option '-o' needs an argument"}}) {
    EXPECT_EQ(Parse(arguments).error, error);
  }
}

TEST(CommandLineTexts, HelpNamesEveryOptionOnItsOwnLineAndTheManual) {
  const std::string help = HelpText();
  // The leading newline and two blanks tie each option to the start of a line. Most needles end in
  // a blank, as the description follows on that line; those for -m and -t end in a newline, as
  // nothing else may share the line.
  for (const char* option :
       {"\n  -C, --directory=DIR ", "\n  -c, --check ", "\n  -r, --report ",
        "\n  -f, --format=FORMAT ", "\n  -n, --nearest ", "\n  -m, --measured=[FREQUENCY=]HZ\n",
        "\n  -i, --input=FILE ", "\n  -o, --output-dir=DIR ", "\n  -t, --tolerance=PERCENT\n",
        "\n  -h, --help ", "\n  -V, --version "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the usage line.
  EXPECT_EQ(help.rfind("Usage: tunetab [OPTION]... [DIR]\n", 0), 0u) << help;
#ifdef _WIN32
  EXPECT_NE(help.find("\nManual: README.txt"), std::string::npos) << help;
#else
  EXPECT_NE(help.find("\nManual: man tunetab (before installing: man -l man/tunetab.1)\n"),
            std::string::npos)
      << help;
#endif
  EXPECT_EQ(help.find('\r'), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
}

// The version as the top CMakeLists.txt gives it in project(), read as text;
// the built tool prints VersionText() (the end-to-end Version case).
std::string ProjectVersion() {
  std::ifstream file(std::string(TUNETAB_SOURCE_DIR) + "/CMakeLists.txt");
  // The parentheses around the first iterator keep this from being read as a function declaration.
  // A file that cannot be opened gives an empty text, hence no match and an empty version.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  static const std::regex project(R"(project\(tunetab VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )])");
  std::smatch match;
  return std::regex_search(text, match, project) ? match.str(1) : "";
}

TEST(CommandLineTexts, VersionIsTheProjectVersionThenCopyrightAndLicence) {
  const std::string version = VersionText();
  // Checked first, so that an unreadable or changed CMakeLists.txt is reported as such and not as
  // a wrong version text.
  ASSERT_NE(ProjectVersion(), "");
  // Takes the first line with its newline. Without a newline, npos + 1 wraps to 0, the piece is
  // empty and the comparison fails.
  EXPECT_EQ(version.substr(0, version.find('\n') + 1), "tunetab " + ProjectVersion() + "\n");
  const std::string second = version.substr(version.find('\n') + 1);
  EXPECT_NE(second.find("Copyright"), std::string::npos) << second;
  EXPECT_NE(second.find("the tunetab authors"), std::string::npos) << second;
  EXPECT_NE(second.find("MIT"), std::string::npos) << second;
  EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 2);
}

TEST(CommandLineTexts, UsageErrorIsOneLineThenThePointerToHelp) {
  // The sentence goes in bare; the program name, the line end and the hint come from
  // UsageErrorText.
  EXPECT_EQ(UsageErrorText("unknown option '-x'"),
            "tunetab: unknown option '-x'\nTry 'tunetab --help'.\n");
}

// argv as main gets it: the words after the program name, the directory
// pointing into its word.
TEST(CommandLine, ReadsArgvAfterTheProgramName) {
  const char* const argv[] = {"tunetab", "-rC", "dir", "--measured=10=11", nullptr};
  // The count decides how far argv is read. With 4 the word --measured is seen and clashes with
  // the r of -rC; with 3, below, the same array ends at "dir" and is a plain run.
  const CommandLine line = ParseCommandLine(4, argv);
  ASSERT_EQ(line.action, Action::kUsageError);
  EXPECT_EQ(line.error, "option '--measured' takes no '--check' or '--report'");
  const CommandLine run = ParseCommandLine(3, argv);
  ASSERT_EQ(run.action, Action::kRun) << run.error;
  EXPECT_EQ(run.options.directory, argv[2]);
  EXPECT_TRUE(run.options.report);
  EXPECT_EQ(ParseCommandLine(1, argv).action, Action::kRun);
  // A count of 0 has not even a program name to skip and must still give a run with no words.
  EXPECT_EQ(ParseCommandLine(0, argv).action, Action::kRun);
  const char* const joined[] = {"tunetab", "--directory=a b", nullptr};
  // The prefix --directory= is 12 characters long, so the value "a b" starts at offset 12 of the
  // word.
  EXPECT_EQ(ParseCommandLine(2, joined).options.directory, joined[1] + 12);
}

// A word is quoted as every quoted text of the tool is: control bytes
// escaped, and of a longer word its first 255 bytes, then "...".
// A word longer than a sentence shows keeps its first 128 and its last 127
// bytes, "..." between them, so that the sentence after it stays whole.
TEST(CommandLine, QuotesTheWordItRefusesAsFarAsItShowsOne) {
  const std::string fits(kMaxQuotedLength, 'a');
  const std::string longer = fits + "bc";
  // The longer word is two bytes over the limit: its first 128 bytes are kept, and its last 127
  // are 125 times a and then bc.
  const std::string shown_longer =
      std::string("'").append(128, 'a').append("...").append(125, 'a').append("bc'");
  const std::string huge(100'000, 'z');
  const std::string shown_huge =
      std::string("'").append(128, 'z').append("...").append(127, 'z').append("'");
  // The dashes count as part of the word, so its first 128 bytes are the two dashes and 126 times
  // a.
  const std::string long_option = std::string("--").append(longer);
  // The 2 is a start position, not a count: two letters are dropped to make room for the dashes,
  // so the word is exactly as long as the limit and is shown whole.
  const std::string long_enough_option = std::string("--").append(fits, 2);
  // The longest quoted word: every byte shown as four.
  const std::string controls(300, '\x01');
  // The cut counts bytes of the word, not the characters shown. The 300 control bytes shrink to
  // 128 and 127, each shown as four characters, which with the dots and quotes makes 512 + 3 + 508
  // + 2 = 1025.
  std::string shown_controls = "'";
  for (std::size_t i = 0; i < 128; ++i) shown_controls += "\\x01";
  shown_controls += "...";
  for (std::size_t i = 0; i < 127; ++i) shown_controls += "\\x01";
  shown_controls += "'";
  const std::string kGivenAlready = ": the directory is given already";
  struct Case {
    std::vector<std::string_view> words;
    std::string error;
  };
  // The leading "x" takes the place of the directory, so that the word after it is the one
  // refused.
  for (const Case& c : {
           Case{{"x", fits}, "unexpected argument '" + fits + "'" + kGivenAlready},
           Case{{"x", longer}, "unexpected argument " + shown_longer + kGivenAlready},
           Case{{"--", "x", huge}, "unexpected argument " + shown_huge + kGivenAlready},
           Case{{"x", "a\tb\n"}, "unexpected argument 'a\\tb\\n'" + kGivenAlready},
           Case{{long_option}, std::string("unknown option '--")
                                   .append(126, 'a')
                                   .append("...")
                                   .append(125, 'a')
                                   .append("bc'")},
           Case{{long_enough_option}, "unknown option '" + long_enough_option + "'"},
           Case{{"-\x01"}, "unknown option '-\\x01'"},
           Case{{"-f", longer}, "invalid argument " + shown_longer + " for '--format': give pic or c"},
           Case{{"-m", huge},
                "invalid argument " + shown_huge +
                    " for '--measured': HZ must be a positive number of Hz"},
           Case{{"-m", controls},
                "invalid argument " + shown_controls +
                    " for '--measured': HZ must be a positive number of Hz"},
           Case{{"-m", "\r"},
                "invalid argument '\\r' for '--measured': HZ must be a positive number of Hz"},
       }) {
    const CommandLine line = Parse(c.words);
    EXPECT_EQ(line.action, Action::kUsageError);
    EXPECT_EQ(line.error, c.error);
    // Even the longest quote must leave room for its whole sentence, both in the error and in the
    // usage text that wraps it.
    EXPECT_FALSE(line.error.truncated());
    EXPECT_FALSE(UsageErrorText(line.error.View()).truncated());
  }
}

}  // namespace
}  // namespace tunetab
