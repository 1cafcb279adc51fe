// SPDX-License-Identifier: MIT
// The entry point on Windows: the arguments as UTF-16 (wmain), handed on as
// UTF-8, so that a name outside the ANSI code page arrives whole.
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/wide_windows.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(tunetab::Utf8FromWide(argv[i]));
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  return tunetab::RunCommandLine(argc, pointers.data());
}
