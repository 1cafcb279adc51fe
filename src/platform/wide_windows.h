// SPDX-License-Identifier: MIT
// Text between the tool's UTF-8 and the UTF-16 of the Win32 calls, in
// buffers of a fixed size held by the caller.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tunetab {

// The longest path the host takes, in UTF-16 units, without its NUL.
inline constexpr std::size_t kMaxHostPath = 32767;

// UTF-16 text of at most Capacity units, NUL-terminated.
template <std::size_t Capacity>
struct WideText {
  std::array<wchar_t, Capacity + 1> chars{};
  std::size_t size = 0;
  const wchar_t* c_str() const { return chars.data(); }
  std::wstring_view View() const { return {chars.data(), size}; }
};

// UTF-8 as UTF-16 into wide, NUL-terminated; invalid sequences become
// U+FFFD. Returns the units written, or kDoesNotFit (wide then holds the
// empty text). A UTF-8 text never has fewer bytes than its UTF-16 units.
inline constexpr std::size_t kDoesNotFit = static_cast<std::size_t>(-1);
std::size_t WideFromUtf8(std::string_view text, std::span<wchar_t> wide);

// Into a WideText; false when the text does not fit.
template <std::size_t Capacity>
bool ToWide(std::string_view text, WideText<Capacity>& wide) {
  const std::size_t size = WideFromUtf8(text, wide.chars);
  wide.size = size == kDoesNotFit ? 0 : size;
  return size != kDoesNotFit;
}

// UTF-16 as UTF-8 into narrow, NUL-terminated; an unpaired surrogate
// becomes U+FFFD. Returns the bytes written, or kDoesNotFit. A UTF-16 unit
// gives at most 3 bytes.
std::size_t Utf8FromWide(std::wstring_view text, std::span<char> narrow);

// How many bytes of text, cut before at most limit bytes, end on a whole
// character: a cut never parts a lead byte from its continuation bytes.
std::size_t WholeCharacters(std::string_view text, std::size_t limit);

}  // namespace tunetab
