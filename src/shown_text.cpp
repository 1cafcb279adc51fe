// SPDX-License-Identifier: MIT
#include "shown_text.h"

#include <algorithm>
#include <array>

#include "digits.h"

namespace tunetab {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Code points that a terminal acts on or shows as nothing.
constexpr std::array<CodeRange, 17> kHidden = {{
    {0x0080, 0x009F},    // C1 controls
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},    // zero-width space and joiners, direction marks
    {0x2028, 0x202E},    // line and paragraph separators, embeddings, overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, isolates
    {0x3164, 0x3164},    // Hangul filler
    {0xFEFF, 0xFEFF},    // byte-order mark, zero-width no-break space
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF9, 0xFFFB},    // interlinear annotation
    {0xFFFE, 0xFFFF},    // noncharacters
    {0x1D173, 0x1D17A},  // musical formatting
    {0xE0000, 0xE007F},  // tags
}};

bool IsHidden(char32_t code) {
  if (code < 0x20 || code == 0x7F) return true;
  return std::ranges::any_of(kHidden, [code](const CodeRange& range) {
    return code >= range.first && code <= range.last;
  });
}

void AppendHex(Sentence& shown, char c) {
  const auto byte = static_cast<unsigned char>(c);
  shown += "\\x";
  shown += kHexDigits[byte >> 4];
  shown += kHexDigits[byte & 0x0F];
}

void AppendEscaped(Sentence& shown, std::string_view text) {
  while (!text.empty()) {
    const char c = text.front();
    char32_t code = 0;
    std::size_t length = Utf8CharacterLength(text, code);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (length == 0) {
      AppendHex(shown, c);
    } else if (IsHidden(code)) {
      for (std::size_t i = 0; i < length; ++i) AppendHex(shown, text[i]);
    } else {
      shown.append(FirstChars(text, length));
    }
    text.remove_prefix(length == 0 ? 1 : length);
  }
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr std::size_t kLongestCharacter = 4;
constexpr std::size_t kShownHead = kMaxQuotedLength / 2 + 1;
constexpr std::size_t kShownTail = kMaxQuotedLength - kShownHead;

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // The lead byte gives the length and the range of the byte after it,
  // which rules out overlong forms, surrogates and code points past U+10FFFF.
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0FU;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07U;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < low || byte > high) return 0;
    low = 0x80;
    high = 0xBF;
    value = (value << 6U) | (byte & 0x3FU);
  }
  code = value;
  return length;
}

Excerpt ExcerptOf(std::string_view text) {
  Excerpt excerpt;
  if (text.size() <= kMaxQuotedLength) {
    excerpt.bytes = text;
    return excerpt;
  }
  // The start and the end, each cut where a character begins.
  std::size_t head = kShownHead;
  for (std::size_t i = 1; i < kLongestCharacter && IsContinuation(text[head]); ++i) --head;
  std::size_t tail = text.size() - kShownTail;
  for (std::size_t i = 1; i < kLongestCharacter && IsContinuation(text[tail]); ++i) ++tail;
  excerpt.bytes = FirstChars(text, head);
  excerpt.bytes.append(std::string_view(text.data() + tail, text.size() - tail));
  excerpt.head = static_cast<std::uint8_t>(head);
  excerpt.shortened = true;
  return excerpt;
}

Excerpt VerbatimExcerptOf(std::string_view text) {
  Excerpt excerpt = ExcerptOf(text);
  excerpt.verbatim = true;
  return excerpt;
}

Sentence ShownText(const Excerpt& excerpt) {
  Sentence shown;
  const std::string_view bytes = excerpt.bytes.View();
  const std::size_t head = excerpt.shortened ? excerpt.head : bytes.size();
  const auto append = [&](std::string_view part) {
    if (excerpt.verbatim) {
      shown.append(part);
    } else {
      AppendEscaped(shown, part);
    }
  };
  append(FirstChars(bytes, head));
  if (excerpt.shortened) {
    shown += "...";
    append(std::string_view(bytes.data() + head, bytes.size() - head));
  }
  return shown;
}

Sentence ShownText(std::string_view text) { return ShownText(ExcerptOf(text)); }

Sentence QuotedText(const Excerpt& excerpt) {
  Sentence quoted("'");
  quoted.append(ShownText(excerpt));
  quoted += '\'';
  return quoted;
}

Sentence QuotedText(std::string_view text) { return QuotedText(ExcerptOf(text)); }

}  // namespace tunetab
