// SPDX-License-Identifier: MIT
// The include tables assembled into PIC16F84 firmware as computed-goto
// tables (examples/firmware/tables.asm): gpasm must accept them without a
// message, and the retlw literals of the hex must be the tuning words.

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "scratch_dir.h"

namespace tunetab::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kAddwfPclF = 0x0782;  // addwf PCL,f: the computed goto
constexpr std::uint32_t kConfigSpace = 0x2000;

bool IsRetlw(std::uint16_t word) { return (word & 0x3C00) == 0x3400; }

// Program words by word address, from Intel hex (little-endian words).
std::map<std::uint32_t, std::uint16_t> ReadIntelHex(const std::string& text) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  std::uint32_t base = 0;
  std::size_t pos = 0;
  const auto byte_at = [&](std::size_t at) {
    return static_cast<std::uint32_t>(std::stoul(text.substr(at, 2), nullptr, 16));
  };
  while ((pos = text.find(':', pos)) != std::string::npos) {
    const std::uint32_t count = byte_at(pos + 1);
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < count + 5; ++i) {
      sum = static_cast<std::uint8_t>(sum + byte_at(pos + 1 + 2 * i));
    }
    if (sum != 0) throw std::runtime_error("hex checksum");
    const std::uint32_t address = (byte_at(pos + 3) << 8) | byte_at(pos + 5);
    const std::uint32_t type = byte_at(pos + 7);
    const std::size_t data = pos + 9;
    if (type == 0x00) {
      for (std::uint32_t i = 0; i < count; ++i) {
        bytes[base + address + i] = static_cast<std::uint8_t>(byte_at(data + 2 * i));
      }
    } else if (type == 0x04) {
      base = ((byte_at(data) << 8) | byte_at(data + 2)) << 16;
    } else if (type == 0x01) {
      break;
    }
    pos = data + 2 * count;
  }
  std::map<std::uint32_t, std::uint16_t> words;
  for (const auto& [address, value] : bytes) {
    auto& word = words[address / 2];
    word = static_cast<std::uint16_t>(address % 2 == 0 ? (word & 0xFF00) | value
                                                       : (word & 0x00FF) | (value << 8));
  }
  return words;
}

// The literals of each run of consecutive retlw words in program memory,
// with the word just before the run.
struct RetlwRun {
  std::uint16_t before = 0;
  std::vector<std::uint8_t> literals;
};

std::vector<RetlwRun> RetlwRuns(const std::map<std::uint32_t, std::uint16_t>& words) {
  std::vector<RetlwRun> runs;
  std::uint32_t last = 0;
  for (const auto& [address, word] : words) {
    if (address >= kConfigSpace || !IsRetlw(word)) continue;
    if (runs.empty() || address != last + 1) {
      const auto before = words.find(address - 1);
      runs.push_back({before == words.end() ? std::uint16_t{0} : before->second, {}});
    }
    runs.back().literals.push_back(static_cast<std::uint8_t>(word & 0xFF));
    last = address;
  }
  return runs;
}

// The four bytes of each word, least significant first.
std::vector<std::uint8_t> TableBytes(const std::vector<std::string_view>& words) {
  std::vector<std::uint8_t> bytes;
  for (const std::string_view word : words) {
    const auto value = std::stoul(std::string(word), nullptr, 16);
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  return bytes;
}

struct AsmCase {
  std::string name;
  std::string example;  // examples/<example>/nums.txt; empty: nums_txt
  std::string nums_txt;
  std::string_view if_word;
  std::vector<std::string_view> decade_words;
};

// Test names instead of byte dumps in the listing.
void PrintTo(const AsmCase& c, std::ostream* os) { *os << c.name; }

const std::vector<AsmCase>& AsmCases() {
  static const std::vector<AsmCase> cases = {
      {"Clock100MHzExample", "100mhz", "", "1B645A1D",
       {"000010C7", "0000A7C6", "00068DB9", "00418937", "028F5C29", "1999999A"}},
      {"Clock125MHzExample", "125mhz", "", "00EE8D11",
       {"00000D6C", "00008638", "00053E2D", "00346DC6", "020C49BA", "147AE148"}},
      {"Clock180MHzExample", "180mhz", "", "0CCC40FD",
       {"00000952", "00005D35", "0003A411", "002468AD", "016C16C1", "0E38E38E"}},
      // The longest list: 23 words of decades.inc, still within one page.
      {"TwentyFourListValues", "",
       "180 MHz\r\n10.7\r\n10\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"
       "100\r\n1000\r\n10000\r\n100000\r\n1000000\r\n10000000\r\n455000\r\n8998500\r\n"
       "10700000\r\n264035\r\n299046\r\n89999999\r\n0\r\n",
       "0F37C049",
       {"00000018", "00000030", "00000048", "0000005F", "00000077", "0000008F",
        "000000A7", "000000BF", "000000D7", "000000EF", "00000952", "00005D35",
        "0003A411", "002468AD", "016C16C1", "0E38E38E", "00A5A913", "0CCC40FD",
        "0F37C049", "006021D9", "006CE11C", "7FFFFFE8", "00000000"}},
      {"HeaderOnlyDecades", "", "180 MHz\r\n8.9985\r\n10\r\n", "0CCC40FD", {}},
  };
  return cases;
}

class AssembledTables : public ::testing::TestWithParam<AsmCase> {};

TEST_P(AssembledTables, RetlwLiteralsAreTheTuningWords) {
  ASSERT_TRUE(InPath("gpasm")) << "gpasm not found; install the PIC assembler (gputils)";
  const AsmCase& c = GetParam();
  const fs::path source = fs::path(TUNETAB_SOURCE_DIR) / "examples";
  const ScratchDir dir;
  WriteBytes(dir / "nums.txt",
             c.example.empty() ? c.nums_txt : ReadBytes(source / c.example / "nums.txt"));
  const ChildResult tool = RunTunetab(dir.path());
  ASSERT_EQ(tool.exit_code, 0) << tool.out << tool.err;

  const ChildResult gpasm = RunChild({"gpasm", "-o", "tables.hex", "-I", dir.path().string(),
                                      (source / "firmware" / "tables.asm").string()},
                                     dir.path());
  ASSERT_EQ(gpasm.exit_code, 0) << gpasm.out << gpasm.err;
  for (const char* kind : {"Error", "Warning", "Message"}) {
    EXPECT_EQ((gpasm.out + gpasm.err).find(kind), std::string::npos) << gpasm.out << gpasm.err;
  }

  const std::vector<RetlwRun> runs = RetlwRuns(ReadIntelHex(ReadBytes(dir / "tables.hex")));
  const std::size_t tables = c.decade_words.empty() ? 1 : 2;
  ASSERT_EQ(runs.size(), tables);
  EXPECT_EQ(runs[0].before, kAddwfPclF);
  EXPECT_EQ(runs[0].literals, TableBytes({c.if_word}));
  if (tables == 2) {
    EXPECT_EQ(runs[1].before, kAddwfPclF);
    EXPECT_EQ(runs[1].literals, TableBytes(c.decade_words));
  }
}

INSTANTIATE_TEST_SUITE_P(Gpasm, AssembledTables, ::testing::ValuesIn(AsmCases()),
                         [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tunetab::testing
