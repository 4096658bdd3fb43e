// The launcher's folders and path texts.
//
// Every path of the launcher's own is relative to the program folder "."
// (start-up makes the program's folder the current directory) and uses "/"
// as its separator. Both "/" and "\" count as separators wherever a function
// looks for one; the normalising functions write "/".
//
//   CreateDirTree(GetPreDownloadDir());               // "./update/predownload"
//   std::string p = JoinPath(GetSaveDir(), "gid.txt");  // "./save/gid.txt"
//
// Thread rules: the folder builders may be called from any thread (the texts
// are built once, guarded by a function-local static); the rest keep no state.
#pragma once

#include <string>

// "." and L".".
const std::string& GetProgramDir();
const std::wstring& GetProgramDirW();

// "./save": settings and state files, "dltrace.log".
const std::string& GetSaveDir();
const std::wstring& GetSaveDirW();
// "./update": downloads, staged launcher files and the update lists.
const std::string& GetUpdateDir();
const std::wstring& GetUpdateDirW();
// "./exception": "response.txt".
const std::wstring& GetExceptionDirW();
// "./update/predownload": one folder per pre-downloaded game version.
const std::string& GetPreDownloadDir();
// The program's full module folder followed by "Varnholt Game".
const std::wstring& GetDefaultGameDirW();

// The folder of the running executable, absolute, ending in "/"; "./" when
// it cannot be had.
std::string GetModuleDirectory();

// The running executable's full path, up to the system's path limit (no
// 260-character cut); "" when it cannot be had.
std::string GetModuleFilePath();
std::wstring GetModuleFilePathW();

// Turns every "\" into "/". With `trailingSeparator`, appends "/" unless the
// path already ends in a separator (the empty path becomes "/"); without it,
// removes trailing separators (a path of separators only becomes empty).
std::string NormalizeDirPath(const std::string& path, bool trailingSeparator);
std::wstring NormalizeDirPathW(const std::wstring& path, bool trailingSeparator);

// The folder normalised with a trailing separator, then the name unchanged.
std::string JoinPath(const std::string& folder, const std::string& name);
std::wstring JoinPathW(const std::wstring& folder, const std::wstring& name);

// Splits at the last separator. False, with both outputs untouched, when the
// path is empty, has no separator or its only last separator is the first
// character; otherwise `folder` gets the text before it (separators
// normalised to "/") and `name` the text after it.
bool SplitPath(const std::string& path, std::string* folder, std::string* name);
bool SplitPathW(const std::wstring& path, std::wstring* folder, std::wstring* name);

// The "drive part" of a path: the mount point of the file system that holds
// it (a relative path is taken from the current directory; a path that does
// not exist yet from its nearest existing parent). Empty when none is found.
std::wstring GetDriveLetterW(const std::wstring& path);
