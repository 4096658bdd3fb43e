// The one gate for links the launcher hands to the desktop's browser or
// loads in its web view: absolute http and https URLs only. A link from a
// web page, from the channel configuration or from the directory service
// passes here before anything opens or loads it; anything else is refused
// and logged once.
//
//   if (os::IsWebUrl(address)) view->LoadURL(address);
//   else os::LogRefusedUrl("the activity page", address);
//   os::OpenWebUrl("https://example.org/faq", "a link button");   // xdg-open, one argument
//
// Thread rules: thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace os {

// An absolute http or https URL: the scheme in any case, "//", an
// authority with a host, and only characters a URI may hold (no blanks,
// quotes, control characters or any of <>\^`{|}; bytes of non-ASCII
// characters pass).
bool IsWebUrl(std::string_view url);

// Refusal notice on stderr: where the link came from and its scheme (never
// the rest, which may carry a token). The same link from the same origin is
// logged the first time only, so a page that keeps asking fills no log.
void LogRefusedUrl(std::string_view origin, std::string_view url);

// Hands `url` to the desktop's URL opener (xdg-open, found in an absolute
// folder of PATH, started without a shell) as its one argument. A URL that
// is not IsWebUrl is refused and logged (LogRefusedUrl with `origin`).
// True when the opener was started.
bool OpenWebUrl(const std::string& url, std::string_view origin);

}  // namespace os
