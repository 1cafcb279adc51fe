// SPDX-License-Identifier: MIT
// What a child needs between fork and exec, all of it made before the fork.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "launcher.h"

namespace tunetab::testing {

struct StartPlan {
  const Launch* launch = nullptr;
  std::vector<char*> argv;  // into strings held by the parent, then nullptr
  std::vector<char*> envp;
  std::string dir;
  std::vector<gid_t> groups{};
  int in = -1;  // -1: the test's own
  int out = -1;
  int err = -1;
  std::vector<int> parent_ends{};  // the parent's ends of the pipes, closed first
  int pid_out = -1;                // a job: the program's pid goes here
  int control = -1;                // a job: 'f' and 'b' come from here
};

// Sets the child up and becomes the program (or, in a job, the shell's part
// that runs it); never returns.
[[noreturn]] void StartChild(const StartPlan& plan);

}  // namespace tunetab::testing
