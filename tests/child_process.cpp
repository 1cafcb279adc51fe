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

std::string HostLineEnds(std::string text) {
#ifdef _WIN32
  std::string ended;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ended += '\r';
    ended += text[i];
  }
  return ended;
#else
  return text;
#endif
}

ChildResult RunTunetab(const std::filesystem::path& dir, const std::string& input) {
  return RunChild({TUNETAB_BINARY}, dir, input);
}

}  // namespace tunetab::testing
