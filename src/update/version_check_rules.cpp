/*
 * Small decisions of the version check, kept apart from the states: which tables and map files a
 * mode uses, whether a patch list is wanted, and which entries leave the update or delete lists.
 * The list functions edit the caller's container in place and report what they did.
 */
#include "update/version_check_rules.h"

#include <algorithm>

#include "util/paths.h"

// Any mode but the launcher's counts as game mode. With an empty `gamePath` both map paths stay
// unset, so callers must allow for that.
ModeFiles ModeFilesOf(UpdateMode mode, const std::wstring& gamePath) {
  ModeFiles files;
  if (mode != kLauncherUpdateMode) {
    files.localTable = VersionTable::kLocalGame;
    files.remoteTable = VersionTable::kRemoteGame;
    files.updateTable = VersionTable::kUpdateGame;
    files.patchTable = VersionTable::kGamePatch;
    files.remoteMapName = "version_map.txt";
    if (!gamePath.empty()) {
      files.tmpMapPath = JoinPathW(gamePath, L"tmp_version_map.txt");
      files.mapPath = JoinPathW(gamePath, L"version_map.txt");
    }
  } else {
    files.localTable = VersionTable::kLocalLauncher;
    files.remoteTable = VersionTable::kRemoteLauncher;
    files.updateTable = VersionTable::kUpdateLauncher;
    files.patchTable = VersionTable::kLauncherPatch;
    files.remoteMapName = "launcher_version_map.txt";
    files.tmpMapPath = JoinPathW(GetProgramDirW(), L"tmp_launcher_version_map.txt");
    files.mapPath = JoinPathW(GetProgramDirW(), L"launcher_version_map.txt");
  }
  return files;
}

bool WantsPatchList(int32_t patchOption, const std::string& version) {
  return patchOption > 0 && !version.empty();
}

// On a version mismatch `update` is left untouched. Otherwise the recorded paths leave it: {a, b}
// with a record of {a} becomes {b}.
ApplyRecordUse TakeAppliedFiles(const ApplyList& record, const std::string& remoteVersion, VersionMap* update) {
  if (record.version != remoteVersion) return ApplyRecordUse::kStale;
  for (const std::string& path : record.fileList) update->erase(path);
  return ApplyRecordUse::kTaken;
}

// Removes the first match only.
bool TakeSkinArchiveEntry(std::vector<std::string>* deleteList) {
  auto it = std::find(deleteList->begin(), deleteList->end(), kSkinArchiveName);
  if (it == deleteList->end()) return false;
  deleteList->erase(it);
  return true;
}

bool DropStagedLauncherEntry(VersionMap* update) { return update->erase(kLauncherProgramName) > 0; }
