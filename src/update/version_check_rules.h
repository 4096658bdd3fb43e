// The decisions of the version-map states (fetching the remote map, the
// version check, the patch list), kept apart from their I/O so that each is
// a pure function of its inputs: which tables and map files a mode works on,
// whether a patch list is asked for, what an apply record of an interrupted
// apply step takes out of the files to fetch, and which paths the update
// table and the delete list must not act on.
//
//   const ModeFiles files = ModeFilesOf(mode, context.GetGamePath());
//   VersionMap& update = context.versionTable(files.updateTable);
//   if (mode == kGameUpdateMode) DropStagedLauncherEntry(&update);
//   if (WantsPatchList(context.directoryOptions.patchOption, version)) ...
//
// Thread rules: no state; callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/version_tables.h"
#include "core/version_map.h"

// The program file of the launcher. A new one fetched by the launcher's own
// update waits under this name in "update", so a game update never fetches
// a file of this name there.
inline constexpr char kLauncherProgramName[] = "launcher.exe";
// The skin archive beside the program.
inline constexpr char kSkinArchiveName[] = "resources.zip";
// The record of the files an interrupted game apply step already put in
// place, in the folder "update".
inline constexpr char kApplyListName[] = "apply_list.txt";

// The version tables and the map files of one mode.
struct ModeFiles {
  VersionTable localTable = VersionTable::kLocalGame;
  VersionTable remoteTable = VersionTable::kRemoteGame;
  VersionTable updateTable = VersionTable::kUpdateGame;
  VersionTable patchTable = VersionTable::kGamePatch;
  // The map as the server sent it, kept until the update is complete, and
  // the installed map. Game mode: in the game folder; both empty when no
  // game folder is set (a folder "" must not become the file system's root).
  // Launcher mode: beside the program ("./").
  std::wstring tmpMapPath;
  std::wstring mapPath;
  // The name of the remote map on the servers.
  std::string remoteMapName;
};
ModeFiles ModeFilesOf(UpdateMode mode, const std::wstring& gamePath);


// The patch list is asked for when patches are on (the directory's
// "PatchOption" above 0) and the version the patches lead from is known.
bool WantsPatchList(int32_t patchOption, const std::string& version);

// What a readable apply record does to the files to fetch.
enum class ApplyRecordUse {
  kTaken,  // of the remote version: its files were removed from `update`
  kStale,  // of another version: `update` unchanged, the record is to go
};
// Removes from `update` every path of the record when the record belongs to
// `remoteVersion` (exact comparison).
ApplyRecordUse TakeAppliedFiles(const ApplyList& record, const std::string& remoteVersion, VersionMap* update);

// Takes the first entry that is exactly "resources.zip" out of the delete
// list; true when there was one. No other path of the list is acted on.
bool TakeSkinArchiveEntry(std::vector<std::string>* deleteList);

// Game mode: removes the entry "launcher.exe" from the files to fetch (the
// game's apply step never puts it in place, and fetching it would overwrite
// a launcher the launcher's own update staged). True when there was one.
bool DropStagedLauncherEntry(VersionMap* update);
