// SPDX-License-Identifier: MIT
// The Win32 console in process, on the console the test runs in (Wine's
// console of a pseudo-terminal): key records written into its input buffer, the line read back
// through the editor, and the input mode afterwards. Each test runs in a process of its own (the
// break flag stays set once pressed).
#include <windows.h>
#undef CreateFile  // the tool's own CreateFile, not the Win32 macro

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.h"
#include "platform/console.h"

namespace tunetab {
namespace {

struct Key {
  wchar_t c = 0;
  WORD virtual_key = 0;
  bool down = true;
  WORD repeat = 1;
  DWORD control = 0;  // dwControlKeyState
};

Key Char(wchar_t c) { return {c, 0, true, 1}; }
// A key that comes without a character, as Wine's console gives Esc.
Key Virtual(WORD virtual_key, DWORD control = 0) { return {0, virtual_key, true, 1, control}; }

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    ASSERT_NE(::GetConsoleMode(input_, &mode_before_), 0);
    InstallSignalHandlers();
  }
  void TearDown() override { ::CloseHandle(input_); }

  void Press(const std::vector<Key>& keys) {
    std::vector<INPUT_RECORD> records;
    for (const Key& key : keys) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent.bKeyDown = key.down ? TRUE : FALSE;
      record.Event.KeyEvent.wRepeatCount = key.repeat;
      record.Event.KeyEvent.wVirtualKeyCode = key.virtual_key;
      record.Event.KeyEvent.uChar.UnicodeChar = key.c;
      record.Event.KeyEvent.dwControlKeyState = key.control;
      records.push_back(record);
    }
    DWORD written = 0;
    ASSERT_NE(
        ::WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written),
        0);
    ASSERT_EQ(written, records.size());
  }

  DWORD Mode() const {
    DWORD mode = 0;
    ::GetConsoleMode(input_, &mode);
    return mode;
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  DWORD mode_before_ = 0;
  ConsoleHandle console_ = OpenConsole();
};

