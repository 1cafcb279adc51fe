// SPDX-License-Identifier: MIT
// transitional: a bounded text that still converts to std::string, for the
// callers that build their texts in std::string until they hold bounded
// texts too. Drop it, and use BoundedText<N> for its uses, once they do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bounded.h"

namespace tunetab {

template <std::size_t Capacity>
class StringConvertibleText : public BoundedText<Capacity> {
 public:
  using BoundedText<Capacity>::BoundedText;
  operator std::string() const {  // NOLINT(google-explicit-constructor)
    return std::string(this->View());
  }
};

template <std::size_t Capacity>
std::string operator+(const char* text, const StringConvertibleText<Capacity>& more) {
  return std::string(text).append(more.View());
}

template <std::size_t Capacity>
std::string operator+(std::string text, const StringConvertibleText<Capacity>& more) {
  return text.append(more.View());
}

template <std::size_t Capacity>
std::string operator+(const StringConvertibleText<Capacity>& text, std::string_view more) {
  return std::string(text.View()).append(more);
}

}  // namespace tunetab
