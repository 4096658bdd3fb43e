// The endpoints built into the launcher: the directory service's default
// base URLs, the tracking endpoint with its access token, the
// install-attribution endpoint and the public-IP echo endpoint. A release
// build sets its own values here; "setting.json" may replace the directory
// list ("GateURLs") and the tracking URL ("TrackURL"), never the
// attribution URL.
//
//   std::vector<std::string> gates = DefaultGateUrls();
//
// The tracking URL carries an access token: never log it or show it.
//
// Thread rules: constants; any thread.
#pragma once

#include <string>
#include <vector>

// Three HTTPS base URLs, each ending with "/": the primary directory
// endpoint, the same again, and the global fallback.
std::vector<std::string> DefaultGateUrls();
// HTTPS, path "/track/json_track", query "token=" and 24 hexadecimal digits.
std::string DefaultTrackingUrl();
// HTTPS, path "/v1/adjust".
std::string DefaultAttributionUrl();
// HTTPS: answers with the caller's public address as plain text. "" when
// the build has none: the lookup is then skipped.
std::string DefaultPublicIpUrl();
