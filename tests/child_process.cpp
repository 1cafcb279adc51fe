// SPDX-License-Identifier: MIT
#include "child_process.h"

#include "launcher.h"

namespace tunetab::testing {

ChildResult RunChild(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                     const std::string& input) {
  const Ended ended = RunProgram({.argv = argv,
                                  .dir = dir,
                                  .input = input.empty() ? Input::kNull : Input::kText,
                                  .text = input});
  return {ended.exit_code, ended.out, ended.err};
}

ChildResult RunTunetab(const std::filesystem::path& dir, const std::string& input) {
  return RunChild({TUNETAB_BINARY}, dir, input);
}

}  // namespace tunetab::testing
