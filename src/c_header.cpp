// SPDX-License-Identifier: MIT
#include "c_header.h"

#include "exact_text.h"

namespace tunetab {
namespace {

using Guard = BoundedText<kLongestHeaderGuard>;
using ArrayName = BoundedText<kLongestHeaderArray>;

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

ArrayName UpperCaseName(std::string_view name) {
  ArrayName upper;
  for (const char c : name) upper.push_back(UpperCase(c));
  return upper;
}

// "TUNETAB_IFTABLE_H".
Guard GuardOf(const CHeaderTable& table) {
  Guard guard("TUNETAB_");
  for (const char c : std::string_view(table.file)) guard.push_back(c == '.' ? '_' : UpperCase(c));
  return guard;
}

}  // namespace

BoundedText<kCHeaderStartCapacity> CHeaderStart(const CHeaderTable& table, Real clock, bool nearest,
                                                std::size_t length) {
  const Guard guard = GuardOf(table);
  const ArrayName upper = UpperCaseName(table.array);
  BoundedText<kCHeaderStartCapacity> text("/* ");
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
      .append("_LENGTH ");
  AppendDecimal(text, length)
      .append("\nstatic TUNETAB_ROM const uint32_t ")
      .append(table.array)
      .append("[] = {\n");
  return text;
}

BoundedText<kCHeaderWordCapacity> CHeaderWord(TuningWord word, Real frequency, Real clock) {
  BoundedText<kCHeaderWordCapacity> text("    UINT32_C(0x");
  text.append(FormatHex8(word))
      .append("), /* ")
      .append(ExactHertzText(frequency))
      .append(" Hz asked, ")
      .append(OutputHertzText(word, clock))
      .append(" Hz out */\n");
  return text;
}

BoundedText<kCHeaderEndCapacity> CHeaderEnd(const CHeaderTable& table, std::size_t length) {
  BoundedText<kCHeaderEndCapacity> text;
  if (length == 0) {
    text.append("    UINT32_C(0) /* no word: a placeholder, since C has no empty arrays */\n");
  }
  text.append("};\n\n#endif /* ").append(GuardOf(table)).append(" */\n");
  return text;
}

}  // namespace tunetab
