// The launcher's start of the browser engine: when the folder "cef" lies
// beside the program, the process environment is prepared for it and the
// engine (nim_comp::CefManager) is started with the launcher's settings;
// without the folder nothing starts and the windows show their placeholder
// instead of the web view.
//
//   if (AddCefFolderToPath()) {          // the process's first thread, before the UI
//     nim_comp::CefSettings settings;
//     InitializeCef(nim_comp::CefManager::GetInstance(), GetModuleDirectory() + "cef_temp/", &settings);
//   }
//   ...
//   ShutdownBrowser();                   // after the UI loop
//
// The environment changes (PATH with the "cef" folder in front, ComSpec
// naming its "dummy_cmd.exe") are for the engine only: the environment
// before them is kept for every program the launcher starts (the game
// client included), see os::KeepEnvironmentForChildren.
//
// Thread rules: the process's first thread, before thread 0's run and
// other threads start, and before the first window.
#pragma once

#include <optional>
#include <string>

#include "platform/browser/cef_manager.h"

inline constexpr char kCefFolderName[] = "cef";
inline constexpr char kCefDataFolderName[] = "cef_temp/";
inline constexpr char kCefHelperName[] = "cef_helper.exe";
inline constexpr char kCefDummyCommandName[] = "dummy_cmd.exe";

// The engine's search path: the "cef" folder, then ":" and the whole
// previous value when there was a non-empty one (an empty entry would name
// the current folder). Pure.
std::string CefSearchPath(const std::string& cefFolder, const std::optional<std::string>& previous);

// True when `programFolder` + "cef" is a directory; then keeps the
// environment for the launcher's other children, puts the folder in front
// of PATH and points ComSpec at its "dummy_cmd.exe". Otherwise changes
// nothing. The first form uses the program's module folder.
bool AddCefFolderToPath();
bool AddCefFolderToPath(const std::string& programFolder);

// Fills `settings` for the launcher: sandbox on, cache in `dataFolder` +
// "CefLocalStorage", log in `dataFolder` + "cef.log", single-process mode
// off, multi-threaded message loop on, windowless rendering as the
// manager's off-screen flag, the helper program the absolute path of
// "cef_helper.exe" in the program's "cef" folder. Makes `dataFolder` (and
// its missing parents) when it is missing; a folder that cannot be made is
// not reported (the engine then runs without its cache and log).
void FillCefSettings(const std::string& dataFolder, nim_comp::CefSettings* settings);

// Sets the manager's off-screen flag, fills `settings` and starts the
// engine with them. True when the engine runs.
bool InitializeCef(nim_comp::CefManager& manager, const std::string& dataFolder, nim_comp::CefSettings* settings);

// The process entry's browser step for `programFolder`: AddCefFolderToPath,
// then InitializeCef with its "cef_temp/". True when the folder was there
// (the engine was started).
bool StartBrowser(const std::string& programFolder);
// Ends an engine StartBrowser started.
void ShutdownBrowser();
