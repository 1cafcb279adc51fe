// SPDX-License-Identifier: MIT
#include "c_header.h"

#include <cstdint>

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

// The exact clock as NUM / DEN in lowest terms, DEN a power of two; false
// for a negative clock or one whose terms reach 2^63.
bool ClockRatio(Real clock, std::uint64_t& numerator, std::uint64_t& denominator) {
  numerator = 0;
  denominator = 1;
  if (clock.negative != 0) return false;
  if (IsZero(clock)) return true;
  std::uint64_t significand = clock.significand;
  int scale = static_cast<int>(clock.exponent) - 168;  // clock = significand * 2^scale
  while (scale < 0 && significand % 2 == 0) {
    significand /= 2;
    ++scale;
  }
  if (scale >= 0) {
    if (scale > 63 - 40) return false;
    numerator = significand << scale;
    return true;
  }
  if (scale < -62) return false;
  numerator = significand;
  denominator = std::uint64_t{1} << -scale;
  return true;
}

// An integer literal that every C and C++ dialect reads: "UL" where it fits
// 32 bits, none beyond (for #if, where every literal is of the widest type).
template <std::size_t Capacity>
void AppendLiteral(BoundedText<Capacity>& text, std::uint64_t value) {
  AppendDecimal(text, value).append(value <= 0xFFFFFFFFU ? "UL" : "");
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
      .append("\n");
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;
  if (ClockRatio(clock, numerator, denominator)) {
    if (denominator == 1 && numerator <= 0xFFFFFFFFU) {
      text.append("/* The same, an integer, for #if. */\n#define TUNETAB_CLOCK_HZ_INT ");
      AppendLiteral(text, numerator);
    } else {
      text.append("/* The same, exactly NUM / DEN, for #if. */\n#define TUNETAB_CLOCK_HZ_NUM ");
      AppendLiteral(text, numerator);
      text.append("\n#define TUNETAB_CLOCK_HZ_DEN ");
      AppendLiteral(text, denominator);
    }
    text.append("\n");
  }
  text.append("\n/* ").append(table.about).append(" */\n#define ").append(upper).append("_LENGTH ");
  AppendDecimal(text, length)
      .append(
          "\n\n/* Each file that includes this header has an array of its own. For one copy in a\n"
          " * program of several files, define TUNETAB_EXTERN in all of them (-DTUNETAB_EXTERN)\n"
          " * and TUNETAB_DEFINE before the include in the one that holds the arrays. */\n"
          "#if defined(TUNETAB_EXTERN) || defined(TUNETAB_DEFINE)\n#ifdef __cplusplus\n"
          "extern \"C\" TUNETAB_ROM const uint32_t ")
      .append(table.array)
      .append("[];\n#else\nextern TUNETAB_ROM const uint32_t ")
      .append(table.array)
      .append(
          "[];\n#endif\n#endif\n"
          "#if defined(TUNETAB_DEFINE) || !defined(TUNETAB_EXTERN)\n"
          "#ifndef TUNETAB_DEFINE\nstatic\n#endif\nTUNETAB_ROM const uint32_t ")
      .append(table.array)
      .append("[] = {\n");
  return text;
}

BoundedText<kCHeaderWordCapacity> CHeaderWord(TuningWord word, Real frequency, Real clock) {
  BoundedText<kCHeaderWordCapacity> text("    0x");
  text.append(FormatHex8(word))
      .append("UL, /* ")
      .append(ExactHertzText(frequency))
      .append(" Hz asked, ")
      .append(OutputHertzText(word, clock))
      .append(" Hz out */\n");
  return text;
}

BoundedText<kCHeaderEndCapacity> CHeaderEnd(const CHeaderTable& table, std::size_t length) {
  BoundedText<kCHeaderEndCapacity> text;
  if (length == 0) {
    text.append("    0UL /* no word: a placeholder, since C has no empty arrays */\n");
  }
  text.append("};\n#endif\n\n#endif /* ").append(GuardOf(table)).append(" */\n");
  return text;
}

}  // namespace tunetab
