// SPDX-License-Identifier: MIT
// A source of typed lines: the console keyboard, or standard input when the
// process has no terminal.
#pragma once

#include <string>

namespace tunetab {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // Waits for one whole line and hands it on ending in CR LF. False when
  // the input has ended or failed (a failure stores the pending I/O error).
  virtual bool ReadLine(std::string& line) = 0;
};

}  // namespace tunetab
