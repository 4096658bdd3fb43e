/*
 * Converts the download statistics to and from a JSON object in the save folder. Loading
 * overwrites only the fields whose members are usable, so whatever the caller put in the log
 * beforehand serves as the default for the rest.
 */
#include "core/download_log.h"

#include <json/json.h>

#include "util/json_util.h"
#include "util/paths.h"

namespace {

void TakeCount(const Json::Value& root, const char* key, uint64_t* field) {
  // A missing key gives a null value here, which fails the type test below and leaves the field as
  // it was.
  const Json::Value& value = root[key];
  // isUInt64 accepts a real with an integral value in range as well.
  if (value.isUInt64()) *field = value.asUInt64();
}

}  // namespace

bool LoadDownloadLog(const std::string& saveFolder, DownloadLog* log) {
  Json::Value parsed;
  // Parsing goes into a local value, so a failure returns before the log is touched.
  if (!ReadJsonFile(JoinPath(saveFolder, kDownloadLogFileName), &parsed) || !parsed.isObject()) {
    return false;
  }
  const Json::Value& root = parsed;  // const: looking up a member never adds it
  if (root["firstInstall"].isBool()) log->firstInstall = root["firstInstall"].asBool();
  TakeCount(root, "downloadSize", &log->downloadSize);
  TakeCount(root, "downloadSpeed", &log->downloadSpeed);
  TakeCount(root, "downloadTime", &log->downloadTime);
  if (root["downloadVersion"].isString()) log->downloadVersion = root["downloadVersion"].asString();
  return true;
}

bool SaveDownloadLog(const std::string& saveFolder, const DownloadLog& log) {
  Json::Value root(Json::objectValue);
  root["firstInstall"] = log.firstInstall;
  root["downloadSize"] = Json::UInt64(log.downloadSize);
  root["downloadSpeed"] = Json::UInt64(log.downloadSpeed);
  root["downloadTime"] = Json::UInt64(log.downloadTime);
  root["downloadVersion"] = log.downloadVersion;
  return WriteJsonFile(JoinPath(saveFolder, kDownloadLogFileName), root);
}
