// SPDX-License-Identifier: MIT
#include "line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tunetab {
namespace {

using Keys = std::vector<int>;

// Each byte becomes one key code from 0 to 255. Without the cast to unsigned char, \x80 and above
// would turn negative wherever char is signed. A plain literal ends at its first NUL, so a case
// that types \x00 has to pass a std::string of explicit length.
Keys K(std::string_view bytes) {
  Keys keys;
  for (const char c : bytes) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

// Joins typed bytes with keys that are no byte, as in K("abc\x1b") + kTimeout + K("d"). Keys is an
// alias of a std type, so lookup by argument does not find this operator: it has to stay in a
// namespace that encloses the tests.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The key a case feeds when nothing follows an Esc in time. After "abc\x1b" it settles that the
// Esc stood alone and the line is cleared; with no Esc pending it has no effect.
const Keys kTimeout = {kEscapeTimeout};

// The echo is joined over the fed keys, while the action is that of the last one fed. With no keys
// at all it stays kContinue.
struct Outcome {
  std::string line;
  std::string echo;
  EditAction action = EditAction::kContinue;
};

// Feeds keys to a fresh line; stops at the first key that ends it.
Outcome Type(LineEditor& editor, const Keys& keys) {
  // Starts a new line but has to leave editor.previous as it is: the callers set it, or entered
  // it, before this call.
  StartLine(editor);
  Outcome outcome;
  for (const int key : keys) {
    const EditStep step = FeedKey(editor, key);
    outcome.echo += step.echo;
    outcome.action = step.action;
    // The echo is added before this test, so the "\r\n" of Enter is part of the outcome. Keys
    // after the ending one are not fed: "12", Ctrl-C, "3" leaves "12".
    if (step.action != EditAction::kContinue) break;
  }
  // Read after the ending key, so the editor has to keep its line past Enter or Ctrl-C until the
  // next StartLine.
  outcome.line = editor.line;
  return outcome;
}

constexpr EditAction kGo = EditAction::kContinue;
constexpr EditAction kEnter = EditAction::kEnter;
constexpr EditAction kBreak = EditAction::kBreak;

// Steps back, overwrites with a blank and steps back again, which clears one column. It is
// expected once for a removed character, not once for a byte: Backspace on the two bytes \xc3\xa9
// echoes one kRub.
const std::string kRub = "\b \b";

std::string Rub(int times) {
  std::string echo;
  for (int i = 0; i < times; ++i) echo += kRub;
  return echo;
}

// Literals are split after some hex escapes because "\x7f" followed by 0 would be read as one
// longer escape. Recall copies from the previous line at the cursor's byte position. With "180"
// before, Ctrl-D twice gives "18", Delete leaves "1", Ctrl-D brings back the 8 and Ctrl-F the 0.
// The limit of 126 counts bytes: after 125 letters a two-byte character is dropped whole, yet a
// following "b" still fits.
TEST(LineEditor, KeysEditTheLine) {
  const struct {
    const char* name;
    std::string previous;
    Keys keys;
    std::string line;
    std::string echo;
    EditAction action;
  } cases[] = {
      {"typed", "", K("180"), "180", "180", kGo},
      {"CR enters", "", K("180\r"), "180", "180\r\n", kEnter},
      {"LF enters", "", K("180\n"), "180", "180\r\n", kEnter},
      {"empty line enters", "", K("\r"), "", "\r\n", kEnter},
      {"Delete", "",
       K("18x\x7f"
         "0"),
       "180", "18x" + kRub + "0", kGo},
      {"Backspace", "", K("18x\b0"), "180", "18x" + kRub + "0", kGo},
      {"Ctrl-S", "",
       K("18x\x13"
         "0"),
       "180", "18x" + kRub + "0", kGo},
      {"delete on empty line", "", K("\x7f\b\x13"), "", "", kGo},
      {"Ctrl-A clears", "",
       K("abc\x01"
         "d"),
       "d", "abc" + Rub(3) + "d", kGo},
      {"lone Esc clears", "", K("abc\x1b") + kTimeout + K("d"), "d", "abc" + Rub(3) + "d", kGo},
      {"Esc then a key clears", "", K("abc\x1bx"), "x", "abc" + Rub(3) + "x", kGo},
      {"Esc Esc", "", K("ab\x1b\x1b") + kTimeout, "", "ab" + Rub(2), kGo},
      {"Esc then Enter", "", K("ab\x1b\r"), "", "ab" + Rub(2) + "\r\n", kEnter},
      {"timeout alone ignored", "", K("a") + kTimeout, "a", "a", kGo},
      {"Ctrl-D one character", "180.5", K("\x04\x04"), "18", "18", kGo},
      {"Ctrl-D at the same place", "12345", K("ab\x04"), "ab3", "ab3", kGo},
      {"Ctrl-D past the previous line", "1", K("ab\x04"), "ab", "ab", kGo},
      {"Ctrl-F the rest", "12345", K("a\x06"), "a2345", "a2345", kGo},
      {"Ctrl-F then Ctrl-D", "12345", K("\x06\x04"), "12345", "12345", kGo},
      {"Ctrl-D after delete", "180", K("\x04\x04\x7f\x04\x06"), "180", "18" + kRub + "80", kGo},
      {"recall with no previous", "", K("\x04\x06"), "", "", kGo},
      {"126 characters", "", K(std::string(130, 'a')), std::string(126, 'a'), std::string(126, 'a'),
       kGo},
      {"recall stops at 126", std::string(126, 'p'), K(std::string(125, 'a') + "\x06"),
       std::string(125, 'a') + "p", std::string(125, 'a') + "p", kGo},
      {"8-bit characters", "", K("\x80\xe9\xff"), "\x80\xe9\xff", "\x80\xe9\xff", kGo},
      // UTF-8: editing takes whole characters.
      {"Backspace removes a whole character", "", K("180\xc3\xa9\x7f"), "180",
       "180\xc3\xa9" + kRub, kGo},
      {"Ctrl-S and Backspace on 3- and 4-byte characters", "",
       K("1\xe2\x82\xac\xf0\x9f\x93\xbb\x13\x08"), "1",
       "1\xe2\x82\xac\xf0\x9f\x93\xbb" + Rub(2), kGo},
      {"bytes that make no character go one by one", "", K("1\x80\xe9\xff\xc3\x7f\x7f\x7f"),
       "1\x80", "1\x80\xe9\xff\xc3" + Rub(3), kGo},
      {"Esc clears whole characters", "", K("\xc3\xa9\xe2\x82\xac\x1b") + kTimeout, "",
       "\xc3\xa9\xe2\x82\xac" + Rub(2), kGo},
      {"Ctrl-D brings back a whole character", "1\xc3\xa9" "5", K("\x04\x04"), "1\xc3\xa9",
       "1\xc3\xa9", kGo},
      {"Ctrl-D after a removed character", "\xc3\xa9\xe2\x82\xac", K("\x06\x7f\x04"),
       "\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac" + kRub + "\xe2\x82\xac", kGo},
      {"a character that does not fit is left out whole", "",
       K(std::string(125, 'a') + "\xc3\xa9" "b"), std::string(125, 'a') + "b",
       std::string(125, 'a') + "b", kGo},
      // The previous line holds at most 126 bytes, so its character at the
      // cursor's place always fits: the longest one ends at the last byte.
      {"recall brings the longest previous line's last character whole",
       std::string(124, 'p') + "\xc3\xa9", K(std::string(124, 'a') + "\x06"),
       std::string(124, 'a') + "\xc3\xa9", std::string(124, 'a') + "\xc3\xa9", kGo},
      {"a lone Esc, then Ctrl-F: the longest echo of one key", std::string(126, 'p'),
       K(std::string(126, 'a') + "\x1b\x06"), std::string(126, 'p'),
       std::string(126, 'a') + Rub(126) + std::string(126, 'p'), kGo},
      {"control keys ignored", "",
       K(std::string("a\t\x1a\x02\x00\x05\x7\x0b\x1f"
                     "b",
                     10)),
       "ab", "ab", kGo},
      {"cursor keys ignored", "", K("a\x1b[A\x1b[D\x1b[1;5Cb"), "ab", "ab", kGo},
      {"editing keys ignored", "", K("a\x1b[3~\x1b[2~\x1b[15~b"), "ab", "ab", kGo},
      {"SS3 keys ignored", "", K("a\x1bOP\x1bOHb"), "ab", "ab", kGo},
      {"Linux console F-keys ignored", "", K("a\x1b[[A\x1b[[Eb"), "ab", "ab", kGo},
      {"sequence then Esc", "", K("ab\x1b[A\x1b") + kTimeout, "", "ab" + Rub(2), kGo},
      {"Ctrl-C breaks", "",
       K("12\x03"
         "3"),
       "12", "12", kBreak},
      {"Ctrl-C inside a sequence", "", K("1\x1b[\x03"), "1", "1", kBreak},
      {"Enter inside a sequence", "", K("1\x1b[\r"), "1", "1\r\n", kEnter},
  };
  // A new editor for each row, so no previous line or half-read sequence carries over to the next.
  for (const auto& c : cases) {
    LineEditor editor;
    editor.previous = c.previous;
    const Outcome outcome = Type(editor, c.keys);
    EXPECT_EQ(outcome.line, c.line) << c.name;
    EXPECT_EQ(outcome.echo, c.echo) << c.name;
    EXPECT_EQ(outcome.action, c.action) << c.name;
    // Enter alone replaces the previous line. A break or an unfinished line leaves it, so what was
    // typed there cannot be recalled later.
    EXPECT_EQ(editor.previous, c.action == kEnter ? c.line : c.previous) << c.name;
  }
}

// One editor serves the whole test, so the order of the calls matters. After "90.5", typing "1"
// and Ctrl-F adds "0.5" from the second place on. From "10.5", "2" and two Ctrl-D give "20.";
// Delete and Ctrl-D take the point away and bring it back, and "4" makes "20.4".
TEST(LineEditor, NextLineRecallsTheOneEnteredBefore) {
  LineEditor editor;
  EXPECT_EQ(Type(editor, K("90.5\r")).action, kEnter);
  EXPECT_EQ(Type(editor, K("1\x06\r")).line, "10.5");
  EXPECT_EQ(Type(editor, K("2\x04\x04\x7f\x04"
                           "4\r"))
                .line,
            "20.4");
  // An empty line counts as entered too: it replaces the previous one, so the Ctrl-F below finds
  // nothing to recall.
  EXPECT_EQ(Type(editor, K("\r")).line, "");
  EXPECT_EQ(Type(editor, K("\x06\r")).line, "");
}

// A CR can be judged only by the byte after it. Before LF it belongs to the line end, so 126
// characters and CR LF are not cut; before a 7 it is character 127, and the line is cut and loses
// its line end. Editing keys are plain bytes here.
TEST(StreamLine, BytesUpToTheLineFeedAsATypedLine) {
  const std::string long_line(kMaxTypedLine + 10, '7');
  const std::string kept(kMaxTypedLine, '7');
  const struct {
    const char* name;
    std::string bytes;
    bool ended;        // the last byte ends the line
    std::string line;  // as handed on
  } cases[] = {
      {"LF", "180\n", true, "180\r\n"},
      {"CR LF", "180\r\n", true, "180\r\n"},
      {"a lone CR is kept", "18\r0\n", true, "18\r0\r\n"},
      {"two CRs lose one", "180\r\r\n", true, "180\r\r\n"},
      {"no line end yet", "180", false, "180\r\n"},
      {"empty line", "\n", true, "\r\n"},
      {"cut to 126, without a line end", long_line + "\n", true, kept},
      {"cut to 126 after a CR", long_line + "\r\n", true, kept},
      {"127 characters are cut", kept + "7\n", true, kept},
      {"CR as character 127", kept + "\r\n", true, kept + "\r\n"},
      {"CR as character 127, more after it", kept + "\r7\n", true, kept},
      {"no editing keys",
       "1\x08"
       "2\x1b\x03\n",
       true,
       "1\x08"
       "2\x1b\x03\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamLine line;
    bool ended = false;
    for (const char byte : c.bytes) {
      // Fails if a byte before the last one already ended the line; the bytes after it would
      // belong to another line.
      ASSERT_FALSE(ended);
      ended = FeedStreamByte(line, byte);
    }
    EXPECT_EQ(ended, c.ended);
    EXPECT_TRUE(line.any);
    // Also called when no LF came: "180" at the end of the input is handed on as "180\r\n", like a
    // finished line.
    EXPECT_EQ(FinishStreamLine(line), c.line);
  }
}

// The first line stops inside Esc [. If that state outlived StartLine, the "A" would complete a
// cursor key and be swallowed, and the line would come out empty.
TEST(LineEditor, NewLineForgetsAnUnfinishedSequence) {
  LineEditor editor;
  Type(editor, K("a\x1b["));
  const Outcome outcome = Type(editor, K("A\r"));
  EXPECT_EQ(outcome.line, "A");
}

}  // namespace
}  // namespace tunetab
