// The game client: its command line, its start from the install folder,
// whether it is installed and whether it runs, and the repair that removes
// its version files.
//
//   GameStart start;
//   start.gameFolder = settings.gamePath;
//   start.md5 = versionMapMd5;                // "" gives the word "empty"
//   start.localGameVersion = context.GetLocalGameVersion();
//   std::vector<int> freeSlots;
//   if (CountGameInstances(&freeSlots) == 0 && !freeSlots.empty()) {
//     start.slot = freeSlots.front();
//     if (!StartGame(start)) { /* tell the player */ }
//   }
//
// The game is "ZELT.exe" in the install folder, started with the argument
// words <md5 or "empty"> and, for versions that take them, <platform> and
// <slot>|1. It is started directly, never through a shell, with the install
// folder as its working folder; the launcher neither waits for it nor keeps
// anything of it. A running game holds the named lock "_Zelt_Instance_".
//
// Thread rules: no state. StartGame runs on thread 0 (start button) and on
// thread 1 (enter-game state); the callers pass values copied from the
// launcher context, which guards them. The probes may run on any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/x11/x11_display.h"

inline constexpr char kGameProgramName[] = "ZELT.exe";
inline constexpr char kGameInstanceLockName[] = "_Zelt_Instance_";
inline constexpr char kGameWindowClass[] = "UnityWndClass";
// The platform word when the command line names none.
inline constexpr wchar_t kDefaultGamePlatform[] = L"win";

// The install folder with a separator, then "ZELT.exe".
std::wstring GameProgramPath(const std::wstring& gameFolder);

// True when the game takes the platform fields: the local version is empty,
// or it has exactly three "_"-separated parts, each beginning with a decimal
// digit (what follows a part's leading number is ignored), and the first
// part's number is at least 10077.
bool GameVersionTakesPlatformFields(const std::string& localGameVersion);

// The game's argument words after its program path: the md5 text (the word
// "empty" when it is empty), then, when GameVersionTakesPlatformFields, the
// platform (`platform`, or "win" when it is empty) and the slot followed by
// "|1". Slot 0, no platform option, version 10077_3_1: {md5, "win", "0|1"}.
std::vector<std::string> BuildGameArguments(const std::string& md5, int slot,
                                            const std::wstring& platform,
                                            const std::string& localGameVersion);

struct GameStart {
  std::wstring gameFolder;       // the install folder
  std::string md5;               // of the install folder's "version_map.txt", or ""
  int slot = 0;                  // from CountGameInstances; only slot 0 exists
  std::wstring platform;         // the "set_platform" option, "" when not given
  std::string localGameVersion;  // the launcher context's local game version
  bool deleteLogTxt = false;     // the directory service's "DeleteLogTXT"
};

// Starts the game: for any slot but 0 nothing at all happens (false), and
// without an install folder nothing either (false, `error` "no game
// folder": the paths would lie at the file system's root). Otherwise
// deletes "save/log.txt" of the install folder first when `deleteLogTxt` is
// set, starts the program with BuildGameArguments and queues the launcher
// step report ("rungame", step "pre_install"), whether or not the process
// could be started. True only when it was; otherwise `error` (when given)
// says why.
bool StartGame(const GameStart& start, std::string* error = nullptr);

// True when "ZELT.exe" is a readable file in `folder`, or in
// `installFolder` when `folder` is empty.
bool IsGameInstalled(const std::wstring& folder, const std::wstring& installFolder);

// The repair's file removal, in this order: each file-name map entry's name
// on disk inside the install folder, then its "version_map.txt" (so the
// next update checks every file), then the folder ".tovpc" inside
// `userProfileFolder` with everything in it when it is a folder (nothing
// when `userProfileFolder` is empty). What is missing or cannot be removed
// is skipped. The caller starts the game update afterwards. Without an
// install folder nothing at all is removed: false, `error` (when given) "no
// game folder".
bool RemoveGameFiles(const std::wstring& installFolder,
                     const std::map<std::wstring, std::wstring>& fileNameMap,
                     const std::wstring& userProfileFolder, std::string* error = nullptr);

// The user's profile folder that holds the game's ".tovpc": $USERPROFILE;
// "" when it is not set (the repair then leaves the per-user folder alone;
// no other folder stands in for it).
std::wstring UserProfileFolder();

// True while a game client holds "_Zelt_Instance_". Only looks.
bool IsGameRunning();

// Appends the free instance slots (0, the only slot, when the game does not
// run) to `freeSlots` and returns the number of running instances: 1 minus
// the list's length, so 0 or 1 for a list passed empty.
int CountGameInstances(std::vector<int>* freeSlots);

// The game window to bring to the front: the first of `registered` that is
// still a window (kNoWindow when none is); when `registered` is empty, the
// top-level window of class "UnityWndClass" (kNoWindow when there is none).
// Runs on thread 0.
os::WindowHandle FindGameWindowToRaise(const std::vector<os::WindowHandle>& registered);

// Restores FindGameWindowToRaise(registered) and makes it the active
// window; true when there was one. Runs on thread 0.
bool BringGameToFront(const std::vector<os::WindowHandle>& registered);
