// SPDX-License-Identifier: MIT
// Where the core puts a text it does not hold whole: a table, a header,
// the report, the check's findings, the default list. The caller passes a
// sink and decides what the text becomes: a file's blocks, a comparison, a
// count of bytes. A sink takes every piece; one that cannot use them (a
// file that failed to write) keeps its own failure for the caller.
#pragma once

#include <cstddef>
#include <string_view>

namespace tunetab {

struct Sink {
  void* context = nullptr;
  void (*write)(void* context, std::string_view text) = nullptr;
};

// The pieces, in order.
template <typename... Texts>
void Put(const Sink& sink, const Texts&... texts) {
  (sink.write(sink.context, std::string_view(texts)), ...);
}

// A sink into anything with append(string_view): a BoundedText, a
// counter, a test's string. The target outlives the sink.
template <typename Target>
Sink SinkInto(Target& target) {
  return {&target, [](void* context, std::string_view text) {
            static_cast<Target*>(context)->append(text);
          }};
}

// The size of a text, without the text.
struct ByteCount {
  std::size_t bytes = 0;
  void append(std::string_view text) { bytes += text.size(); }
};

}  // namespace tunetab
