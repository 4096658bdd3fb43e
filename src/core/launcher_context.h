// The launcher's one process-wide record: the version tables the update
// states work on, the local and remote version texts, the pre-download
// folders, and the operations that read and check them.
//
//   LauncherContext& context = LauncherContext::Instance();
//   context.CreateVersionTables();               // thread 1 start
//   context.ListPreDownloadFolders();
//   context.ReadLauncherVersion();
//   context.ReadGameVersion();
//   if (context.IsGameUpdateAvailable()) ...
//
// Thread rules:
// - `versionTables`, `preDownloadFolders` and the operations that use them
//   run on thread 1 only.
// - The version texts and the game folder are written by thread 1 (and by
//   the settings windows on thread 0) and read by both threads, so they are
//   kept behind one mutex and reached only through the Get/Set functions;
//   ReadGameVersion, IsGameUpdateAvailable and IsPreDownloadUnfinished may be
//   called from either thread.
//
// Tests construct their own context; the product uses Instance().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/download_log.h"
#include "core/launcher_settings.h"
#include "core/server_settings.h"
#include "core/version_map.h"
#include "platform/os/x11_display.h"

// The names of the twelve version tables, in the order they are created.
inline constexpr const char* kVersionTableNames[] = {
    "_launcher_patch_version_",    "_local_launcher_version_",     "_remote_launcher_version_",
    "_update_launcher_version_",   "_game_patch_version_",         "_local_game_version_",
    "_remote_game_version_",       "_update_game_version_",        "_predownload_patch_version_",
    "_local_predownload_version_", "_remote_predownload_version_", "_update_predownload_version_",
};

class LauncherContext {
 public:
  // The one context of the process, created on first use.
  static LauncherContext& Instance();

  LauncherContext();
  LauncherContext(const LauncherContext&) = delete;
  LauncherContext& operator=(const LauncherContext&) = delete;

  // --- Version tables. Runs on thread 1. ---

  // Table name -> map; the twelve tables exist while thread 1 runs.
  std::map<std::string, VersionMap> versionTables;

  // Makes the named table an empty map (creating it when missing) and
  // returns it.
  VersionMap& ResetVersionTable(const std::string& name);
  // Creates the twelve tables empty, in the order of kVersionTableNames.
  void CreateVersionTables();
  // Erases the twelve tables.
  void EraseVersionTables();

  // --- Pre-download folders. Runs on thread 1, except where a function
  // says otherwise. ---

  // Names of the folders in "./update/predownload", listed once at thread 1
  // start; shrinks only through RemoveOldPreDownloads.
  std::vector<std::string> preDownloadFolders;

  // Replaces preDownloadFolders with the subfolders of the pre-download
  // folder. Returns their count, -1 (list empty) when it cannot be listed.
  int ListPreDownloadFolders();

  // -1 when no pre-download version is wanted; 0 when the wanted version's
  // folder is listed and its "predownload_version_map.txt" reads into
  // "_local_predownload_version_" with that version; 1 otherwise. The table
  // is emptied first.
  int CheckPreDownloadedVersion();

  // Deletes the listed pre-download folders whose version is not newer than
  // the local game version; keeps the newer ones in the list and drops the
  // names that are no version. Returns the list's new size; 0 for an empty
  // list, -1 without a local version, -2 when it is not a version triple.
  int RemoveOldPreDownloads();

  // True when "tmp_predownload_version_map.txt" is in the wanted version's
  // pre-download folder. Either thread.
  bool IsPreDownloadUnfinished() const;

  // --- Local versions. Runs on thread 1, except where a function says
  // otherwise. ---

  // launcherVersion := version of "./launcher_version_map.txt", "1.0.0"
  // when there is none.
  void ReadLauncherVersion();
  // localGameVersion and remoteGameVersion := version of "version_map.txt"
  // in the game folder ("" when there is none); displayVersion := its
  // displayed form. Either thread.
  void ReadGameVersion();
  // Local and remote game versions both non-empty and different. Either
  // thread.
  bool IsGameUpdateAvailable() const;
  // Reads the game folder's "version_map.txt" into "_local_game_version_";
  // false when it cannot be read or parsed (the table is then empty).
  bool LoadLocalGameVersionMap();

  // --- Texts shared between the threads, under the context's mutex. Any
  // thread. ---

  std::string GetLauncherVersion() const;
  void SetLauncherVersion(const std::string& version);
  std::string GetLocalGameVersion() const;
  void SetLocalGameVersion(const std::string& version);
  std::string GetRemoteGameVersion() const;
  void SetRemoteGameVersion(const std::string& version);
  std::string GetDisplayVersion() const;
  std::string GetWantedPreDownloadVersion() const;
  void SetWantedPreDownloadVersion(const std::string& version);
  // The game folder (stands in for the game-folder setting).
  std::wstring GetGamePath() const;
  void SetGamePath(const std::wstring& path);

  // --- Settings and statistics. ---

  // "setting.json": written once at start before thread 1 runs, read-only
  // afterwards, so read without a lock.
  ServerSettings serverSettings;

  // "EnvConfig.json" and the derived language code. Thread 0 writes, both
  // threads read: a copy under the settings lock.
  LauncherSettings GetSettings() const;
  void SetSettings(const LauncherSettings& settings);

  // "Log.json" statistics. Thread 1 updates them while downloading; the
  // edit runs under the settings lock, so it must be short and call nothing
  // that takes the lock again.
  DownloadLog GetDownloadLog() const;
  void EditDownloadLog(const std::function<void(DownloadLog&)>& edit);

  // "UseWebExtraParam" of the directory reply.
  std::atomic<bool> useWebExtraParam{false};

  // --- The main window. ---

  // What delivers a message to the main window; runs on thread 0.
  using MainWindowHandler = std::function<void(uint32_t message, int64_t wParam, int64_t lParam)>;

  // Sets (or, with kNoWindow and an empty handler, clears) the main window.
  // Runs on thread 0.
  void SetMainWindowTarget(os::WindowHandle window, MainWindowHandler handler);
  // The main window's handle, kNoWindow while there is none. Thread 0.
  os::WindowHandle mainWindow() const;

  // From any thread: posts a task to thread 0 that, when it runs, delivers
  // the message to the main window if one is set then (dropped otherwise).
  void PostMainWindowMessage(uint32_t message, int64_t wParam, int64_t lParam);

 private:
  // The game folder's file `name`, or "" when no game folder is set.
  std::wstring GameFilePath(const std::wstring& name) const;

  mutable std::mutex textMutex_;
  std::string launcherVersion_ = "1.0.0";
  std::string localGameVersion_;
  std::string remoteGameVersion_;
  std::string displayVersion_;
  std::string wantedPreDownloadVersion_;
  std::wstring gamePath_;

  mutable std::mutex settingsMutex_;
  LauncherSettings settings_;
  DownloadLog downloadLog_;

  // Thread 0 only.
  os::WindowHandle mainWindow_ = os::kNoWindow;
  MainWindowHandler mainWindowHandler_;
};
