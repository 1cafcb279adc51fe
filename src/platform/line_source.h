// SPDX-License-Identifier: MIT
// A source of typed lines: the console keyboard, or standard input when the
// process has no terminal.
#pragma once

#include <cstddef>

#include "bounded.h"
#include "platform/io_error.h"

namespace tunetab {

// A typed line handed on: at most 126 characters, then CR LF. A longer
// line read from standard input is handed on cut to 126 characters,
// without CR LF: the rest of it is dropped.
inline constexpr std::size_t kLineTextCapacity = 256;
using LineText = BoundedText<kLineTextCapacity>;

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
  // Waits for one whole line and hands it on ending in CR LF (or cut).
  virtual LineRead ReadLine(LineText& line) = 0;

 protected:
  // Never deleted through this interface: no operator delete is needed.
  ~LineSource() = default;
};

}  // namespace tunetab
