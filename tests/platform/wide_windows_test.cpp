// SPDX-License-Identifier: MIT
// UTF-8 and UTF-16 in fixed buffers: what fits, what is refused whole, and
// that text cut into pieces of whole characters converts to the same units
// as the whole text (the console writes its text so).
#include "platform/wide_windows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace tunetab {
namespace {

// The whole text in one buffer of room enough.
std::wstring WholeWide(std::string_view text) {
  std::vector<wchar_t> wide(text.size() + 1);
  const std::size_t size = WideFromUtf8(text, wide);
  EXPECT_NE(size, kDoesNotFit);
  return {wide.data(), size == kDoesNotFit ? 0 : size};
}

TEST(WideFromUtf8, ConvertsWhatFitsAndRefusesTheRestWhole) {
  const struct {
    const char* name;
    std::string text;
    std::size_t room;  // units, the NUL's included
    std::wstring wide;
    bool fits;
  } cases[] = {
      {"empty", "", 1, L"", true},
      {"no room even for the NUL", "", 0, L"", false},
      {"ASCII, exactly", "nums.txt", 9, L"nums.txt", true},
      {"ASCII, one unit short", "nums.txt", 8, L"", false},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xBB", 5,
       L"\x00E9\x20AC\xD83D\xDCFB", true},
      {"a surrogate pair that does not fit", "a\xF0\x9F\x93\xBB", 3, L"", false},
      {"an invalid byte is U+FFFD",
       "a\xFF"
       "b",
       4,
       L"a\xFFFD"
       L"b",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<wchar_t> wide(c.room + 1, L'#');
    const std::size_t size = WideFromUtf8(c.text, std::span(wide.data(), c.room));
    if (!c.fits) {
      EXPECT_EQ(size, kDoesNotFit);
      if (c.room > 0) {
        EXPECT_EQ(wide[0], L'\0');
      }
      continue;
    }
    ASSERT_EQ(size, c.wide.size());
    EXPECT_EQ(std::wstring(wide.data(), size), c.wide);
    EXPECT_EQ(wide[size], L'\0');
  }
}

TEST(Utf8FromWide, ConvertsWhatFitsAndRefusesTheRestWhole) {
  const struct {
    const char* name;
    std::wstring wide;
    std::size_t room;  // bytes, the NUL's included
    std::string text;
    bool fits;
  } cases[] = {
      {"empty", L"", 1, "", true},
      {"ASCII, exactly", L"-C", 3, "-C", true},
      {"ASCII, one byte short", L"-C", 2, "", false},
      {"three bytes a unit at most", L"\x20AC\x20AC", 7, "\xE2\x82\xAC\xE2\x82\xAC", true},
      {"a surrogate pair, four bytes", L"\xD83D\xDCFB", 5, "\xF0\x9F\x93\xBB", true},
      {"an unpaired surrogate is U+FFFD", L"\xDCFB", 4, "\xEF\xBF\xBD", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> narrow(c.room + 1, '#');
    const std::size_t size = Utf8FromWide(c.wide, std::span(narrow.data(), c.room));
    if (!c.fits) {
      EXPECT_EQ(size, kDoesNotFit);
      EXPECT_EQ(narrow[0], '\0');
      continue;
    }
    ASSERT_EQ(size, c.text.size());
    EXPECT_EQ(std::string(narrow.data(), size), c.text);
    EXPECT_EQ(narrow[size], '\0');
  }
}

// The longest command line the host takes, all of it three-byte
// characters, fits the arguments' buffer of main.
TEST(Utf8FromWide, TheLongestCommandLineFitsThreeBytesAUnit) {
  const std::wstring wide(kMaxHostPath, L'\x20AC');
  std::vector<char> narrow(3 * kMaxHostPath + 1);
  ASSERT_EQ(Utf8FromWide(wide, narrow), 3 * kMaxHostPath);
  EXPECT_EQ(std::string_view(narrow.data(), 3), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8FromWide(wide, std::span(narrow.data(), 3 * kMaxHostPath)), kDoesNotFit);
}

TEST(WholeCharacters, CutsBeforeTheCharacterTheLimitWouldPart) {
  const struct {
    const char* name;
    std::string text;
    std::size_t limit;
    std::size_t cut;
  } cases[] = {
      {"all of a short text", "180", 8, 3},
      {"exactly the limit", "18000", 5, 5},
      {"between ASCII bytes", "18000", 3, 3},
      {"before a two-byte character", "ab\xC3\xA9", 3, 2},
      {"before a three-byte character", "a\xE2\x82\xAC", 3, 1},
      {"before a four-byte character", "a\xF0\x9F\x93\xBB", 4, 1},
      {"after a whole character",
       "\xE2\x82\xAC"
       "a",
       3, 3},
      {"a run of stray continuation bytes is cut anywhere", "a\x80\x80\x80\x80\x80", 5, 5},
      {"a character longer than the limit is parted", "\xF0\x9F\x93\xBB", 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeCharacters(c.text, c.limit), c.cut) << c.name;
  }
}

// Random texts of characters of every length, invalid bytes and stray
// continuation bytes, cut into pieces as the console cuts them: the pieces
// convert to the units of the whole text, and each fits a buffer of as
// many units as it has bytes.
TEST(WholeCharacters, PiecesConvertToTheUnitsOfTheWholeText) {
  constexpr std::size_t kPiece = 128;
  const std::array<std::string, 9> atoms = {
      "x",        "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xBB", "\xFF", "\x80",
      "\xE2\x82",  // a lead and one continuation byte: incomplete
      "\xC0\xAF",  // an overlong form
  };
  std::mt19937 random(20);
  std::uniform_int_distribution<std::size_t> pick(0, atoms.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 600);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += atoms[pick(random)];
    std::wstring pieces;
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t bytes = WholeCharacters(rest, kPiece);
      ASSERT_GT(bytes, 0U);
      ASSERT_LE(bytes, kPiece);
      WideText<kPiece> wide;
      ASSERT_TRUE(ToWide(rest.substr(0, bytes), wide)) << round;
      pieces.append(wide.View());
      rest.remove_prefix(bytes);
    }
    ASSERT_EQ(pieces, WholeWide(text)) << "round " << round;
  }
}

}  // namespace
}  // namespace tunetab
