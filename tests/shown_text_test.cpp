// SPDX-License-Identifier: MIT
// Text from outside as a sentence shows it: a table of controls, C1 bytes,
// invisible characters, invalid and valid UTF-8; the UTF-8 decoder against
// an encoder written from the standard, over every code point; and the cut
// in the middle of a long text.
#include "shown_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "bounded_printing.h"

namespace tunetab {
namespace {

TEST(ShownText, EscapesWhatATerminalWouldActOnOrHide) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"printable ASCII", "iftable.inc = 10 Hz", "iftable.inc = 10 Hz"},
      {"CR, LF, tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
      {"NUL and the other C0 controls", std::string("\0\x01\x1f", 3), "\\x00\\x01\\x1F"},
      {"ESC [2J clears no screen", "x\x1b[2J", "x\\x1B[2J"},
      {"DEL", "\x7f", "\\x7F"},
      {"raw C1 bytes", "\x80\x9b\x9f", "\\x80\\x9B\\x9F"},
      {"C1 in UTF-8: CSI, NEL, U+0080", "\xc2\x9b\xc2\x85\xc2\x80", "\\xC2\\x9B\\xC2\\x85\\xC2\\x80"},
      {"valid UTF-8 stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0\xc2\xa9",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0\xc2\xa9"},
      {"the largest code point stays", "\xf4\x8f\xbf\xbd", "\xf4\x8f\xbf\xbd"},
      {"byte-order mark", "\xef\xbb\xbf" "125", "\\xEF\\xBB\\xBF125"},
      {"direction override and isolate", "a\xe2\x80\xae" "b\xe2\x81\xa6", "a\\xE2\\x80\\xAEb\\xE2\\x81\\xA6"},
      {"zero-width space and joiner", "\xe2\x80\x8b\xe2\x80\x8d", "\\xE2\\x80\\x8B\\xE2\\x80\\x8D"},
      {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\\xE2\\x80\\xA8\\xE2\\x80\\xA9"},
      {"soft hyphen", "\xc2\xad", "\\xC2\\xAD"},
      {"a tag character", "\xf3\xa0\x80\x81", "\\xF3\\xA0\\x80\\x81"},
      {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf",
       "\\xC0\\xAF\\xC1\\xBF\\xE0\\x80\\xAF\\xF0\\x80\\x80\\xAF"},
      {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", "\\xF4\\x90\\x80\\x80\\xF5\\x80"},
      {"bytes never in UTF-8", "\xfe\xff", "\\xFE\\xFF"},
      {"a lone continuation byte", "a\xbf" "b", "a\\xBFb"},
      {"a sequence cut short, then ASCII", "\xe2\x82" "A", "\\xE2\\x82A"},
      {"a sequence cut short at the end", "\xf0\x9f\x98", "\\xF0\\x9F\\x98"},
      {"a backslash stays", "a\\x1B", "a\\x1B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownText(c.text), c.shown);
    EXPECT_EQ(QuotedText(c.text), "'" + c.shown + "'");
  }
}

// UTF-8 written from its definition: the code point's bits behind the lead
// byte's marker, six to each continuation byte.
std::string Encoded(char32_t code) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t byte) { bytes.push_back(static_cast<char>(byte)); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
  return bytes;
}

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// Every scalar value decodes from its encoding; surrogates do not. Every
// sequence of two and three bytes, and the four-byte ones over the edge
// bytes, decode exactly when they are the encoding of what they decode to,
// and as many decode as there are scalar values of that length.
TEST(Utf8CharacterLength, AgreesWithTheEncoderOnEveryCodePoint) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    const std::string bytes = Encoded(code);
    char32_t decoded = 0;
    const std::size_t length = Utf8CharacterLength(bytes, decoded);
    if (IsSurrogate(code)) {
      ASSERT_EQ(length, 0u) << std::hex << static_cast<std::uint32_t>(code);
    } else {
      ASSERT_EQ(length, bytes.size()) << std::hex << static_cast<std::uint32_t>(code);
      ASSERT_EQ(static_cast<std::uint32_t>(decoded), static_cast<std::uint32_t>(code));
    }
  }
  const auto count_valid = [](std::size_t length, auto&& sequences) {
    std::size_t valid = 0;
    sequences([&](const std::string& bytes) {
      char32_t code = 0;
      const std::size_t got = Utf8CharacterLength(bytes, code);
      if (got == 0) return;
      ASSERT_EQ(got, length);
      ASSERT_EQ(Encoded(code), bytes.substr(0, length));
      ASSERT_FALSE(IsSurrogate(code));
      ++valid;
    });
    return valid;
  };
  EXPECT_EQ(count_valid(2,
                        [](auto&& each) {
                          for (int a = 0x80; a < 0x100; ++a) {
                            for (int b = 0; b < 0x100; ++b) each(std::string{char(a), char(b)});
                          }
                        }),
            0x800u - 0x80u);
  EXPECT_EQ(count_valid(3,
                        [](auto&& each) {
                          for (int a = 0xE0; a < 0xF0; ++a) {
                            for (int b = 0; b < 0x100; ++b) {
                              for (int c = 0; c < 0x100; ++c) {
                                each(std::string{char(a), char(b), char(c)});
                              }
                            }
                          }
                        }),
            0x10000u - 0x800u - 0x800u);
  const int edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  std::size_t four = 0;
  for (int a = 0xF0; a < 0x100; ++a) {
    for (const int b : edges) {
      for (const int c : edges) {
        for (const int d : edges) {
          const std::string bytes{char(a), char(b), char(c), char(d)};
          char32_t code = 0;
          const std::size_t got = Utf8CharacterLength(bytes, code);
          const bool continuation = c >= 0x80 && c <= 0xBF && d >= 0x80 && d <= 0xBF;
          const bool second = a == 0xF0   ? b >= 0x90 && b <= 0xBF
                              : a == 0xF4 ? b >= 0x80 && b <= 0x8F
                                          : a < 0xF4 && b >= 0x80 && b <= 0xBF;
          ASSERT_EQ(got, second && continuation ? 4u : 0u) << std::hex << a << ' ' << b;
          if (got != 0) {
            ASSERT_EQ(Encoded(code), bytes);
            ++four;
          }
        }
      }
    }
  }
  EXPECT_GT(four, 0u);
}

// Unescaped again, what is shown gives back the text, and it holds no
// control byte and no byte of 0x80 and above outside valid UTF-8: random
// bytes, biased towards the interesting ones.
std::string Unescaped(std::string_view shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      text.push_back(shown[i]);
    } else if (shown[i + 1] == 'x') {
      text.push_back(static_cast<char>(std::stoi(std::string(shown.substr(i + 2, 2)), nullptr, 16)));
      i += 3;
    } else {
      text.push_back(shown[i + 1] == 'r' ? '\r' : shown[i + 1] == 'n' ? '\n' : '\t');
      ++i;
    }
  }
  return text;
}

