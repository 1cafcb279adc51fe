// SPDX-License-Identifier: MIT
#include "platform/wide_windows.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace tunetab {

std::size_t WideFromUtf8(std::string_view text, std::span<wchar_t> wide) {
  if (wide.empty()) return kDoesNotFit;
  wide[0] = L'\0';
  if (text.empty()) return 0;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return kDoesNotFit;
  // Room for the NUL; MultiByteToWideChar gives 0 when the text does not fit.
  const int room = static_cast<int>(std::min<std::size_t>(wide.size() - 1, INT_MAX));
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           wide.data(), room);
  if (length <= 0) {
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
  const int room = static_cast<int>(std::min<std::size_t>(narrow.size() - 1, INT_MAX));
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           narrow.data(), room, nullptr, nullptr);
  if (length <= 0) {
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
