// Building request URLs: joining a base URL and a name, percent-encoding the
// path of a file name, and telling http(s) base URLs from anything else.
//
//   std::string url = JoinUrl("https://cdn.example/game/", EncodeUrlPath("data/Map 1.pak"));
//   // "https://cdn.example/game/data/Map%201.pak"
//   if (!IsHttpUrl(base)) { /* refuse the server address */ }
//
// Thread rules: pure functions; any thread.
#pragma once

#include <string>

// The name alone when `base` is empty; base and name when the base ends
// with "/"; otherwise base, "/" and name. The name is used as given.
std::string JoinUrl(const std::string& base, const std::string& name);

// A relative file path as a URL path: every byte other than an unreserved
// character (letters, digits, "-", ".", "_", "~") and the separator "/"
// becomes "%" and two upper-case hexadecimal digits.
std::string EncodeUrlPath(const std::string& path);

// True when the URL begins with "http://" or "https://" (the scheme in any
// case) and has something after it.
bool IsHttpUrl(const std::string& url);
// The same for "https://" alone.
bool IsHttpsUrl(const std::string& url);
