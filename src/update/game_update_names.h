// Where a game file (or its patch) waits in the folder "update" between its
// download and its apply. The folder also holds what the launcher's own
// update staged for the self-replacement (its program "launcher.exe", the
// browser runtime's files "cef..." and the fonts "....ttf", with their
// lists), the pre-download's folder "predownload" and the apply step's
// records; a game file under one of those names waits in the folder "game"
// of "update" instead, so the game's files and the launcher's never meet.
//
//   const std::string source = JoinPath(GetUpdateDir(), GameUpdateName(path));
//   const std::string patch = JoinPath(GetUpdateDir(), GameUpdateName(path) + GetPatchSuffix());
//
// GameUpdateName is one-to-one: two map paths never share a name.
//
// Thread rules: no state; callable from any thread.
#pragma once

#include <string>

// The folder of "update" that holds the game files whose names the launcher
// uses there.
inline constexpr char kGameUpdateFolder[] = "game";

// True for a path inside "update" that the launcher's own update, the
// pre-download or the apply step's records may use: it begins with "cef",
// ends with ".ttf", is or lies in "predownload" or kGameUpdateFolder, or is
// "launcher.exe" or one of the records and lists kept there.
bool IsLauncherUpdateName(const std::string& path);

// The name inside "update" of the game file with map path `path`: the path
// itself, or kGameUpdateFolder + "/" + path when IsLauncherUpdateName.
std::string GameUpdateName(const std::string& path);
