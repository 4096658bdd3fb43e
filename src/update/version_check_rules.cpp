#include "update/version_check_rules.h"

#include <algorithm>

#include "core/paths.h"

ModeFiles ModeFilesOf(UpdateMode mode, const std::wstring& gamePath) {
  ModeFiles files;
  if (mode != kLauncherUpdateMode) {
    files.localTable = "_local_game_version_";
    files.remoteTable = "_remote_game_version_";
    files.updateTable = "_update_game_version_";
    files.patchTable = "_game_patch_version_";
    files.remoteMapName = "version_map.txt";
    if (!gamePath.empty()) {
      files.tmpMapPath = JoinPathW(gamePath, L"tmp_version_map.txt");
      files.mapPath = JoinPathW(gamePath, L"version_map.txt");
    }
  } else {
    files.localTable = "_local_launcher_version_";
    files.remoteTable = "_remote_launcher_version_";
    files.updateTable = "_update_launcher_version_";
    files.patchTable = "_launcher_patch_version_";
    files.remoteMapName = "launcher_version_map.txt";
    files.tmpMapPath = JoinPathW(GetProgramDirW(), L"tmp_launcher_version_map.txt");
    files.mapPath = JoinPathW(GetProgramDirW(), L"launcher_version_map.txt");
  }
  return files;
}

bool WantsPatchList(int32_t patchOption, const std::string& version) {
  return patchOption > 0 && !version.empty();
}

ApplyRecordUse TakeAppliedFiles(const ApplyList& record, const std::string& remoteVersion, VersionMap* update) {
  if (record.version != remoteVersion) return ApplyRecordUse::kStale;
  for (const std::string& path : record.fileList) update->erase(path);
  return ApplyRecordUse::kTaken;
}

bool TakeSkinArchiveEntry(std::vector<std::string>* deleteList) {
  auto it = std::find(deleteList->begin(), deleteList->end(), kSkinArchiveName);
  if (it == deleteList->end()) return false;
  deleteList->erase(it);
  return true;
}

bool DropStagedLauncherEntry(VersionMap* update) { return update->erase(kLauncherProgramName) > 0; }
