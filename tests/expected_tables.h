// SPDX-License-Identifier: MIT
// The include tables as the tool must write them, built from the tuning
// words and the frequency comments. The builders are held to the shipped
// examples' bytes (ShippedExample.BuildersGiveItsBytes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tunetab::testing {

struct WordBlock {
  std::string_view word;     // 8 hex digits, most significant first
  std::string_view hertz;    // the comment's number, before right-alignment in 16
};

inline constexpr WordBlock kZeroBlock = {"00000000", "0.000000"};

inline std::string TableHeader(std::string_view title) {
  const std::string rule = ";" + std::string(72, '-');
  const std::string lines[] = {
      rule,
      "; PIC16F8 controlled AD9851 DDS unit for universal generator or HAM      ",
      "; radio transceiver/receiver                                             ",
      rule,
      std::string(title),
      "; Tu calculate following values use program TUNETAB                      ",
      "; Input values you can put into NUMS.TXT file (ASCII FILE!!!)            ",
      rule,
      ";"};
  std::string header;
  for (const std::string& line : lines) header += line + "\r\n";
  return header;
}

// Four retlw lines, least significant byte first, then an empty line.
inline std::string Block(const WordBlock& block) {
  const auto byte = [&](std::size_t position) {
    return "            retlw    0" + std::string(block.word.substr(position, 2)) + "h";
  };
  const std::string padding(block.hertz.size() < 16 ? 16 - block.hertz.size() : 0, ' ');
  return byte(6) + "     ;" + padding + std::string(block.hertz) + "\r\n" + byte(4) + "\r\n" +
         byte(2) + "\r\n" + byte(0) + "\r\n\r\n";
}

inline std::string IfTable(const WordBlock& block) {
  return TableHeader("; Table of IF expressed in terms of DDS tuning word                      ") +
         Block(block);
}

inline std::string DecadesTable(const std::vector<WordBlock>& blocks) {
  std::string text =
      TableHeader("; Table of decades expressed in terms of DDS tuning word                 ");
  for (const WordBlock& block : blocks) text.append(Block(block));
  return text;
}

// The worked example: a 180 MHz clock, an IF of 8.9985 MHz, the default list.
inline constexpr std::string_view kDefaultSteps =
    "10\r\n100\r\n1000\r\n10000\r\n100000\r\n1000000\r\n10000000\r\n";

inline std::string ExampleListFile() {
  return "180.000000 MHz CLOCK\r\n  8.998500\r\n" + std::string(kDefaultSteps);
}

// Written out in full rather than built, as a check on the builders.
inline constexpr std::string_view kExampleIfTable =
    ";------------------------------------------------------------------------\r\n"
    "; PIC16F8 controlled AD9851 DDS unit for universal generator or HAM      \r\n"
    "; radio transceiver/receiver                                             \r\n"
    ";------------------------------------------------------------------------\r\n"
    "; Table of IF expressed in terms of DDS tuning word                      \r\n"
    "; Tu calculate following values use program TUNETAB                      \r\n"
    "; Input values you can put into NUMS.TXT file (ASCII FILE!!!)            \r\n"
    ";------------------------------------------------------------------------\r\n"
    ";\r\n"
    "            retlw    0FDh     ;  8998500.000000\r\n"
    "            retlw    040h\r\n"
    "            retlw    0CCh\r\n"
    "            retlw    00Ch\r\n"
    "\r\n";

inline const std::vector<WordBlock> kExampleDecadeBlocks = {
    {"00000952", "100.000000"},    {"00005D35", "1000.000000"},
    {"0003A411", "10000.000000"},  {"002468AD", "100000.000000"},
    {"016C16C1", "1000000.000000"}, {"0E38E38E", "10000000.000000"},
};

inline std::string ExampleDecadesTable() { return DecadesTable(kExampleDecadeBlocks); }

}  // namespace tunetab::testing
