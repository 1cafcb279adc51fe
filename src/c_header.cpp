// SPDX-License-Identifier: MIT
#include "c_header.h"

#include "report.h"

namespace tunetab {
namespace {

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string Guard(const CHeaderTable& table) {
  std::string guard = "TUNETAB_" + UpperCase(table.file);
  for (char& c : guard) {
    if (c == '.') c = '_';
  }
  return guard;
}

}  // namespace

std::string CHeaderStart(const CHeaderTable& table, Real clock, bool nearest, std::size_t length) {
  const std::string guard = Guard(table);
  const std::string upper = UpperCase(table.array);
  std::string text = "/* ";
  text.append(table.file)
      .append(
          ": DDS tuning words written by tunetab from nums.txt; edit that and run it again. */\n")
      .append(nearest ? "/* Words correctly rounded (--nearest); "
                      : "/* Words of the tool's 6-byte arithmetic; ")
      .append("output = word * clock / 2^32. */\n")
      .append("#ifndef ")
      .append(guard)
      .append("\n#define ")
      .append(guard)
      .append(
          "\n\n#include <stdint.h>\n\n"
          "/* Where the tables go: define TUNETAB_ROM before the include, e.g. as PROGMEM. */\n"
          "#ifndef TUNETAB_ROM\n#define TUNETAB_ROM\n#endif\n\n"
          "/* The reference clock in Hz. */\n#define TUNETAB_CLOCK_HZ ")
      .append(ExactHertzText(clock))
      .append("\n\n/* ")
      .append(table.about)
      .append(" */\n#define ")
      .append(upper)
      .append("_LENGTH ")
      .append(std::to_string(length))
      .append("\nstatic TUNETAB_ROM const uint32_t ")
      .append(table.array)
      .append("[] = {\n");
  return text;
}

std::string CHeaderWord(TuningWord word, Real frequency, Real clock) {
  std::string text = "    UINT32_C(0x";
  text.append(FormatHex8(word))
      .append("), /* ")
      .append(ExactHertzText(frequency))
      .append(" Hz asked, ")
      .append(OutputHertzText(word, clock))
      .append(" Hz out */\n");
  return text;
}

std::string CHeaderEnd(const CHeaderTable& table, std::size_t length) {
  std::string text =
      length == 0 ? "    UINT32_C(0) /* no word: a placeholder, since C has no empty arrays */\n"
                  : "";
  text.append("};\n\n#endif /* ").append(Guard(table)).append(" */\n");
  return text;
}

}  // namespace tunetab
