// SPDX-License-Identifier: MIT
#include "platform/wide_windows.h"

#include <windows.h>

#include <climits>

namespace tunetab {

// The length is asked for first: a conversion into a buffer too short may
// stop at its end and still count as done (Wine's does, at a surrogate
// pair).
std::size_t WideFromUtf8(std::string_view text, std::span<wchar_t> wide) {
  if (wide.empty()) return kDoesNotFit;
  wide[0] = L'\0';
  if (text.empty()) return 0;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return kDoesNotFit;
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0 || static_cast<std::size_t>(length) >= wide.size()) return kDoesNotFit;
  if (::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length) != length) {
    wide[0] = L'\0';
    return kDoesNotFit;
  }
  wide[static_cast<std::size_t>(length)] = L'\0';
  return static_cast<std::size_t>(length);
}

std::size_t Utf8FromWide(std::wstring_view text, std::span<char> narrow) {
  if (narrow.empty()) return kDoesNotFit;
  narrow[0] = '\0';
  if (text.empty()) return 0;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return kDoesNotFit;
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0 || static_cast<std::size_t>(length) >= narrow.size()) return kDoesNotFit;
  if (::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr,
                            nullptr) != length) {
    narrow[0] = '\0';
    return kDoesNotFit;
  }
  narrow[static_cast<std::size_t>(length)] = '\0';
  return static_cast<std::size_t>(length);
}

std::size_t WholeCharacters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Back over at most three continuation bytes to the lead byte of the
  // character that the limit cuts; longer runs are no character anyway.
  std::size_t cut = limit;
  while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 || cut == 0) return limit;
  return cut;
}

}  // namespace tunetab
