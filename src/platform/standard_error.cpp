// SPDX-License-Identifier: MIT
#include "platform/standard_error.h"

#include "platform/console.h"

namespace tunetab {
namespace {

// The line of a diagnostic: "tunetab: ", an optional kind, the sentence.
using DiagnosticLine = BoundedText<kSentenceCapacity + 32>;

DiagnosticLine LineOf(std::string_view kind, std::string_view sentence) {
  DiagnosticLine line("tunetab: ");
  return line.append(kind).append(sentence).append("\n");
}

}  // namespace

UsageText UsageErrorText(std::string_view error) {
  UsageText text("tunetab: ");
  text.append(error).append("\nTry 'tunetab --help'.\n");
  return text;
}

// One call, one write, through the host's writer (on Windows the console's
// wide output, every line ending in CR LF). A failure to tell is not the
// run's.
void WriteDiagnosticLines(std::string_view lines) {
  if (lines.empty()) return;
  WriteToStandardError(lines);
}

void WriteError(std::string_view sentence) { WriteDiagnosticLines(LineOf("", sentence)); }

void WriteWarning(std::string_view sentence) {
  WriteDiagnosticLines(LineOf("warning: ", sentence));
}

void WriteUsageError(std::string_view error) { WriteDiagnosticLines(UsageErrorText(error)); }

}  // namespace tunetab
