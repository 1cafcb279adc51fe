// SPDX-License-Identifier: MIT
// A source of typed lines: the console keyboard, or standard input when the
// process has no terminal.
#pragma once

#include <string>

#include "platform/io_error.h"

namespace tunetab {

// kLine: a whole line; kEnded: the input has ended; kFailed: the input or
// its echo failed (the error says how); kBreak: the break key ended the
// line, "^C" already shown.
enum class LineStatus { kLine, kEnded, kFailed, kBreak };

struct LineRead {
  LineStatus status = LineStatus::kLine;
  IoError error;
};

class LineSource {
 public:
  virtual ~LineSource() = default;
  // Waits for one whole line and hands it on ending in CR LF.
  virtual LineRead ReadLine(std::string& line) = 0;
};

}  // namespace tunetab
