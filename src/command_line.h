// SPDX-License-Identifier: MIT
// The command line, GNU style: short options that may be bundled (-cr),
// long options that may be abbreviated (--rep) and take their argument
// after "=" or as the next word, "--" ending the options. The tool takes no
// operands. Usage errors are found before anything is read or written.
//
// A parser of its own rather than getopt_long: a pure function of the
// words, so it is tested in process; no global state, no reordering of argv
// and no POSIXLY_CORRECT, so the same words mean the same on every host and
// C library; and the tool's own messages, in one language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run.h"

namespace tunetab {

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kRun;  // the first of help and version wins
  RunOptions options;
  std::string error;  // kUsageError: what was wrong, naming the argument
};

// The arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

std::string HelpText();
std::string VersionText();

// The whole program: parses argv, then helps, shows the version, reports a
// usage error or runs; returns the exit code.
int RunCommandLine(int argc, const char* const* argv);

}  // namespace tunetab
