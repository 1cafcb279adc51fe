// SPDX-License-Identifier: MIT
// The result of a core step that can be refused: its value, or why there
// is none (a usage error's sentence, a failure).
#pragma once

#include <optional>
#include <utility>

namespace tunetab {

template <typename Value, typename Error>
struct Result {
  std::optional<Value> value{};
  Error error{};  // what refused it, where there is no value

  static Result Of(Value v) { return {std::move(v), Error{}}; }
  static Result Refused(Error e) { return {std::nullopt, std::move(e)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace tunetab
