// SPDX-License-Identifier: MIT
// The keyboard line editor as a pure state machine: keys in, echo and the
// finished line out. The terminal layer only moves bytes. Characters are
// UTF-8: editing removes and brings back whole characters; the line holds
// at most kMaxTypedLine bytes.
#pragma once

#include <cstddef>

#include "bounded.h"
#include "platform/line_source.h"

namespace tunetab {

// Fed by the terminal layer when a lone Esc is followed by no further byte
// in time, so that Esc is told from the start of a key's escape sequence.
inline constexpr int kEscapeTimeout = 256;

inline constexpr std::size_t kMaxTypedLine = 126;

// The longest echo of one key: a lone Esc rubs the whole line out (three
// bytes a character), and the key after it, Ctrl-F, brings a whole line
// back.
inline constexpr std::size_t kMaxEcho = 3 * kMaxTypedLine + kMaxTypedLine;

using TypedLine = BoundedText<kMaxTypedLine>;
using EchoText = BoundedText<kMaxEcho>;

enum class EscapeState { kNone, kEscape, kControlSequence, kSingleShift, kLinuxFunctionKey };

struct LineEditor {
  TypedLine line;      // the line being typed
  TypedLine previous;  // the line entered before: Ctrl-D and Ctrl-F copy from it
  EscapeState escape = EscapeState::kNone;
  bool ignoring_character = false;  // the last lead byte did not fit: its continuation goes too
};

enum class EditAction { kContinue, kEnter, kBreak };

struct EditStep {
  EditAction action = EditAction::kContinue;
  EchoText echo;  // bytes to show on the terminal
};

// Begins a new line, keeping the previous one.
void StartLine(LineEditor& editor);

// One key: a byte 0..255 or kEscapeTimeout.
EditStep FeedKey(LineEditor& editor, int key);

// A line read from standard input when there is no terminal: the bytes up
// to an LF, no editing. A Ctrl-Z ends the input there, as it ends the data
// of a file.
struct StreamLine {
  BoundedText<kMaxTypedLine + 1> text;  // one byte more than kept, for a CR before the LF
  bool any = false;                     // a byte has come, so an end of input ends this line
  bool ended = false;                   // a Ctrl-Z came: nothing after it is read
  bool cut = false;                     // a byte past the text's room was dropped
};

// One byte; true when it ends the line (an LF, or a Ctrl-Z, which also
// ends the input: the line then holds what came before it, if anything).
bool FeedStreamByte(StreamLine& line, char byte);

// The line as typed lines are handed on: a CR before the LF dropped, at
// most kMaxTypedLine characters, then CR LF; a longer line is handed on cut
// to kMaxTypedLine characters, without CR LF.
LineText FinishStreamLine(const StreamLine& line);

}  // namespace tunetab
