// SPDX-License-Identifier: MIT
// The dialogue when nums.txt is absent: the clock and the intermediate
// frequency, in MHz, each read as the first number token typed at its
// prompt; the rest of that line is dropped.
#pragma once

#include <cstddef>
#include <optional>

#include "bounded.h"
#include "failure.h"
#include "platform/console.h"
#include "real.h"

namespace tunetab {

// The console input stream: the typed line being consumed, and how the
// input ended.
struct ConsoleInput {
  LineSource* source = nullptr;
  LineText line{};  // a typed line: at most 126 characters and CR LF
  std::size_t position = 0;
  bool ended = false;                     // no more lines: ended, failed or broken off
  LineStatus status = LineStatus::kLine;  // kEnded, kFailed or kBreak once ended
  IoError error{};                        // the read that failed (kFailed)
};

// A number token read: its value (0 when the input ended before one), or
// the cause of a token that is no number.
struct TokenReading {
  Real value{};
  bool is_number = true;
  Cause cause{};
};

// The next number token of the console input, waiting for lines as needed.
TokenReading ReadReal(ConsoleInput& input);

// Discards the rest of the current line, up to and including CR and an LF
// right after it.
void SkipRestOfLine(ConsoleInput& input);

// The two answers, or the failure of a prompt or an answer (106 for an
// answer that is no number or input that ends first), or the break key.
struct DialogueOutcome {
  Real clock_mhz{};
  Real if_mhz{};
  std::optional<Failure> failure{};
  bool broken_off = false;  // the break key ended the dialogue ("^C" shown)
};

DialogueOutcome AskClockAndIf(Console& console);

}  // namespace tunetab
