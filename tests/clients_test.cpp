// SPDX-License-Identifier: MIT
// The tables in their real clients, each compared with the words of the
// tool's report on the same nums.txt and options:
// - the PIC firmware of examples/firmware assembled by gpasm and run in
//   gpsim, every byte of both tables read through the table routines;
// - examples/avr built by avr-gcc for an ATmega328P with the tables in
//   flash and run in simavr, every word printed over the UART;
// - the headers compiled by sdcc for the 8051 (the tables' bytes in code
//   memory), and by the host's C and C++ compilers with every warning an
//   error, the host program run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TUNETAB_SOURCE_DIR;

struct ClientCase {
  std::string name;
  std::string nums_txt;
  bool nearest = false;
};

void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

std::string Example(const std::string& name) {
  return ReadBytes(kSource / "examples" / name / "nums.txt");
}

// The longest list, with the words that --nearest changes.
const std::string kLongList =
    "180 MHz\r\n10.7\r\n10\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n100\r\n1000\r\n"
    "10000\r\n100000\r\n1000000\r\n10000000\r\n455000\r\n8998500\r\n10700000\r\n264035\r\n"
    "299046\r\n89999999\r\n0\r\n";

std::vector<ClientCase> ClientCases() {
  std::vector<ClientCase> cases;
  for (const bool nearest : {false, true}) {
    const std::string suffix = nearest ? "Nearest" : "";
    cases.push_back({"Clock100MHz" + suffix, Example("100mhz"), nearest});
    cases.push_back({"Clock125MHz" + suffix, Example("125mhz"), nearest});
    cases.push_back({"Clock180MHz" + suffix, Example("180mhz"), nearest});
    cases.push_back({"TwentyFourListValues" + suffix, kLongList, nearest});
    cases.push_back({"HeaderOnlyDecades" + suffix, "180 MHz\r\n8.9985\r\n10\r\n", nearest});
  }
  return cases;
}

// Runs the tool with --report and the case's options; returns the report's
// "file WORD" lines.
std::vector<std::string> RunReport(const ScratchDir& dir, const ClientCase& c,
                                   std::vector<std::string> arguments) {
  WriteBytes(dir / "nums.txt", c.nums_txt);
  arguments.insert(arguments.begin(), TUNETAB_BINARY);
  arguments.emplace_back("--report");
  if (c.nearest) arguments.emplace_back("--nearest");
  const ChildResult tool = RunChild(arguments, dir.path());
  EXPECT_EQ(tool.exit_code, 0) << tool.out << tool.err;
  std::vector<std::string> words;
  std::istringstream lines(tool.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) continue;
    std::istringstream fields(line);
    std::string file, frequency, word;
    fields >> file >> frequency >> word;
    words.push_back(file + " " + word);
  }
  return words;
}

// Every match of the pattern's first group, in order.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

std::string Output(const ChildResult& result) { return result.out + result.err; }

class Clients : public ::testing::TestWithParam<ClientCase> {};

TEST_P(Clients, PicFirmwareInGpsimReadsTheWordsOfTheReport) {
  const ScratchDir dir;
  const std::vector<std::string> words = RunReport(dir, GetParam(), {});
  // The bytes in the order the firmware reads them: least significant first.
  std::vector<std::string> expected;
  for (const std::string& line : words) {
    const std::string word = line.substr(line.find(' ') + 1);
    for (int i = 6; i >= 0; i -= 2) expected.push_back(word.substr(static_cast<std::size_t>(i), 2));
  }
  const ChildResult gpasm = RunChild({"gpasm", "-o", "tables.hex", "-I", dir.path().string(),
                                      (kSource / "examples" / "firmware" / "tables.asm").string()},
                                     dir.path());
  ASSERT_EQ(gpasm.exit_code, 0) << Output(gpasm);
  // One stop at each write to port B, then one at "done".
  std::string script = "load tables.cod\nbreak w portb\nbreak e done\n";
  for (std::size_t i = 0; i <= expected.size(); ++i) script += "run\n";
  WriteBytes(dir / "read.stc", script + "quit\n");
  const ChildResult gpsim = RunChild({"gpsim", "-i", "-S", "disable", "read.stc"}, dir.path());
  ASSERT_EQ(gpsim.exit_code, 0) << Output(gpsim);
  const std::string out = Output(gpsim);
  EXPECT_EQ(Matches(out, R"(Wrote: 0x00([0-9A-F]{2}) to portb)"), expected) << out;
  // The last stop is "done", after the last byte.
  EXPECT_GT(out.rfind("Execution at"), out.rfind("to portb")) << out;
}

