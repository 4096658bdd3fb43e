// Reading a text file of the skin (the channel configuration, for one) from
// the open skin archive, else from disk.
//
//   std::string bytes;
//   if (ReadSkinTextFile("common_config.json", &bytes)) ...   // the skin folder's
//
// A relative path is taken inside the kit's resource path
// ("resources/themes/default/"); "\" counts as "/". In the archive the entry
// name has "." segments removed and ".." segments resolved (so "..\lang\x"
// names "resources/themes/lang/x"), and a ".." that would climb above the
// archive's top names no entry. When no archive is open, the archive lacks
// the entry or it cannot be unpacked, the file on disk is read instead.
// Files and entries above ui::kMaxResourceEntryBytes are not read.
//
// Thread rules: Runs on thread 0 (the resource path is thread 0's).
#pragma once

#include <string>

// True with the whole file in *bytes. REQUIRES: bytes is not null.
bool ReadSkinTextFile(const std::string& path, std::string* bytes);

// The path ReadSkinTextFile reads on disk: the resource path in front of a
// relative `path`, "\" turned into "/" and doubled "/" made single.
std::string SkinTextFilePath(const std::string& path);
