#include "platform/os/web_url.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/os/process.h"

namespace os {
namespace {

constexpr char kUrlOpener[] = "xdg-open";
// Distinct refusals remembered for the once-only notice; past this many
// the notice is given without being remembered.
constexpr size_t kMaxRememberedRefusals = 1024;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Characters no URI holds as they stand (RFC 3986 has them percent-encoded).
bool IsForbiddenInUri(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

// The scheme of `url` for the notice: letters, digits, "+", "-" and "."
// before the first ":", lower case; "none" when it has no such scheme.
std::string SchemeForNotice(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 32) return "none";
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const char c = Lower(url[i]);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9' && i > 0) ||
                    ((c == '+' || c == '-' || c == '.') && i > 0);
    if (!ok) return "none";
    scheme += c;
  }
  return scheme;
}

// The opener from the absolute folders of PATH; never from the program
// folder or another relative one.
std::string FindUrlOpener() {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + kUrlOpener;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

}  // namespace

bool IsWebUrl(std::string_view url) {
  size_t rest = 0;
  if (StartsWithNoCase(url, "https://")) {
    rest = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    rest = 7;
  } else {
    return false;
  }
  for (char c : url) {
    if (IsForbiddenInUri(c)) return false;
  }
  // The authority runs to the path, query or fragment; its host follows
  // any user part and precedes any port.
  const size_t end = url.find_first_of("/?#", rest);
  std::string_view authority = url.substr(rest, end == std::string_view::npos ? std::string_view::npos : end - rest);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    return close != std::string_view::npos && close > 1;
  }
  const size_t colon = authority.find(':');
  return (colon == std::string_view::npos ? authority.size() : colon) > 0;
}

void LogRefusedUrl(std::string_view origin, std::string_view url) {
  static std::mutex mutex;
  static std::unordered_set<size_t> refused;
  std::string key(origin);
  key += '\n';
  key += url;
  const size_t hash = std::hash<std::string>()(key);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (refused.count(hash) != 0) return;
    if (refused.size() < kMaxRememberedRefusals) refused.insert(hash);
  }
  std::fprintf(stderr, "launcher: refused a link from %.*s (scheme \"%s\"): only http and https links are opened\n",
               static_cast<int>(origin.size()), origin.data(), SchemeForNotice(url).c_str());
}

bool OpenWebUrl(const std::string& url, std::string_view origin) {
  if (!IsWebUrl(url)) {
    LogRefusedUrl(origin, url);
    return false;
  }
  const std::string opener = FindUrlOpener();
  return !opener.empty() && StartDetachedProcess(opener, {url}, std::string(), nullptr) == 0;
}

}  // namespace os
