/*
 * Builds request URLs by plain string work and checks their scheme, without parsing hosts or
 * queries.
 */
#include "net/url_util.h"

#include <cctype>

std::string JoinUrl(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

std::string EncodeUrlPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  // Unsigned, because a negative char would index outside kHex after the shift.
  for (unsigned char c : path) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (unreserved || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      // Byte 0xC3 gives 0xC3 >> 4 = 12, 'C', then 0xC3 & 0x0F = 3, '3', so "%C3".
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

namespace {
// Folds the case of the text alone, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

bool IsHttpUrl(const std::string& url) {
  // 8 is the length of the prefix, so a bare scheme fails.
  if (StartsWithNoCase(url, "https://")) return url.size() > 8;
  if (StartsWithNoCase(url, "http://")) return url.size() > 7;
  return false;
}

bool IsHttpsUrl(const std::string& url) { return StartsWithNoCase(url, "https://") && url.size() > 8; }
