#include "net/net_endpoints.h"

// Placeholders under the reserved top-level domain ".invalid", which never
// resolves: a build without the real endpoints reaches nobody.
namespace {
constexpr char kGatePrimary[] = "https://gate.vn.varnholt.invalid/";
constexpr char kGateGlobal[] = "https://gate.global.varnholt.invalid/";
constexpr char kTrackingHost[] = "https://track.varnholt.invalid";
constexpr char kTrackingToken[] = "000000000000000000000000";
constexpr char kAttributionHost[] = "https://attribution.varnholt.invalid";
}  // namespace

std::vector<std::string> DefaultGateUrls() { return {kGatePrimary, kGatePrimary, kGateGlobal}; }

std::string DefaultTrackingUrl() {
  return std::string(kTrackingHost) + "/track/json_track?token=" + kTrackingToken;
}

std::string DefaultAttributionUrl() { return std::string(kAttributionHost) + "/v1/adjust"; }

// This build knows no public-IP echo endpoint; the launcher then takes the
// local address without asking anyone.
std::string DefaultPublicIpUrl() { return std::string(); }
