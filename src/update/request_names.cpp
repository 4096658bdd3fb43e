/*
 * Builds the relative names of the gate and pre-download requests. Each name has a function that
 * works on its arguments alone and a wrapper that feeds it the process's own values. Variable text
 * passes through EncodeQueryValue, while field names and fixed values are joined as they stand.
 */
#include "update/request_names.h"

#include "core/device_id.h"
#include "core/launcher_context.h"
#include "net/event_report_builders.h"

namespace {

// The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
// return.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A query value: white space removed, then percent-encoded.
std::string EncodeQueryValue(const std::string& value) {
  std::string kept;
  kept.reserve(value.size());
  for (unsigned char c : value) {
    if (!IsBlank(c)) kept.push_back(static_cast<char>(c));
  }
  return EncodeQueryComponent(kept);
}

}  // namespace

std::string BuildGateUrlFrom(const std::string& gateKey, const std::string& localGameVersion,
                             const std::string& deviceId, bool qaGate) {
  // The prefix is joined before encoding, so prefix and version form one value.
  const std::string key = !gateKey.empty() ? gateKey : "WIN10VN_" + localGameVersion;
  std::string name = "get/urls?key=" + EncodeQueryValue(key) + "&udid=" + EncodeQueryValue(deviceId);
  if (qaGate) name += "&is_qa=true";
  return name;
}

std::string BuildGateUrl() {
  const LauncherContext& context = LauncherContext::Instance();
  return BuildGateUrlFrom(context.serverSettings.GateKey, context.GetLocalGameVersion(), GetDeviceId(),
                          context.serverSettings.QaGate);
}

std::string BuildPreDownloadGateUrlFrom(const std::string& deviceId) {
  // The channel is the request's fixed word, not the context's.
  return "pre_download?channel=VN&udid=" + EncodeQueryValue(deviceId);
}

std::string BuildPreDownloadGateUrl() { return BuildPreDownloadGateUrlFrom(GetDeviceId()); }