TEST_P(Clients, AvrProgramInSimavrPrintsTheWordsOfTheReportFromFlash) {
  const ScratchDir dir;
  const std::vector<std::string> words = RunReport(dir, GetParam(), {"--format=c"});
  const ChildResult build =
      RunChild({"avr-gcc", "-mmcu=atmega328p", "-DF_CPU=16000000UL", "-Os", "-std=c99", "-Wall",
                "-Wextra", "-pedantic", "-Werror", "-I", dir.path().string(),
                (kSource / "examples" / "avr" / "main.c").string(), "-o", "words.elf"},
               dir.path());
  ASSERT_EQ(build.exit_code, 0) << Output(build);
  // The tables in flash (program memory starts at 0; RAM at 0x800000); an
  // empty one is left out by the compiler.
  const ChildResult nm = RunChild({"avr-nm", "words.elf"}, dir.path());
  for (const char* table : {"iftable", "decades"}) {
    const std::vector<std::string> entry =
        Matches(nm.out, std::string(R"(([0-9a-f]{8}) [tTrR] tunetab_)") + table + "\n");
    const bool used = std::ranges::any_of(
        words, [&](const std::string& word) { return word.starts_with(table); });
    ASSERT_EQ(entry.size(), used ? 1U : 0U) << nm.out;
    if (used) {
      EXPECT_LT(std::stoul(entry[0], nullptr, 16), 0x800000UL) << nm.out;
    }
  }
  const ChildResult run =
      RunChild({"simavr", "-m", "atmega328p", "-f", "16000000", "words.elf"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << Output(run);
  EXPECT_EQ(Matches(Output(run), R"(((?:iftable|decades)\.h [0-9A-F]{8}))"), words) << Output(run);
}

TEST_P(Clients, HeadersCompileForThe8051AndTheHostWhoseRunPrintsTheWords) {
  const ScratchDir dir;
  const std::vector<std::string> words = RunReport(dir, GetParam(), {"-f", "c"});
  const fs::path clients = kSource / "tests" / "clients";

  // sdcc: no warning, and the tables' bytes, little-endian, in code memory.
  const ChildResult sdcc = RunChild({"sdcc", "-mmcs51", "--std-c99", "--Werror", "-I",
                                     dir.path().string(), (clients / "words_8051.c").string()},
                                    dir.path());
  ASSERT_EQ(sdcc.exit_code, 0) << Output(sdcc);
  EXPECT_EQ(Output(sdcc).find("warning"), std::string::npos) << Output(sdcc);
  const std::string assembly = ReadBytes(dir / "words_8051.asm");
  const auto constants = assembly.find("\t.area CONST   (CODE)\n");
  ASSERT_NE(constants, std::string::npos) << assembly;
  std::vector<std::string> code_words;
  std::string table;
  std::istringstream lines(assembly.substr(constants));
  for (std::string line; std::getline(lines, line);) {
    if (line == "_tunetab_iftable:") table = "iftable.h";
    if (line == "_tunetab_decades:") table = "decades.h";
    if (line.starts_with("\t.area") && line.find("CONST") == std::string::npos) break;
    const std::vector<std::string> bytes = Matches(line, R"(#0x([0-9a-f]{2}))");
    if (bytes.size() != 4 || table.empty()) continue;
    std::string word = bytes[3] + bytes[2] + bytes[1] + bytes[0];
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    code_words.push_back(table + " " + word);
  }
  std::vector<std::string> expected = words;
  if (words.size() == 1) expected.push_back("decades.h 00000000");  // the placeholder
  EXPECT_EQ(code_words, expected) << assembly;

  // The host: C99 and C++, every warning an error; the run prints the words.
  for (const std::vector<std::string>& compiler :
       {std::vector<std::string>{"gcc", "-std=c99"},
        std::vector<std::string>{"g++", "-x", "c++", "-std=c++11"}}) {
    std::vector<std::string> argv = compiler;
    for (const char* flag : {"-Wall", "-Wextra", "-pedantic", "-Werror", "-I"}) {
      argv.emplace_back(flag);
    }
    argv.push_back(dir.path().string());
    argv.push_back((clients / "print_words.c").string());
    argv.push_back((clients / "second_unit.c").string());
    argv.emplace_back("-o");
    argv.emplace_back("print_words");
    const ChildResult build = RunChild(argv, dir.path());
    ASSERT_EQ(build.exit_code, 0) << compiler[0] << ": " << Output(build);
    const ChildResult run = RunChild({(dir / "print_words").string()}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> printed = Matches(run.out, R"(([a-z]+\.h [0-9A-F]{8})\n)");
    EXPECT_EQ(printed, words) << compiler[0] << ": " << run.out;
    EXPECT_EQ(Matches(run.out, R"(clock ([0-9.]+)\n)").size(), 1U) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(RealClients, Clients, ::testing::ValuesIn(ClientCases()),
                         [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tunetab::testing
