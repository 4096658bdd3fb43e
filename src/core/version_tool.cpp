#include "core/version_tool.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include <json/json.h>

#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/json_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

void Report(const char* tool, const char* problem, const std::string& path) {
  std::fprintf(stderr, "%s: %s %s\n", tool, problem, path.c_str());
}

// Hashes the files into a version map and writes it. `fixedFiles` must
// exist; the files below `listedFolder` are whatever a listing finds.
int WriteVersionMap(const char* tool, const std::vector<std::string>& fixedFiles,
                    const std::string& listedFolder, const std::string& output,
                    const std::wstring& version) {
  int code = 0;
  std::vector<std::string> files = fixedFiles;
  const size_t fixedCount = files.size();
  // A missing folder lists nothing and is no problem.
  ListFilesRecursive(listedFolder, &files, {});

  Json::Value list(Json::objectValue);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      if (i < fixedCount) {
        Report(tool, "missing", path);
        code = 1;
      }
      continue;
    }
    std::string digest;
    int64_t size = 0;
    // Sizes in a version map are signed 32-bit; a larger file has no entry.
    if (info.st_size > INT32_MAX) {
      Report(tool, "too large (2 GiB or more):", path);
      code = 1;
      continue;
    }
    if (!FileMd5Hex(path, &digest, &size)) {
      Report(tool, "cannot read", path);
      code = 1;
      continue;
    }
    if (size > INT32_MAX) {
      Report(tool, "too large (2 GiB or more):", path);
      code = 1;
      continue;
    }
    // "./cef/locales/de.pak" -> "cef/locales/de.pak".
    std::string key = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    for (char& c : key) {
      if (c == '\\') c = '/';
    }
    Json::Value& entry = list[key];
    entry["md5"] = digest;
    entry["size"] = static_cast<Json::Int>(size);
  }

  Json::Value root(Json::objectValue);
  root["version"] = version.empty() ? std::string("1.0.0") : os::WideToUtf8(version);
  // With no file at all the list stays an empty object: a null "list" would
  // read back as the root's own members.
  root["list"] = list;
  if (!WriteWholeFile(output, SerializeJson(root))) {
    Report(tool, "cannot write", output);
    code = 1;
  }
  return code;
}

}  // namespace

int MakeVersionMap(const std::wstring& version) {
  static const char* const kFixedNames[] = {
      "launcher.exe",          "resources.zip", "SourceHanSansCNRegular.ttf",
      "SourceHanSansCNBold.ttf", "LomaN.ttf",   "LomaB.ttf",
      "NotoSansHans-Regular.ttf",
  };
  std::vector<std::string> fixed;
  for (const char* name : kFixedNames) fixed.push_back(JoinPath(GetProgramDir(), name));
  return WriteVersionMap("make_version", fixed, JoinPath(GetProgramDir(), "cef"),
                         JoinPath(GetProgramDir(), "launcher_version_map.txt"), version);
}

int MakeDependenceVersionMap(const std::wstring& version) {
  return WriteVersionMap("make_dependence_version", {}, JoinPath(GetProgramDir(), "dependence"),
                         JoinPath(GetProgramDir(), "dependence_version_map.txt"), version);
}
