#include "update/game_update_names.h"

#include "core/self_replace.h"
#include "update/apply_patch_refusals.h"
#include "update/version_check_rules.h"

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The path is `folder` or lies in it.
bool IsInFolder(const std::string& path, const std::string& folder) {
  return path == folder || StartsWith(path, folder + "/");
}

}  // namespace

bool IsLauncherUpdateName(const std::string& path) {
  // The launcher apply step stages what begins with "cef" or ends with
  // ".ttf" under its own map path.
  if (StartsWith(path, "cef") || EndsWith(path, ".ttf")) return true;
  if (IsInFolder(path, "predownload") || IsInFolder(path, kGameUpdateFolder)) return true;
  for (const char* name : {kLauncherProgramName, kApplyListName, kCefUpdateListName, kFontUpdateListName,
                           kPatchRefusedListName, "tmp_resources.zip"}) {
    if (path == name) return true;
  }
  return false;
}

std::string GameUpdateName(const std::string& path) {
  return IsLauncherUpdateName(path) ? std::string(kGameUpdateFolder) + "/" + path : path;
}
