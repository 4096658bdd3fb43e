// The launcher mode of ApplyUpdateState: the launcher's own files, applied
// at once, and the files the running launcher must not replace, staged in
// "update" for the self-replacement.

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <json/json.h>

#include "core/launcher_context.h"
#include "core/self_replace.h"
#include "core/version_map.h"
#include "platform/os/error_numbers.h"
#include "platform/os/file_faults.h"
#include "update/apply_update_state.h"
#include "update/error_texts.h"
#include "update/patch_memory_applier.h"
#include "update/patch_stream_applier.h"
#include "util/file_util.h"
#include "util/json_util.h"
#include "util/md5.h"
#include "util/paths.h"
#include "util/string_util.h"

namespace {

constexpr char kLauncherName[] = "launcher.exe";
constexpr char kSkinArchive[] = "resources.zip";
constexpr char kTmpLauncherMap[] = "tmp_launcher_version_map.txt";
constexpr char kLauncherMap[] = "launcher_version_map.txt";
constexpr int32_t kWholePatchFailure = 10000;

bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void AddOnce(std::vector<std::string>* list, const std::string& path) {
  if (std::find(list->begin(), list->end(), path) == list->end()) list->push_back(path);
}

// The entries of a staged list an earlier run wrote that still wait in
// "update": the self-replacement has not applied them yet.
std::vector<std::string> PendingStagedFiles(const std::string& listName) {
  std::vector<std::string> listed;
  std::vector<std::string> pending;
  if (!ReadJsonStringListFile(JoinPath(GetUpdateDir(), listName), &listed)) return pending;
  for (const std::string& path : listed) {
    if (IsSafeRelativePath(path) && FileExists(JoinPath(GetUpdateDir(), path))) AddOnce(&pending, path);
  }
  return pending;
}

// Writes the staged list, or removes it when nothing is staged. False only
// when a list that names files could not be written (errno set).
bool WriteStagedList(const std::string& listName, const std::vector<std::string>& files) {
  const std::string path = JoinPath(GetUpdateDir(), listName);
  if (files.empty()) {
    DeleteFileIfExists(path);
    return true;
  }
  Json::Value array(Json::arrayValue);
  for (const std::string& file : files) array.append(file);
  return WriteJsonFile(path, array);
}

}  // namespace

void ApplyUpdateState::ApplyLauncherUpdate() {
  LauncherContext& context = LauncherContext::Instance();
  // The flags promise the self-replacement files to apply: they are cleared
  // now and set again only once this run's staging is complete, listed and
  // its map current. Earlier staging stays until the self-replacement has
  // run: its lists are merged with this run's instead of being dropped, and
  // a program staged earlier that still waits is kept.
  const bool earlierLauncherStaged =
      context.stagedUpdate.launcherStaged.exchange(false) && FileExists(JoinPath(GetUpdateDir(), kLauncherName));
  context.stagedUpdate.cefStaged = false;
  context.stagedUpdate.fontsStaged = false;
  std::vector<std::string> cefFiles = PendingStagedFiles(kCefUpdateListName);
  std::vector<std::string> fontFiles = PendingStagedFiles(kFontUpdateListName);

  const VersionMap& updateTable = context.versionTable(VersionTable::kUpdateLauncher);
  const VersionMap& patchTable = context.versionTable(VersionTable::kLauncherPatch);
  const int32_t patchOption = context.directoryOptions.patchOption;
  const bool patching = patchOption > 0 && !patchTable.empty();
  std::string failureText;
  std::vector<std::string> patchFiles;
  bool launcherStaged = false;
  const std::string updateFolder = NormalizeDirPath(GetUpdateDir(), true);
  const std::string programFolder = NormalizeDirPath(GetProgramDir(), true);

  for (const auto& [path, entry] : updateTable) {
    if (!IsSafeRelativePath(path)) {
      failureText += " " + path + "(" + ErrorNumberText(kApplyUnsafePath) + ")";
      continue;
    }
    const std::string source = updateFolder + path;
    const std::string target = programFolder + path;
    std::string folder, name;
    if (SplitPath(target, &folder, &name) && !IsDirectory(folder)) CreateDirTree(folder);

    if (patching && patchTable.count(path) != 0) {
      const std::string patchFile = source + GetPatchSuffix();
      int error = 0;
      if (patchOption == 1) {
        if (ApplyPatchWhole(target, source, patchFile) != 0) error = kWholePatchFailure;
      } else if (ApplyPatchFile(target, source, patchFile, &error) == kPatchApplied) {
        error = 0;
      } else if (error == 0) {
        error = kWholePatchFailure;
      }
      std::string digest;
      int64_t count = 0;
      if (error == 0 && !CheckFileMd5(source, entry.md5, &digest, &count)) {
        // A result other than the table's never replaces or stages anything.
        error = kApplyPatchMismatch;
        DeleteFileIfExists(source);
      }
      if (error != 0) {
        failureText += " " + path + "(" + ErrorNumberText(error) + ")";
        continue;
      }
      patchFiles.push_back(patchFile);
    }

    const bool staged = path == kLauncherName || path.rfind("cef", 0) == 0 || EndsWith(path, ".ttf");
    if (staged && !FileExists(source)) {
      failureText += " " + path + "(2)";
      continue;
    }
    if (path == kLauncherName) {
      launcherStaged = true;
    } else if (path.rfind("cef", 0) == 0) {
      AddOnce(&cefFiles, path);
    } else if (EndsWith(path, ".ttf")) {
      AddOnce(&fontFiles, path);
    } else if (os::CopyFileReplacing(source, target) == 0) {
      DeleteFileIfExists(source);
      if (path == kSkinArchive) context.stagedUpdate.skinUpdateState = 1;
    } else {
      failureText += " " + path;
    }
  }

  if (!failureText.empty()) {
    errorText = "Apply Failed";
    errorDetail = failureText;
    result = -1;
    return;
  }
  // The lists first: a map made current before them would leave the staged
  // files listed nowhere, and the map would never have them fetched again.
  for (const auto& [listName, files] : {std::pair{kCefUpdateListName, &cefFiles},
                                        std::pair{kFontUpdateListName, &fontFiles}}) {
    if (!WriteStagedList(listName, *files)) {
      SetSaveFailure(this, JoinPath(GetUpdateDir(), listName), os::LastWindowsError());
      result = -1;
      return;
    }
  }
  // A map that cannot be made current leaves the old one: the next check
  // then fetches this run's files again, which the staged lists now name.
  const std::string tmpMap = programFolder + kTmpLauncherMap;
  if (os::CopyFileReplacing(tmpMap, programFolder + kLauncherMap) == 0) {
    DeleteFileIfExists(tmpMap);
    context.ReadLauncherVersion();
  }
  context.stagedUpdate.cefStaged = !cefFiles.empty();
  context.stagedUpdate.fontsStaged = !fontFiles.empty();
  if (launcherStaged || earlierLauncherStaged) {
    context.stagedUpdate.launcherStaged = true;
    if (launcherStaged) context.stagedUpdate.launcherUpdateNoticePending = true;
  }
  for (const std::string& patchFile : patchFiles) DeleteFileIfExists(patchFile);
  result = 1;
}
