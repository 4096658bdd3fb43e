// The two small state files of the save folder besides the settings:
// "gid.txt", an identifier handed on to the game and sent with the reports,
// and "extra_config.txt", which names the kind of install package. The
// launcher only reads them, once at start.
//
//   std::string gid;
//   LoadGid(GetSaveDir(), settings.gamePath, &gid);
//   std::string packageType;
//   if (!LoadExtraConfig(GetSaveDir(), &packageType)) packageType.clear();
//
// Thread rules: no state; callable from any thread. The launcher context
// keeps the results.
#pragma once

#include <string>

inline constexpr char kGidFileName[] = "gid.txt";
inline constexpr char kExtraConfigFileName[] = "extra_config.txt";

// The game folder's copy of "gid.txt": `gamePath` with a separator, "save",
// a separator and "gid.txt". An empty game path gives "/save/gid.txt", the
// root's folder "save".
std::wstring GameFolderGidPath(const std::wstring& gamePath);

// `gid` := the whole content of `saveFolder`/"gid.txt" when it can be read,
// else of GameFolderGidPath(gamePath) when that can be read, else empty.
// The bytes are kept as they are (no trimming, no decoding). True when one
// of the files was read.
bool LoadGid(const std::string& saveFolder, const std::wstring& gamePath, std::string* gid);

// Reads `saveFolder`/"extra_config.txt" as JSON. False, `installPackageType`
// untouched, when that fails; otherwise true, and its member
// "install_package_type" is taken when it is a string.
bool LoadExtraConfig(const std::string& saveFolder, std::string* installPackageType);
