// SPDX-License-Identifier: MIT
// The tables as C99 headers for any compiler with <stdint.h>: an include
// guard, the clock as a macro, one const uint32_t array per table with its
// length, a comment per word with the frequency asked and the exact output
// frequency, and the placement macro TUNETAB_ROM (empty unless defined
// before the include, e.g. as PROGMEM). LF line ends.
#pragma once

#include <cstddef>
#include <string_view>

#include "bounded.h"
#include "exact_text.h"
#include "real.h"
#include "tuning.h"

namespace tunetab {

// What one header declares.
struct CHeaderTable {
  const char* file;        // "iftable.h"
  std::string_view array;  // the array's name; the macros are its upper case
  std::string_view about;  // what the words are, for the array's comment
};

inline constexpr CHeaderTable kIfHeader{"iftable.h", "tunetab_iftable",
                                        "The intermediate frequency."};
inline constexpr CHeaderTable kDecadesHeader{"decades.h", "tunetab_decades",
                                             "The steps, in the order of nums.txt."};

// The longest names of the two headers: the file, the array and its
// comment; the include guard is "TUNETAB_" and the file's name.
inline constexpr std::size_t kLongestHeaderFile = 9;
inline constexpr std::size_t kLongestHeaderArray = 15;
inline constexpr std::size_t kLongestHeaderAbout = 36;
inline constexpr std::size_t kLongestHeaderGuard = 8 + kLongestHeaderFile;
static_assert(std::string_view(kIfHeader.file).size() <= kLongestHeaderFile &&
              std::string_view(kDecadesHeader.file).size() <= kLongestHeaderFile &&
              kIfHeader.array.size() <= kLongestHeaderArray &&
              kDecadesHeader.array.size() <= kLongestHeaderArray &&
              kIfHeader.about.size() <= kLongestHeaderAbout &&
              kDecadesHeader.about.size() <= kLongestHeaderAbout);

// The lines up to the array's opening brace, each ending in LF: 1070
// characters of literals (with the longer of the two arithmetic lines and
// the clock as a ratio), the names (the guard twice, the array three times
// and once in upper case), the clock, its ratio's two terms and the length
// (at most 20 digits each).
inline constexpr std::size_t kCHeaderStartCapacity =
    1070 + kLongestHeaderFile + 2 * kLongestHeaderGuard + 4 * kLongestHeaderArray +
    kLongestHeaderAbout + kExactTextCapacity + std::size_t{3} * 20;
BoundedText<kCHeaderStartCapacity> CHeaderStart(const CHeaderTable& table, Real clock, bool nearest,
                                                std::size_t length);

// One array entry: the word and its comment: 35 characters of literals,
// the 8 hex digits, the frequency asked and the output.
inline constexpr std::size_t kCHeaderWordCapacity = 35 + 8 + 2 * kExactTextCapacity;
BoundedText<kCHeaderWordCapacity> CHeaderWord(TuningWord word, Real frequency, Real clock);

// The lines after the last entry; an empty table gets a placeholder entry,
// since C has no empty arrays: at most 92 characters of literals and the
// guard.
inline constexpr std::size_t kCHeaderEndCapacity = 92 + kLongestHeaderGuard;
BoundedText<kCHeaderEndCapacity> CHeaderEnd(const CHeaderTable& table, std::size_t length);

}  // namespace tunetab