TEST_F(WindowsConsoleTest, KeyRecordsAreEditedIntoTheLine) {
  const struct {
    const char* name;
    std::vector<Key> keys;
    std::string line;
  } cases[] = {
      {"plain keys and Enter", {Char('1'), Char('8'), Char('0'), Char('\r')}, "180\r\n"},
      {"key ups, cursor and function keys are no keys",
       {Char('1'),
        {L'1', 0, false, 1},
        {0, VK_LEFT},
        {0, VK_F1},
        {0, VK_DELETE},
        Char('2'),
        Char('\r')},
       "12\r\n"},
      {"a repeated key counts its repeats", {{L'9', 0, true, 3}, Char('\r')}, "999\r\n"},
      {"Backspace and Ctrl-S delete",
       {Char('1'), Char('x'), Char('\b'), Char('y'), Char(0x13), Char('5'), Char('\r')},
       "15\r\n"},
      {"Ctrl-F recalls the rest of the previous line",
       {Char('2'), Char(0x06), Char('\r')},
       "25\r\n"},
      {"Esc clears at once: a [ after it is a key, no sequence",
       {Char('7'), Char('7'), {0x1B, VK_ESCAPE}, Char('['), Char('4'), Char('\r')},
       "[4\r\n"},
      {"Ctrl-A clears", {Char('7'), Char(0x01), Char('3'), Char('\r')}, "3\r\n"},
      // The same keys without a character: matched by their virtual key.
      {"Esc without a character clears",
       {Char('9'), Char('9'), Char('9'), Virtual(VK_ESCAPE), Char('1'), Char('8'), Char('0'),
        Char('\r')},
       "180\r\n"},
      {"Backspace and Enter without a character",
       {Char('1'), Char('x'), Virtual(VK_BACK), Char('5'), Virtual(VK_RETURN)},
       "15\r\n"},
      {"Ctrl-A, Ctrl-D, Ctrl-F and Ctrl-S without a character",
       {Char('7'), Virtual('A', LEFT_CTRL_PRESSED), Virtual('D', LEFT_CTRL_PRESSED),
        Virtual('F', RIGHT_CTRL_PRESSED), Char('9'), Virtual('S', LEFT_CTRL_PRESSED), Char('\r')},
       "15\r\n"},
      {"a letter with Ctrl and Alt (AltGr) is no control key",
       {Char('4'), Virtual('A', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), Char('\r')},
       "4\r\n"},
      // Characters as UTF-8: 16-bit ones, a surrogate pair, and one
      // composed with Alt on the number pad (it comes with Alt's release).
      {"characters beyond ASCII",
       {Char(L'\x00E9'),
        Char(L'\x03A9'),
        Char(L'\x20AC'),
        Char(L'\xD83D'),
        Char(L'\xDCFB'),
        {L'\x00E4', VK_MENU, false, 1},
        Char('\r')},
       "\xC3\xA9\xCE\xA9\xE2\x82\xAC\xF0\x9F\x93\xBB\xC3\xA4\r\n"},
      {"a low surrogate alone is no key", {Char(L'\xDCFB'), Char('3'), Char('\r')}, "3\r\n"},
      // The longest echoes: a whole line rubbed out, a whole line brought back.
      {"the line holds 126 bytes",
       {{L'x', 0, true, 130}, Char('\r')},
       std::string(126, 'x') + "\r\n"},
      {"Ctrl-F brings back a whole line", {Char(0x06), Char('\r')}, std::string(126, 'x') + "\r\n"},
      {"Esc rubs out a whole line",
       {{L'x', 0, true, 126}, Virtual(VK_ESCAPE), Char('7'), Char('\r')},
       "7\r\n"},
      {"a character that does not fit whole is left out",
       {{L'x', 0, true, 125}, Char(L'\x20AC'), Char('y'), Char('\r')},
       std::string(125, 'x') + "y\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Press(c.keys);
    LineText line;
    const LineRead read = console_->ReadLine(line);
    ASSERT_EQ(read.status, LineStatus::kLine) << SentenceOf(read.error).View();
    EXPECT_EQ(line.View(), c.line);
    EXPECT_EQ(read.error.code, 0);
    EXPECT_EQ(Mode(), mode_before_);
  }
}

// Text longer than a piece, with characters of every length across the
// piece boundaries, shows on the screen as it is.
TEST_F(WindowsConsoleTest, LongTextShowsWholeCharactersOnTheScreen) {
  const HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  std::string text = "xyz";  // the first piece ends inside a euro sign
  std::wstring shown = L"xyz";
  for (int i = 0; i < 40; ++i) {
    text += "ab\xC3\xA9\xE2\x82\xAC";  // a, b, e acute, euro sign: 7 bytes, 4 cells
    shown += L"ab\x00E9\x20AC";
  }
  ASSERT_EQ(console_->ClearScreen().code, 0);
  ASSERT_EQ(console_->Write(text).code, 0);
  std::wstring cells(shown.size(), L'#');
  DWORD read = 0;
  ASSERT_NE(::ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()),
                                          {0, 0}, &read),
            0);
  ::CloseHandle(screen);
  EXPECT_EQ(cells.substr(0, read), shown);
}

// Wine raises only CTRL_C_EVENT; Ctrl-Break takes the same branch of the
// control handler.
TEST_F(WindowsConsoleTest, BreakKeyEndsTheLineAndRestoresTheMode) {
  Press({Char('1'), Char('2')});
  // The key records arrive first; the break comes while the editor waits.
  ASSERT_NE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0);
  LineText line;
  EXPECT_EQ(console_->ReadLine(line).status, LineStatus::kBreak);
  EXPECT_TRUE(console_->BreakPressed());
  EXPECT_EQ(Mode(), mode_before_);
}

TEST_F(WindowsConsoleTest, BreakDuringTheFilesIsRememberedForTheNextRead) {
  ASSERT_NE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0);
  // The handler runs on a thread of its own.
  while (!console_->BreakPressed()) ::Sleep(1);
  Press({Char('1'), Char('\r')});
  LineText line;
  EXPECT_EQ(console_->ReadLine(line).status, LineStatus::kBreak);
  EXPECT_EQ(Mode(), mode_before_);
}

}  // namespace
}  // namespace tunetab
