// Conversions between the launcher's narrow text (UTF-8) and wide text
// (std::wstring, one code point per wchar_t on Linux).
//
//   std::wstring w = os::Utf8ToWide("Varnholt Game");
//   std::string  n = os::WideToUtf8(w);
//
// Invalid UTF-8 bytes become U+FFFD; code points that cannot be encoded
// (surrogates, values above U+10FFFF) become U+FFFD as well. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace os {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace os
