// SPDX-License-Identifier: MIT
// Console key events as the line editor's bytes.
#pragma once

#include <windows.h>

#include "bounded.h"

namespace tunetab {

// The UTF-8 of one character: at most 4 bytes.
using KeyText = BoundedText<4>;

// The bytes the editor gets for one key event: its character in UTF-8 (a
// character beyond the 16 bits in two events, a surrogate pair), or the
// control key (Esc, Backspace, Enter, Ctrl-A to Ctrl-Z); cursor and
// function keys give none. A character composed with Alt and the number
// pad comes with the release of Alt. A high half of a surrogate pair waits
// in pending_high_surrogate for its low half.
KeyText KeyBytes(const KEY_EVENT_RECORD& key, wchar_t& pending_high_surrogate);

}  // namespace tunetab
