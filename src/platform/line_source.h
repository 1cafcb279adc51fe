// SPDX-License-Identifier: MIT
// A source of typed lines: the console keyboard, or standard input when the
// process has no terminal.
#pragma once

#include <cstddef>
#include <string>

#include "bounded.h"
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

// A typed line and its CR LF: the editor keeps at most 126 bytes.
inline constexpr std::size_t kLineTextCapacity = 256;
using LineText = BoundedText<kLineTextCapacity>;

class LineSource {
 public:
  virtual ~LineSource() = default;
  // Waits for one whole line and hands it on ending in CR LF.
  // transitional: each form reads through the other until every source
  // reads into a LineText; a source gives at least one of them.
  virtual LineRead ReadLine(LineText& line) {
    std::string text;
    LineRead read = ReadLine(text);
    line = text;
    return read;
  }
  virtual LineRead ReadLine(std::string& line) {  // transitional
    LineText text;
    LineRead read = ReadLine(text);
    line = text.View();
    return read;
  }
};

}  // namespace tunetab
