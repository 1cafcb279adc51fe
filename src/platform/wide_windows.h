// SPDX-License-Identifier: MIT
// Text between the tool's UTF-8 and the UTF-16 of the Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace tunetab {

// Invalid sequences become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace tunetab
