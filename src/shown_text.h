// SPDX-License-Identifier: MIT
// Text from outside the tool (a name, a path, a line of nums.txt, an
// argument, a link's text) as a sentence shows it on the terminal: nothing
// in it can move the cursor, clear the screen, end the line or hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bounded.h"

namespace tunetab {

// The most of a text a sentence shows: a longer one keeps its start and its
// end (where a path has its file name) with "..." between, so that what the
// sentence says after it is never cut off.
inline constexpr std::size_t kMaxQuotedLength = 255;

// What a sentence shows of a text, kept raw: all of a text of at most
// kMaxQuotedLength bytes; of a longer one its start (head bytes) and its
// end, each cut where a character begins, to be shown with "..." between.
// Verbatim: shown as it is, not escaped (a name the host keeps printable).
struct Excerpt {
  BoundedText<kMaxQuotedLength> bytes;
  std::uint8_t head = 0;
  bool shortened = false;
  bool verbatim = false;
};
Excerpt ExcerptOf(std::string_view text);
Excerpt VerbatimExcerptOf(std::string_view text);

// Escaped: CR, LF and tab as \r, \n, \t; every other C0 control, DEL, the
// C1 controls (raw, or as UTF-8 from U+0080 to U+009F), the bytes of
// invisible characters (format characters such as U+FEFF and U+202E, line
// and paragraph separators) and every byte that is not part of valid UTF-8
// as \xHH. Printable UTF-8 and ASCII stay as they are. A text longer than
// kMaxQuotedLength bytes is shortened in the middle, at character bounds.
Sentence ShownText(std::string_view text);
Sentence ShownText(const Excerpt& excerpt);

// ShownText in single quotes.
Sentence QuotedText(std::string_view text);
Sentence QuotedText(const Excerpt& excerpt);

// The length of the valid UTF-8 character that text starts with, 0 where
// it starts with none (an empty text, a stray byte, an overlong or
// surrogate form, a code point past U+10FFFF); its code point in code.
std::size_t Utf8CharacterLength(std::string_view text, char32_t& code);

}  // namespace tunetab
