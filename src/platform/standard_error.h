// SPDX-License-Identifier: MIT
// Standard error, written from here alone: the failure's sentence, the
// warnings, the usage errors and the hints, each a line "tunetab: ...",
// written whole in one call. (A signal handler writes its own, with write.)
#pragma once

#include <cstddef>
#include <string_view>

#include "bounded.h"

namespace tunetab {

// A usage error as standard error shows it: the sentence between "tunetab: "
// and the pointer to --help.
inline constexpr std::size_t kUsageTextCapacity = kSentenceCapacity + 32;
using UsageText = BoundedText<kUsageTextCapacity>;

// The error line, then the pointer to --help.
UsageText UsageErrorText(std::string_view error);

// "tunetab: <sentence>"; "tunetab: warning: <sentence>"; the usage error's
// two lines; lines that are whole diagnostics already.
void WriteError(std::string_view sentence);
void WriteWarning(std::string_view sentence);
void WriteUsageError(std::string_view error);
void WriteDiagnosticLines(std::string_view lines);

}  // namespace tunetab
