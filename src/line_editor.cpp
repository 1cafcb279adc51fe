// SPDX-License-Identifier: MIT
#include "line_editor.h"

#include <string_view>

namespace tunetab {
namespace {

constexpr int kCtrlA = 0x01;
constexpr int kCtrlC = 0x03;
constexpr int kCtrlD = 0x04;
constexpr int kCtrlF = 0x06;
constexpr int kBackspace = 0x08;
constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
constexpr int kCtrlS = 0x13;
constexpr int kEscape = 0x1B;
constexpr int kDelete = 0x7F;

constexpr const char* kRubOut = "\b \b";

bool IsPrintable(int key) { return (key >= 0x20 && key <= 0x7E) || (key >= 0x80 && key <= 0xFF); }

// Bytes that may continue an escape sequence: parameters, intermediates
// and final bytes.
bool IsSequenceByte(int key) { return key >= 0x20 && key <= 0x7E; }

// Characters are UTF-8: a lead byte, then its continuation bytes.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the character a lead byte begins; 1 for a byte that is no
// lead byte of a longer one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Where the last character of text begins: a lead byte with all its
// continuation bytes, else the last byte alone.
std::size_t LastCharacterStart(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 &&
         IsContinuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  const auto lead = static_cast<unsigned char>(text[start]);
  return SequenceLength(lead) == text.size() - start ? start : text.size() - 1;
}

// The length of the character of text that begins at position, cut to
// what text holds.
std::size_t CharacterLength(std::string_view text, std::size_t position) {
  std::size_t end = position + 1;
  while (end < text.size() && end - position < 4 &&
         IsContinuation(static_cast<unsigned char>(text[end]))) {
    ++end;
  }
  return end - position;
}

// Cuts text to its first size bytes.
void Truncate(TypedLine& text, std::size_t size) {
  while (text.size() > size) text.pop_back();
}

// A typed byte. A character that would not fit in the line is ignored
// whole: its lead byte and the continuation bytes that follow it.
void Append(LineEditor& editor, EditStep& step, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (IsContinuation(byte) && editor.ignoring_character) return;
  editor.ignoring_character = false;
  const std::size_t room = kMaxTypedLine - editor.line.size();
  if (room == 0 || (!IsContinuation(byte) && SequenceLength(byte) > room)) {
    editor.ignoring_character = !IsContinuation(byte);
    return;
  }
  editor.line.push_back(c);
  step.echo.push_back(c);
}

// Removes the last character, all its bytes, and rubs it out.
void DeleteLast(LineEditor& editor, EditStep& step) {
  if (editor.line.empty()) return;
  Truncate(editor.line, LastCharacterStart(editor.line));
  step.echo += kRubOut;
}

void ClearLine(LineEditor& editor, EditStep& step) {
  while (!editor.line.empty()) DeleteLast(editor, step);
}

// Brings back characters of the previous line from the cursor's place on,
// each whole; one that does not fit stays out.
void Recall(LineEditor& editor, EditStep& step, std::size_t count) {
  editor.ignoring_character = false;
  while (count-- > 0 && editor.line.size() < editor.previous.size()) {
    const std::size_t length = CharacterLength(editor.previous, editor.line.size());
    if (editor.line.size() + length > kMaxTypedLine) return;
    const std::string_view character =
        std::string_view(editor.previous.data() + editor.line.size(), length);
    editor.line.append(character);
    step.echo.append(character);
  }
}

void PlainKey(LineEditor& editor, EditStep& step, int key) {
  switch (key) {
    case kCtrlC:
      step.action = EditAction::kBreak;
      return;
    case kCarriageReturn:
    case kLineFeed:
      editor.previous = editor.line;
      step.echo += "\r\n";
      step.action = EditAction::kEnter;
      return;
    case kDelete:
    case kBackspace:
    case kCtrlS:
      DeleteLast(editor, step);
      return;
    case kCtrlA:
      ClearLine(editor, step);
      return;
    case kEscape:
      editor.escape = EscapeState::kEscape;
      return;
    case kCtrlD:
      Recall(editor, step, 1);
      return;
    case kCtrlF:
      Recall(editor, step, kMaxTypedLine);
      return;
    default:
      if (IsPrintable(key)) Append(editor, step, static_cast<char>(key));
      return;  // other control keys and the timeout are ignored
  }
}

// Takes a key that continues an escape sequence; false when the key is
// not part of one and is to be read as a key of its own.
bool SequenceKey(LineEditor& editor, EditStep& step, int key) {
  switch (editor.escape) {
    case EscapeState::kNone:
      return false;
    case EscapeState::kEscape:
      if (key == '[') {
        editor.escape = EscapeState::kControlSequence;
        return true;
      }
      if (key == 'O') {
        editor.escape = EscapeState::kSingleShift;
        return true;
      }
      // A lone Esc clears the line; a key right after it is then read.
      editor.escape = EscapeState::kNone;
      ClearLine(editor, step);
      return key == kEscapeTimeout;
    case EscapeState::kControlSequence:
      if (key == '[') {
        editor.escape = EscapeState::kLinuxFunctionKey;
        return true;
      }
      if (key >= 0x20 && key <= 0x3F) return true;  // parameter or intermediate
      editor.escape = EscapeState::kNone;
      return IsSequenceByte(key);  // final byte
    case EscapeState::kSingleShift:
    case EscapeState::kLinuxFunctionKey:
      editor.escape = EscapeState::kNone;
      return IsSequenceByte(key);
  }
  return false;
}

}  // namespace

void StartLine(LineEditor& editor) {
  editor.line.clear();
  editor.escape = EscapeState::kNone;
  editor.ignoring_character = false;
}

bool FeedStreamByte(StreamLine& line, char byte) {
  if (byte == '\x1a') {
    line.ended = true;
    return true;
  }
  line.any = true;
  if (byte == '\n') return true;
  if (line.text.size() < kMaxTypedLine + 1) {
    line.text.push_back(byte);
  } else {
    line.cut = true;
  }
  return false;
}

LineText FinishStreamLine(const StreamLine& line) {
  std::string_view text = line.text;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (line.cut || text.size() > kMaxTypedLine) {
    text.remove_suffix(text.size() - kMaxTypedLine);
    return text;
  }
  LineText finished(text);
  finished.append("\r\n");
  return finished;
}

EditStep FeedKey(LineEditor& editor, int key) {
  EditStep step;
  if (!SequenceKey(editor, step, key)) PlainKey(editor, step, key);
  return step;
}

}  // namespace tunetab
