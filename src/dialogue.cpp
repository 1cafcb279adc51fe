// SPDX-License-Identifier: MIT
#include "dialogue.h"

#include <string_view>

#include "decimal.h"
#include "line_editor.h"

namespace tunetab {
namespace {

// Asks two questions on a console and turns each typed answer into a Real. Both questions share
// one ConsoleInput, so the line, the position in it and the ended state carry over from the first
// to the second. For each one, Ask writes the prompt, lets ReadReal fetch lines and take one
// token, and after a good answer drops the rest of the line.
constexpr unsigned char kCtrlZ = 26;
constexpr std::size_t kMaxToken = 64;

// The next character of the current line, or -1 when the line is used up.
int PeekInLine(const ConsoleInput& input) {
  if (input.position >= input.line.size()) return -1;
  return static_cast<unsigned char>(input.line[input.position]);
}

// The next character, reading lines until one has it; -1 once the input
// has ended.
int PeekWaiting(ConsoleInput& input) {
  while (input.position >= input.line.size()) {
    // Once ended, the source is not asked again, and an empty line just goes round for the next
    // one.
    if (!input.ended && input.source != nullptr) {
      const LineRead read = input.source->ReadLine(input.line);
      input.status = read.status;
      input.error = read.error;
    }
    if (input.ended || input.source == nullptr || input.status != LineStatus::kLine) {
      input.ended = true;
      // Cleared so that PeekInLine reports -1 as well from here on.
      input.line.clear();
      input.position = 0;
      return -1;
    }
    input.position = 0;
  }
  return static_cast<unsigned char>(input.line[input.position]);
}

// A line handed on without its line end was cut: its rest was dropped.
bool EndsInLineEnd(std::string_view line) {
  return line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n';
}

// The sentence of an answer that does not fit: more than kMaxToken
// characters, or running on past the end of a cut line. The word is shown
// as far as the line holds it.
Cause TooLong(const ConsoleInput& input, std::size_t start) {
  std::size_t end = start;
  while (end < input.line.size() && static_cast<unsigned char>(input.line[end]) > ' ') ++end;
  Cause cause;
  Put(cause, CauseText::kName, ExcerptOf(std::string_view(input.line.data() + start, end - start)));
  if (end - start > kMaxToken) {
    cause.form = CauseForm::kAnswerTooLong;
    cause.numbers[0] = kMaxToken;
  } else {
    cause.form = CauseForm::kAnswerRunsOn;
    cause.numbers[0] = kMaxTypedLine;
  }
  return cause;
}

// One question: the prompt, then the answer. A failure of the prompt
// belongs to prompt_site, one of the answer to answer_site.
struct Asked {
  Real value{};
  std::optional<Failure> failure{};
  bool broken_off = false;
};

Asked Ask(Console& console, ConsoleInput& input, std::string_view prompt, RaiseSite prompt_site,
          RaiseSite answer_site) {
  if (const IoError error = console.Write(prompt)) {
    return {Real{}, FailureAt(prompt_site, error), false};
  }
  const TokenReading token = ReadReal(input);
  if (input.status == LineStatus::kBreak) return {Real{}, std::nullopt, true};
  if (input.status == LineStatus::kFailed) {
    return {Real{}, FailureAt(answer_site, input.error), false};
  }
  if (!token.is_number) {
    return {Real{}, Failure{kInvalidNumericFormat, answer_site, token.cause}, false};
  }
  if (input.ended) {
    Cause ended;
    ended.form = CauseForm::kInputEnded;
    return {Real{}, Failure{kInvalidNumericFormat, answer_site, ended}, false};
  }
  SkipRestOfLine(input);
  return {token.value, std::nullopt, false};
}

}  // namespace

TokenReading ReadReal(ConsoleInput& input) {
  for (int c = PeekWaiting(input); c >= 0 && c <= ' ' && c != kCtrlZ; c = PeekWaiting(input)) {
    ++input.position;
  }
  if (input.ended) return {Real{}, true, {}};
  const std::size_t start = input.position;
  BoundedText<kMaxToken> token;
  int c = PeekInLine(input);
  for (; c > ' ' && token.size() < kMaxToken; c = PeekInLine(input)) {
    token.push_back(static_cast<char>(c));
    ++input.position;
  }
  if (token.empty()) return {Real{}, true, {}};
  if (c > ' ' || (c < 0 && !EndsInLineEnd(input.line))) {
    return {Real{}, false, TooLong(input, start)};
  }
  const ParsedReal parsed = ParseReal(token);
  if (parsed.error_position != 0) {
    Cause cause;
    cause.form = CauseForm::kAnswerNotNumber;
    Put(cause, CauseText::kName, ExcerptOf(token));
    return {Real{}, false, cause};
  }
  return {parsed.value, true, {}};
}

void SkipRestOfLine(ConsoleInput& input) {
  // Ctrl-Z stays in the line, so the next ReadReal meets it again and yields 0 too.
  for (int c = PeekInLine(input); c >= 0 && c != kCtrlZ; c = PeekInLine(input)) {
    ++input.position;
    if (c == '\r') {
      if (PeekInLine(input) == '\n') ++input.position;
      return;
    }
  }
}

DialogueOutcome AskClockAndIf(Console& console) {
  ConsoleInput input{.source = &console};
  const Asked clock = Ask(console, input, "Give CLOCK frequency in MHz: ", RaiseSite::kClockPrompt,
                          RaiseSite::kClockAnswer);
  // A failure or break at the first question ends the dialogue; the second prompt is not written.
  if (clock.failure || clock.broken_off) {
    return {Real{}, Real{}, clock.failure, clock.broken_off};
  }
  const Asked intermediate =
      Ask(console, input, "Give intermediate frequency in MHz: ", RaiseSite::kIfPrompt,
          RaiseSite::kIfAnswer);
  return {clock.value, intermediate.value, intermediate.failure, intermediate.broken_off};
}

}  // namespace tunetab
