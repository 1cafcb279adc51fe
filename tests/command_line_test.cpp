// SPDX-License-Identifier: MIT
// The command line parser: every option in its forms, bundles, "--", and
// every kind of usage error with the argument it names.
#include "command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tunetab {
namespace {

struct ParseCase {
  std::string name;
  std::vector<std::string_view> arguments;
  Action action = Action::kRun;
  std::optional<std::string> directory;
  bool check = false;
  bool report = false;
  std::string error;  // kUsageError only
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

ParseCase Runs(std::string name, std::vector<std::string_view> arguments,
               std::optional<std::string> directory, bool check, bool report) {
  return {
      std::move(name), std::move(arguments), Action::kRun, std::move(directory), check, report, ""};
}

ParseCase Shows(std::string name, std::vector<std::string_view> arguments, Action action) {
  return {std::move(name), std::move(arguments), action, std::nullopt, false, false, ""};
}

ParseCase Refuses(std::string name, std::vector<std::string_view> arguments, std::string error) {
  return {std::move(name), std::move(arguments), Action::kUsageError, std::nullopt, false,
          false,           std::move(error)};
}

std::vector<ParseCase> ParseCases() {
  constexpr bool kCheck = true;
  constexpr bool kReport = true;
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
      Refuses("WordThatIsNoOption", {"nums.txt"}, "unexpected argument 'nums.txt'"),
      Refuses("SingleDash", {"-"}, "unexpected argument '-'"),
      Refuses("EmptyWord", {""}, "unexpected argument ''"),
      Refuses("WordAfterDoubleDash", {"--", "-c"}, "unexpected argument '-c'"),
      Refuses("WordAfterOptions", {"-c", "extra"}, "unexpected argument 'extra'"),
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
  EXPECT_EQ(line.error, c.error);
  if (c.action != Action::kRun) return;
  EXPECT_EQ(line.options.directory, c.directory);
  EXPECT_EQ(line.options.check, c.check);
  EXPECT_EQ(line.options.report, c.report);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ParseTable, ::testing::ValuesIn(ParseCases()),
                         [](const auto& case_info) { return case_info.param.name; });

// The options of the formats, the words and the calibration.
TEST(CommandLine, FormatNearestAndMeasured) {
  const CommandLine plain = ParseCommandLine({});
  EXPECT_EQ(plain.options.format, TableFormat::kPic);
  EXPECT_FALSE(plain.options.nearest);
  EXPECT_FALSE(plain.options.measured);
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
  EXPECT_EQ(ParseCommandLine({"-f", "pic"}).options.format, TableFormat::kPic);

  const CommandLine measured = ParseCommandLine({"-nm", "10000000=9999989.5", "-C", "fw"});
  ASSERT_EQ(measured.action, Action::kRun) << measured.error;
  ASSERT_TRUE(measured.options.measured);
  EXPECT_EQ(measured.options.measured->frequency, RealFromInteger(10'000'000));
  EXPECT_EQ(measured.options.measured->argument, "10000000=9999989.5");
  EXPECT_EQ(ParseCommandLine({"--measured=8998493"}).options.measured->frequency, std::nullopt);

  struct Refused {
    std::vector<std::string_view> words;
    std::string error;
  };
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

TEST(CommandLineTexts, HelpNamesEveryOptionOnItsOwnLineAndTheManual) {
  const std::string help = HelpText();
  for (const char* option :
       {"\n  -C, --directory=DIR ", "\n  -c, --check ", "\n  -r, --report ",
        "\n  -f, --format=FORMAT ", "\n  -n, --nearest ", "\n  -m, --measured=[FREQUENCY=]HZ\n",
        "\n  -h, --help ", "\n  -V, --version "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.rfind("Usage: tunetab [OPTION]...\n", 0), 0u) << help;
#ifdef _WIN32
  EXPECT_NE(help.find("\nManual: README.txt"), std::string::npos) << help;
#else
  EXPECT_NE(help.find("\nManual: man tunetab\n"), std::string::npos) << help;
#endif
  EXPECT_EQ(help.find('\r'), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
}

TEST(CommandLineTexts, VersionIsTheProjectVersionThenCopyrightAndLicence) {
  const std::string version = VersionText();
  EXPECT_EQ(version.substr(0, version.find('\n') + 1), "tunetab " TUNETAB_PROJECT_VERSION "\n");
  const std::string second = version.substr(version.find('\n') + 1);
  EXPECT_NE(second.find("Copyright"), std::string::npos) << second;
  EXPECT_NE(second.find("the tunetab authors"), std::string::npos) << second;
  EXPECT_NE(second.find("MIT"), std::string::npos) << second;
  EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 2);
}

TEST(CommandLineTexts, UsageErrorIsOneLineThenThePointerToHelp) {
  EXPECT_EQ(UsageErrorText("unknown option '-x'"),
            "tunetab: unknown option '-x'\nTry 'tunetab --help'.\n");
}

}  // namespace
}  // namespace tunetab
