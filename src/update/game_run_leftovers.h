// What a game run leaves in the folder "update" once its version is
// installed: nothing. A run that was killed may have left the files it
// fetched, their patches (".patch" or ".zvdiff"), resume records and the
// temporary files of writes; the run that completes the version removes
// them, and the folders they leave empty.
//
//   if (mapInstalled) RemoveGameRunLeftovers(GetUpdateDir(), remoteMap);
//
// Only names a game run makes for the paths of `map` are touched
// (GameUpdateName), so the launcher's staged files, their lists and the
// pre-download's folder stay.
//
// Thread rules: no state; any thread (the state that installed the version
// calls it on thread 1).
#pragma once

#include <string>

#include "core/version_map.h"

void RemoveGameRunLeftovers(const std::string& updateFolder, const VersionMap& map);
