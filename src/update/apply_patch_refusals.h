// The game files whose patch gave a result other than the update table
// promises. Such a file is fetched whole by the next run of the same
// version, so a patch that cannot lead to the right content is not fetched
// and applied again and again.
//
//   RefusePatch(GetUpdateDir(), remoteVersion, "ZELT_Data/level0");
//   if (IsPatchRefused(GetUpdateDir(), remoteVersion, path)) { /* fetch it whole */ }
//   ClearRefusedPatches(GetUpdateDir());   // after a complete update
//
// Kept as "patch_refused.txt" in the update folder, in the apply record's
// form (the version the patches lead to, and the paths), written
// atomically. A record of another version refuses nothing.
//
// Thread rules: no state; any thread (the download and apply states call it
// on thread 1).
#pragma once

#include <string>

inline constexpr char kPatchRefusedListName[] = "patch_refused.txt";

// Adds `path` to the record of `version` (a record of another version is
// replaced). False when the record could not be written.
bool RefusePatch(const std::string& updateFolder, const std::string& version, const std::string& path);

// True when the record of `version` lists `path`.
bool IsPatchRefused(const std::string& updateFolder, const std::string& version, const std::string& path);

// Deletes the record.
void ClearRefusedPatches(const std::string& updateFolder);
