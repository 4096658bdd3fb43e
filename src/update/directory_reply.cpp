/*
 * Turns the text of a directory reply into a struct or address lists. The readers reset the
 * outputs they fill, parse the outer JSON and look up members in it; a document carried as text
 * inside a string is then parsed a second time. The game reader fails without a server list and
 * hands the parsed root to ReadRemoteMap, which stores the map only after its checks pass. The
 * launcher reader leaves a member of the wrong kind empty and fails only when one of the two
 * documents cannot be read.
 */
#include "update/directory_reply.h"

#include <utility>

#include "net/url_util.h"
#include "util/json_util.h"

namespace {

// A version text names folders ("patchs/<version>", the pre-download
// folders): one plain path segment, or empty.
bool IsPlainVersionFolder(const std::string& version) {
  return version.empty() || IsPlainFolderName(version);
}

// The version text of a version map's JSON, as ReadVersionText takes it
// from a file: "version" when a string, the text of its "md5" when an
// object. False when there is none.
bool MapVersionText(const std::string& text, std::string* version) {
  Json::Value root;
  Json::Value member;
  if (!ParseJsonText(text, &root, nullptr) || !FindJsonMember(root, "version", &member)) return false;
  if (member.isString()) {
    *version = member.asString();
    return true;
  }
  // isObject() must be tested first: looking up a string key in a number or a list is an error in
  // JsonCpp.
  return member.isObject() && JsonValueText(member["md5"], version);
}

// Reads "CDN" into the reply. False, with `error`, only for a map that
// parses as JSON but carries an entry or version that is refused.
bool ReadRemoteMap(const Json::Value& root, GameDirectoryReply* reply, std::string* error) {
  Json::Value cdn;
  std::string text;
  if (!FindJsonMember(root, "CDN", &cdn) || !JsonValueText(cdn, &text) || text.empty()) return true;
  // Tested before ParseVersionMap, whose failure refuses the whole reply: "not json" only means no
  // map, while JSON with a bad entry is an error.
  if (!IsValidJson(text.data(), text.size(), nullptr)) return true;
  VersionMap map;
  std::string mapError;
  if (!ParseVersionMap(text, &map, &mapError)) {
    *error = "Invalid CDN:" + mapError;
    return false;
  }
  std::string versionText;
  const bool hasVersionText = MapVersionText(text, &versionText);
  // Both readings of the version are checked, because the reply hands on both the parsed map and
  // the raw version text.
  for (const std::string& version : {GetMapVersion(map), versionText}) {
    if (!IsPlainVersionFolder(version)) {
      *error = "Invalid CDN:the version \"" + version + "\" is not a plain folder name";
      return false;
    }
  }
  // Nothing is stored before this point, so a refused map leaves the map fields at their defaults.
  reply->remoteMapReceived = true;
  reply->remoteMap = std::move(map);
  reply->remoteMapText = std::move(text);
  reply->hasMapVersionText = hasVersionText;
  reply->mapVersionText = std::move(versionText);
  return true;
}

}  // namespace

bool ParseJsonTextOf(const Json::Value& value, Json::Value* document, std::string* error) {
  std::string text;
  if (!JsonValueText(value, &text)) {
    if (error != nullptr) *error = "not a JSON text";
    return false;
  }
  return ParseJsonText(text, document, error);
}

bool ReadGameDirectoryReply(const std::string& text, GameDirectoryReply* reply, std::string* error) {
  *reply = GameDirectoryReply();
  Json::Value root;
  std::string parseError;
  if (!ParseJsonText(text, &root, &parseError)) {
    *error = "Parse Failed:" + parseError;
    return false;
  }
  if (!GetJsonStringList(root, "DlcAddr", &reply->dlcAddr)) {
    *error = "Invalid DlcAddr";
    return false;
  }
  // The servers are already in `reply` when a refused map makes this false, so callers must go by
  // the result, not by the list.
  return ReadRemoteMap(root, reply, error);
}

bool ReadLauncherDirectoryReply(const std::string& text, LauncherDirectoryReply* reply) {
  *reply = LauncherDirectoryReply();
  Json::Value root;
  Json::Value othersValue;
  Json::Value others;
  if (!ParseJsonText(text, &root, nullptr) || !FindJsonMember(root, "Others", &othersValue) ||
      !ParseJsonTextOf(othersValue, &others, nullptr)) {
    return false;
  }
  Json::Value value;
  // isInt() also accepts a real number with a whole value in range: 3.0 gives 3, while 1.5 and
  // 4294967296 leave the option empty.
  if (FindJsonMember(others, "PatchOption", &value) && value.isNumeric() && value.isInt()) {
    reply->patchOption = value.asInt();
  }
  const std::pair<const char*, std::optional<bool>*> flags[] = {
      {"UseWebExtraParam", &reply->useWebExtraParam},
      {"DeleteLogTXT", &reply->deleteLogTxt},
      {"PreDlcCheck", &reply->preDlcCheck},
  };
  for (const auto& [key, field] : flags) {
    // Without isBool() a number such as 1 would be converted; here the field stays empty, which is
    // distinct from a received false.
    if (FindJsonMember(others, key, &value) && value.isBool()) *field = value.asBool();
  }
  reply->hasTransToGame = FindJsonMember(others, "TransToGame", &reply->transToGame);
  // The result is dropped on purpose of the contract: an empty list still returns true, and the
  // caller has to look at it.
  GetJsonStringList(others, "DlcAddr", &reply->dlcAddr);
  // The main window opens this page: web addresses only.
  if (FindJsonMember(others, "ActivityAddr", &value) && value.isString() && IsHttpUrl(value.asString())) {
    reply->activityAddr = value.asString();
  }
  std::string force;
  reply->forceUpdateLauncher =
      FindJsonMember(others, "ForceUpdateLauncher", &value) && JsonValueText(value, &force) && !force.empty();
  return true;
}

bool ReadDlcAddr(const std::string& text, std::vector<std::string>* dlcAddr, std::vector<std::string>* preDlcAddr,
                 std::string* error, bool wantPreDownload) {
  dlcAddr->clear();
  // Touched only when wanted; otherwise the caller's earlier list stays as it was.
  if (wantPreDownload) preDlcAddr->clear();
  Json::Value root;
  if (!ParseJsonText(text, &root, error)) return false;
  if (!GetJsonStringList(root, "DlcAddr", dlcAddr)) {
    *error = "Get DlcAddr failed";
    return false;
  }
  if (wantPreDownload) {
    Json::Value othersValue;
    Json::Value others;
    if (FindJsonMember(root, "Others", &othersValue) && ParseJsonTextOf(othersValue, &others, nullptr)) {
      GetJsonStringList(others, "PreDlcAddr", preDlcAddr);
    }
  }
  return true;
}

bool ReadPcAddr(const std::string& text, std::vector<std::string>* addresses, std::string* error) {
  addresses->clear();
  Json::Value root;
  if (!ParseJsonText(text, &root, error)) return false;
  std::vector<std::string> info;
  if (!GetJsonStringList(root, "info", &info)) return false;
  Json::Value inner;
  // front() relies on GetJsonStringList returning false for an empty list. Later texts are
  // ignored: of ["{...}","x"] only the first is parsed.
  if (!ParseJsonText(info.front(), &inner, error)) return false;
  return GetJsonStringList(inner, "VN_pc_addr", addresses);
}
