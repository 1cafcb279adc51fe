// SPDX-License-Identifier: MIT
// The result of a host operation that the host may refuse.
#pragma once

#include <cstdint>
#include <string_view>

#include "bounded.h"

namespace tunetab {

// A refused host operation: the tool's code (0: none) and the sentence that says what failed,
// "cannot <operation> '<name>': <host message>".
struct IoError {
  std::uint16_t code = 0;
  Sentence sentence;
  explicit operator bool() const { return code != 0; }
};

// "cannot <operation> '<name>': <host message>", the name quoted as a sentence quotes it.
IoError Refusal(std::uint16_t code, std::string_view operation, std::string_view name,
                std::string_view host_message);
// For an operation that names its object itself ("write to standard output"):
// "cannot <operation>: <host message>".
IoError Refusal(std::uint16_t code, std::string_view operation, std::string_view host_message);

}  // namespace tunetab