TEST(ShownText, LosesNothingAndLetsNoControlThrough) {
  std::mt19937 random(25);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same texts every run
  const unsigned char pool[] = {0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x20, 0x41, 0x7F, 0x80, 0x9B,
                                0xA0, 0xBF, 0xC2, 0xC3, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xFF};
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    const std::size_t size = random() % 24;
    for (std::size_t i = 0; i < size; ++i) {
      text.push_back(static_cast<char>(random() % 2 == 0 ? pool[random() % std::size(pool)]
                                                         : random() % 256));
    }
    text.erase(std::remove(text.begin(), text.end(), '\\'), text.end());
    const Sentence shown = ShownText(text);
    ASSERT_EQ(Unescaped(shown), text) << ::testing::PrintToString(text);
    std::string_view rest = shown;
    while (!rest.empty()) {
      char32_t code = 0;
      const std::size_t length = Utf8CharacterLength(rest, code);
      ASSERT_NE(length, 0u) << ::testing::PrintToString(text);
      ASSERT_TRUE(code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0))
          << ::testing::PrintToString(text);
      rest.remove_prefix(length);
    }
  }
}

// A long text keeps its first 128 and last 127 bytes, each cut where a
// character begins, so that what a sentence says after it stays.
TEST(ShownText, ALongTextIsShortenedInTheMiddle) {
  EXPECT_EQ(ShownText(std::string(kMaxQuotedLength, 'a')), std::string(kMaxQuotedLength, 'a'));
  std::string path = "/" + std::string(3000, 'd') + "/iftable.inc";
  EXPECT_EQ(ShownText(path), "/" + std::string(127, 'd') + "..." + std::string(115, 'd') +
                                 "/iftable.inc");
  // Two-byte characters: the cut moves back to the start of one.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
  std::string expected;
  for (int i = 0; i < 64; ++i) expected += "\xc3\xa9";
  expected += "...";
  for (int i = 0; i < 63; ++i) expected += "\xc3\xa9";
  EXPECT_EQ(ShownText(accents), expected);
  // The longest shown: every byte escaped, quoted, well within a sentence.
  const Sentence quoted = QuotedText(std::string(100'000, '\x01'));
  EXPECT_FALSE(quoted.truncated());
  EXPECT_EQ(quoted.size(), 2 + 4 * kMaxQuotedLength + 3);
}

}  // namespace
}  // namespace tunetab
