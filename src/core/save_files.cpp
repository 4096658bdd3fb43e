/*
 * Builds the paths of the two files and reads them, handing the content back through out
 * parameters.
 */
#include "core/save_files.h"

#include <json/json.h>

#include "util/file_util.h"
#include "util/json_util.h"
#include "util/paths.h"

std::wstring GameFolderGidPath(const std::wstring& gamePath) {
  return JoinPathW(JoinPathW(gamePath, L"save"), L"gid.txt");
}

bool LoadGid(const std::string& saveFolder, const std::wstring& gamePath, std::string* gid) {
  // Cleared first, so an old value does not outlive a call that reads neither file.
  gid->clear();
  // The launcher's own copy wins over the one the game folder keeps.
  return ReadWholeFile(JoinPath(saveFolder, kGidFileName), gid) ||
         ReadWholeFileW(GameFolderGidPath(gamePath), gid);
}

bool LoadExtraConfig(const std::string& saveFolder, std::string* installPackageType) {
  Json::Value root;
  if (!ReadJsonFile(JoinPath(saveFolder, kExtraConfigFileName), &root)) return false;
  // Valid JSON may also be an array or a number, on which JsonCpp's member lookup fails an
  // assertion, so isObject has to come first.
  if (root.isObject() && root.isMember("install_package_type") &&
      root["install_package_type"].isString()) {
    *installPackageType = root["install_package_type"].asString();
  }
  return true;
}
