// SPDX-License-Identifier: MIT
// The built tool as a child process without a terminal, with extra
// environment (a preloaded fault shim), optionally as an ordinary user, and
// started so that a test can signal it while it runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher.h"

namespace tunetab::testing {

struct ToolStart {
  std::string input{};             // standard input, then its end
  std::vector<std::string> env{};  // NAME=value, on top of the test's environment
  bool as_ordinary_user = false;   // uid and gid 65534 when the test runs as root
  bool reader_gone = false;        // standard output a pipe nobody reads: writes fail (EPIPE)

  // The words after the program name.
  std::vector<std::string> arguments{};
};

struct ToolEnd {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, else 0
  std::string out;     // standard output; empty when nobody read it
  std::string err;     // standard error
};

// Starts the tool in dir; standard output goes to an anonymous file.
class ToolProcess {
 public:
  ToolProcess(const std::filesystem::path& dir, const ToolStart& start);

  pid_t pid() const { return child_.pid(); }
  ToolEnd Wait();

 private:
  Child child_;
};

ToolEnd RunTool(const std::filesystem::path& dir, const ToolStart& start);

// A copy of the built tool that every user may read and run.
const std::string& ReachableTool();

// The environment that preloads the fault shim: the nth call of kind fails
// with error, and mark is created when it did.
std::vector<std::string> FaultEnvironment(const std::string& kind, long nth, int error,
                                          const std::filesystem::path& mark);

// The environment that preloads the fault shim: the signal follows the nth
// host call of any kind, and mark, holding that call's kind, is created then.
std::vector<std::string> KillEnvironment(long nth, int signal_number,
                                         const std::filesystem::path& mark);

// The environment that preloads the fault shim with the tool's monotonic
// clock at pace times its speed.
std::vector<std::string> PacedClockEnvironment(long pace);

}  // namespace tunetab::testing
