// SPDX-License-Identifier: MIT
#include "platform/standard_error.h"

#include <cstdio>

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

// Standard error is unbuffered: one call, one write. A failure to tell is
// not the run's.
void WriteDiagnosticLines(std::string_view lines) {
  if (lines.empty()) return;
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

void WriteError(std::string_view sentence) { WriteDiagnosticLines(LineOf("", sentence)); }

void WriteWarning(std::string_view sentence) {
  WriteDiagnosticLines(LineOf("warning: ", sentence));
}

void WriteUsageError(std::string_view error) { WriteDiagnosticLines(UsageErrorText(error)); }

}  // namespace tunetab
