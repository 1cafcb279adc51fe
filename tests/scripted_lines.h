// SPDX-License-Identifier: MIT
// A line source that hands on scripted lines, each ending in CR LF, then
// the end of the input or a read that fails.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/line_source.h"

namespace tunetab::testing {

class ScriptedLines : public LineSource {
 public:
  explicit ScriptedLines(std::vector<std::string> lines, std::uint16_t fail_with = 0)
      : lines_(std::move(lines)), fail_with_(fail_with) {}
  LineRead ReadLine(LineText& line) override {
    ++reads_;
    if (next_ >= lines_.size()) {
      if (fail_with_ != 0) return {LineStatus::kFailed, Statement(fail_with_, "cannot read the script")};
      return {LineStatus::kEnded, {}};
    }
    line = lines_[next_++];
    line += "\r\n";
    return {LineStatus::kLine, {}};
  }
  int reads() const { return reads_; }
  std::size_t lines_taken() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::uint16_t fail_with_;
  std::size_t next_ = 0;
  int reads_ = 0;
};

}  // namespace tunetab::testing
