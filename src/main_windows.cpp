// SPDX-License-Identifier: MIT
// The entry point on Windows: the arguments as UTF-16 (wmain), handed on as
// UTF-8, so that a name outside the ANSI code page arrives whole.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "command_line.h"
#include "platform/standard_error.h"
#include "platform/streams_windows.h"
#include "platform/wide_windows.h"

namespace {

// The host's command line holds at most kMaxHostPath units with its NUL,
// and each argument but the last takes a unit at least for its separator
// (an empty one two for its quotes): at most that many arguments. A unit
// gives at most 3 bytes of UTF-8 (a surrogate pair, two units, 4), and
// each argument its NUL.
constexpr std::size_t kMaxArguments = tunetab::kMaxHostPath;
constexpr std::size_t kMaxArgumentBytes = 3 * tunetab::kMaxHostPath + kMaxArguments;

std::array<char, kMaxArgumentBytes> argument_bytes;
std::array<const char*, kMaxArguments + 1> argument_pointers;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const auto count = static_cast<std::size_t>(argc);
  std::span<char> room(argument_bytes);
  if (count > kMaxArguments) {
    tunetab::WriteError("the command line is longer than Windows takes");
    return 1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = tunetab::Utf8FromWide(argv[i], room);
    if (size == tunetab::kDoesNotFit) {
      tunetab::WriteError("the command line is longer than Windows takes");
      return 1;
    }
    argument_pointers[i] = room.data();
    room = room.subspan(size + 1);
  }
  argument_pointers[count] = nullptr;
  const int code = tunetab::RunCommandLine(argc, argument_pointers.data());
  tunetab::WaitForKeyInOwnConsole();
  return code;
}
