// SPDX-License-Identifier: MIT
// The tables as C99 headers for any compiler with <stdint.h>: an include
// guard, the clock as a macro, one const uint32_t array per table with its
// length, a comment per word with the frequency asked and the exact output
// frequency, and the placement macro TUNETAB_ROM (empty unless defined
// before the include, e.g. as PROGMEM). LF line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The lines up to the array's opening brace, each ending in LF.
std::string CHeaderStart(const CHeaderTable& table, Real clock, bool nearest, std::size_t length);

// One array entry: the word and its comment.
std::string CHeaderWord(TuningWord word, Real frequency, Real clock);

// The lines after the last entry; an empty table gets a placeholder entry,
// since C has no empty arrays.
std::string CHeaderEnd(const CHeaderTable& table, std::size_t length);

}  // namespace tunetab
