// SPDX-License-Identifier: MIT
#include "platform/keys_windows.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/wide_windows.h"

namespace tunetab {
namespace {

// The editor's control key of a key without a character (Wine's console
// gives Esc so, and Ctrl with a letter may come so): Esc, Backspace, Enter
// and Ctrl-A to Ctrl-Z; 0 for none.
char ControlKey(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_ESCAPE:
      return '\x1B';
    case VK_BACK:
      return '\b';
    case VK_RETURN:
      return '\r';
    default:
      break;
  }
  const DWORD ctrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
  const DWORD alt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
  if ((key.dwControlKeyState & ctrl) != 0 && (key.dwControlKeyState & alt) == 0 &&
      key.wVirtualKeyCode >= 'A' && key.wVirtualKeyCode <= 'Z') {
    return static_cast<char>(key.wVirtualKeyCode - 'A' + 1);
  }
  return '\0';
}

}  // namespace

KeyText KeyBytes(const KEY_EVENT_RECORD& key, wchar_t& pending_high_surrogate) {
  const wchar_t c = key.uChar.UnicodeChar;
  const bool composed = key.wVirtualKeyCode == VK_MENU && c != 0;
  KeyText bytes;
  if (key.bKeyDown == 0 && !composed) return bytes;
  if (c == 0) {
    const char control = ControlKey(key);
    if (control != '\0') bytes.push_back(control);
    return bytes;
  }
  if (c >= 0xD800 && c <= 0xDBFF) {
    pending_high_surrogate = c;
    return bytes;
  }
  std::array<wchar_t, 2> character = {c, L'\0'};
  std::size_t units = 1;
  if (c >= 0xDC00 && c <= 0xDFFF) {
    if (pending_high_surrogate == 0) return bytes;  // a low half alone
    character = {pending_high_surrogate, c};
    units = 2;
  }
  pending_high_surrogate = 0;
  std::array<char, KeyText::capacity() + 1> narrow{};
  const std::size_t size = Utf8FromWide(std::wstring_view(character.data(), units), narrow);
  if (size != kDoesNotFit) bytes.append(std::string_view(narrow.data(), size));
  return bytes;
}

}  // namespace tunetab
