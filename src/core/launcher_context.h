// The launcher's one process-wide record: the settings and state files read
// at start, the current update state and the background pre-download state,
// the version tables and version texts, the channel configuration's data,
// the main window and the game client's windows, and the flags by which the
// update engine, the windows and the exit path talk to each other; with the
// requests through which any thread asks thread 0 (the UI thread) or
// thread 1 (the engine thread) to act.
//
//   LauncherContext& context = LauncherContext::Instance();
//   context.Init();                       // thread 0, first step of its start
//   context.StartEngine();                // thread 1, in its start
//   context.RestartUpdate(true, true);    // any thread: a game update on thread 1
//   StateInfo shown = context.GetCurrentStateInfo();   // thread 0, for the start button
//   context.PostMainWindowMessage(kMsgRefresh, 0, 0);  // any thread, delivered on thread 0
//
// Thread rules (each member says which thread it belongs to):
// - Thread 1 owns the states, the version tables and the pre-download
//   folder list. It switches and frees states under the state lock; the
//   other threads see a state only through GetCurrentStateInfo,
//   GetPreDownloadStateInfo and WithStatesLocked, under that lock.
// - The records shared between the threads carry their own locks and
//   atomics: directoryOptions (what the directory reply decided),
//   stagedUpdate (what the launcher's own update left in "update"),
//   preDownload (the background pre-download) and windowFlags (what the
//   windows act on). channel (the channel configuration's data) is thread
//   0's.
// - The version texts and the player's address live behind one text lock
//   and are reached only through their Get/Set functions. The settings and
//   the download statistics live behind the settings lock, likewise.
// - The game windows' list has a lock of its own.
// - The one-byte flags are atomic; no ordering between two flags is relied
//   on.
// - What Init writes and nothing changes later (serverSettings, gid,
//   installPackageType, the file-name map) is written before thread 1
//   starts and read without a lock afterwards.
// - Requests that post work capture the context: a context other than
//   Instance() must outlive the threads it posts to.
//
// Tests construct their own context, or call ResetForTests on Instance();
// the product uses Instance().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/channel_data.h"
#include "core/command_line.h"
#include "core/directory_options.h"
#include "core/download_log.h"
#include "core/launcher_settings.h"
#include "core/pre_download_info.h"
#include "core/server_settings.h"
#include "core/staged_launcher_update.h"
#include "core/state_id.h"
#include "core/version_map.h"
#include "core/version_tables.h"
#include "core/window_flags.h"
#include "platform/x11/x11_display.h"

class State;

// The framework thread ids: thread 0 runs the UI loop, thread 1 the engine.
inline constexpr int kMainThreadId = 0;
inline constexpr int kMiscThreadId = 1;

// The single-instance lock and the main window's self-property.
inline constexpr char kLauncherInstanceName[] = "_VHT_LAUNCHER_VN";
// The self-property of a game client window that wants to be found.
inline constexpr char kGameWindowProperty[] = "_VHT_GAME_VN";
// The channel this edition serves.
inline constexpr char kChannel[] = "VN";

// What another thread may know of a state slot.
struct StateInfo {
  bool present = false;
  StateId id = -1;
  UpdateMode mode = kLauncherUpdateMode;
};

// A game file's name as the version maps list it -> its name on disk.
using FileNameMap = std::map<std::wstring, std::wstring>;

class LauncherContext {
 public:
  // The one context of the process, created on first use.
  static LauncherContext& Instance();

  LauncherContext();
  ~LauncherContext();
  LauncherContext(const LauncherContext&) = delete;
  LauncherContext& operator=(const LauncherContext&) = delete;

  // Tests: every field back to its value at construction, as a fresh
  // context has it (the main window and its handler and the game windows'
  // list cleared, retired states freed). REQUIRES: both state slots empty
  // and no other thread touching the context during the call.
  void ResetForTests();

  // --- Start-up and the engine side. ---

  // Runs on thread 0, once, before thread 1 starts. Makes "save", reads
  // "extra_config.txt", "EnvConfig.json" (a first run takes the language
  // from the user's locale and the game folder beside the program when
  // "ZELT.exe" is there, else the default one, and writes the file at once),
  // "Log.json" (rewritten with defaults when unreadable), "gid.txt"; takes
  // the command line's language; sets the channel "VN"; replaces the
  // language "ja" by "vi" (not saved); sets the image language "en" and the
  // language code; reads "setting.json"; installs the fonts; fills the
  // file-name map. Never fails: what cannot be read keeps its defaults.
  void Init(const CommandLineOptions& options = GetCommandLineOptions());

  // Runs on thread 1, in its start. The download manager's start, the staged and
  // notice flags, the skin state, the twelve empty version tables, the
  // pre-download folders, the launcher's and the game's local versions.
  void StartEngine();
  // Runs on thread 1, in its clean-up. The download manager's shutdown, the current
  // state exited (with no next state) and freed, the pre-download state freed
  // without its exit, the version tables erased.
  void StopEngine();

  // --- The two state slots. Runs on thread 1, except where a function
  // says otherwise. ---

  // Makes `next` the current state, unless it has the current state's id and
  // mode (compared as zero or non-zero): then it is freed unentered and
  // nothing changes. Otherwise the current state's OnExit(next), `next`
  // current, errorShown cleared (when `next` is a state), `next`'s
  // OnEnter(old), and the old state retired: it is freed
  // by DeleteRetiredStates, which the engine tick and the request tasks call
  // once the state code they ran has returned.
  void SetState(std::unique_ptr<State> next);
  // The states themselves, null when the slot is empty.
  State* currentState() const;
  State* preDownloadState() const;
  // Frees the states taken out of their slots. REQUIRES: no state's
  // operation is running on the calling thread's stack.
  void DeleteRetiredStates();

  // Any thread: the slot's id and mode, read under the state lock.
  StateInfo GetCurrentStateInfo() const;
  StateInfo GetPreDownloadStateInfo() const;
  // Any thread: calls `reader` with both slots (null when empty) under the
  // state lock. REQUIRES: `reader` is short, reads only what a state
  // publishes for other threads (constants and atomics) and calls nothing
  // of the context.
  void WithStatesLocked(const std::function<void(const State* current, const State* preDownload)>&
                            reader) const;

  // --- Requests. Each posts its work to the thread named; a post to a
  // thread that is not running is dropped without notice. ---

  // autoEnterGame := false now; thread 1: SetState(a launcher-mode
  // PrepareState).
  void RestartUpdateCheck();
  // autoEnterGame := autoEnter now, false when honourDisable and
  // "setting.json" sets DisableAutoEnterGame; thread 1: SetState(a
  // game-mode PrepareState).
  void RestartUpdate(bool autoEnter, bool honourDisable);
  // Posts to thread 1: when the pre-download slot is empty, a new
  // PreDownloadState in it, entered with no previous state.
  void StartPreDownload();
  // When there is a pre-download state: its OnExit(null), out of the slot,
  // retired. With `now` at once (then it runs on thread 1), else posted to
  // thread 1. Any thread without `now`.
  void StopPreDownload(bool now);
  // Posts to thread 1: the download manager's TogglePause.
  void TogglePauseDownload();
  // Posts to thread 0, which reopens the skin archive, reloads skin and language, sets
  // stagedUpdate.skinUpdateState 0, reloads the channel configuration (then posts
  // kMsgResourcesReloaded when that worked); then posts `then` to thread 1.
  void ReloadResourcesThen(std::function<void()> then);
  // Runs on thread 0. Nothing when `language` is the UI's language already;
  // otherwise the UI's language := it, the button font slots, the skin and
  // language reload and the channel configuration (kMsgResourcesReloaded when
  // read).
  void ApplyLanguageSwitch(const std::wstring& language);

  // Ends the launcher the way the main window's exit does. Any thread, also
  // a signal watcher's. The first request delivers kMsgQuit to the main window
  // when there is one; without one, and for every further request, thread
  // 0's loop is told to quit at once. exitRequested stays set, so a request
  // made before thread 0's loop runs ends the run as soon as it starts.
  void RequestExit();

  // --- Settings and state files in "save". Runs on thread 0 (at start),
  // except where a function says otherwise. ---

  // "EnvConfig.json" into the settings; false when missing or unreadable.
  bool LoadEnvConfig();
  // The settings to "EnvConfig.json" (atomically); false when the write
  // failed (the old file stays). Any thread.
  bool SaveEnvConfig();
  // "Log.json" into the download statistics; false when missing or
  // unreadable.
  bool LoadDownloadLog();
  // The download statistics to "Log.json"; false when the write failed. Any
  // thread (the enter-game state saves after a first install); at exit it
  // runs after thread 1 has stopped, so the last numbers are in.
  bool SaveDownloadLog();
  // gid := "gid.txt" of "save", else of the game folder's "save", else "".
  void LoadGid();
  // installPackageType := "install_package_type" of "extra_config.txt";
  // false when the file cannot be read.
  bool LoadExtraConfig();
  // "setting.json" into serverSettings; nothing changes when unreadable.
  bool LoadSettingJson();
  // Runs on thread 0. Takes the settings window's edited copy into effect: each
  // changed field (turning auto start on or off as it changed), then, when
  // anything changed, "EnvConfig.json" saved, the changed speed limits
  // applied, windowFlags.languageChanged set when the language changed, and the settings
  // report sent. False only when the save failed.
  bool ApplySettings(const LauncherSettings& changed);
  // Runs on thread 0. The channel configuration (the skin layer's hook);
  // false when none was read.
  bool LoadCommonConfig();

  // --- The game client. ---

  // Starts "ZELT.exe" of the game folder for instance `slot` with the MD5
  // text of its "version_map.txt" (empty: the word "empty"), the local game
  // version deciding the platform fields and the "set_platform" option the
  // platform. True only when the process was started; any slot but 0 starts
  // nothing, and neither does an unset game folder. `error` (when given)
  // says why a start failed. Thread 0 or 1.
  bool StartGame(const std::string& md5, int slot, std::string* error = nullptr);
  // "ZELT.exe" readable in `folder`, or in the game folder when `folder` is
  // empty. Any thread.
  bool IsGameInstalled(const std::wstring& folder) const;
  // Runs on thread 0. The repair: the file-name map's files and "version_map.txt"
  // of the game folder and the per-user ".tovpc" removed, then a game update
  // that does not enter the game. Without a game folder nothing is removed
  // or started: false, with `error` (when given) saying so.
  bool RemoveGameFiles(std::string* error = nullptr);
  // Runs on thread 0. The first registered game window that still exists (the list
  // searched first when empty), else the window of class "UnityWndClass",
  // restored and made the active window. True when there was one.
  bool BringGameToFront();
  // "tmp_version_map.txt" of the game folder can be read: a game download
  // did not finish. Any thread.
  bool HasUnfinishedDownload() const;
  // A copy of the file-name map. Any thread.
  FileNameMap GetFileNameMap() const { return fileNameMap_; }

  // --- The main window. Runs on thread 0, except where a function says
  // otherwise. ---

  // What delivers a message to the main window; runs on thread 0.
  using MainWindowHandler = std::function<void(uint32_t message, int64_t wParam, int64_t lParam)>;

  // With a window: mainWindow := it, and its property "_VHT_LAUNCHER_VN" :=
  // its own handle (what a second launcher looks for). With kNoWindow: the
  // property removed from the stored window and the field cleared.
  void SetMainWindow(os::WindowHandle window);
  // SetMainWindow(window) and the handler that delivers its messages (or,
  // with kNoWindow and an empty handler, clears both).
  void SetMainWindowTarget(os::WindowHandle window, MainWindowHandler handler);
  // The main window's handle, kNoWindow while there is none. Any thread.
  os::WindowHandle mainWindow() const { return mainWindow_.load(); }

  // From any thread: posts a task to thread 0 that, when it runs, delivers
  // the message to the main window if one is set then (dropped otherwise).
  void PostMainWindowMessage(uint32_t message, int64_t wParam, int64_t lParam);

  // Opens an http or https URL in the user's browser (xdg-open, no shell).
  // With `byKey` the text is a key of channel.linkUrls (a key not there does
  // nothing), else the URL itself. Nothing happens without a main window,
  // for an empty text, or for a URL of any other kind. True when the opener
  // was started.
  bool OpenUrl(const std::string& text, bool byKey);

  // --- The game client's windows. ---

  // From any thread: posts a task to thread 1 that sends the message to the
  // game: to every listed game window that still exists (the list searched
  // first when empty), else to the first window of class "UnityWndClass".
  // Only windows of a process that runs the game folder's "ZELT.exe" get it.
  // Sending never waits for the game to handle it.
  void PostGameWindowMessage(uint32_t message, int64_t wParam, int64_t lParam);
  // Rebuilds the list from the top-level windows of the game client that
  // carry "_VHT_GAME_VN" with their own handle. Thread 0 or 1.
  void FindGameWindows();
  // Runs on thread 0 (kMsgGameRegister). Drops the listed handles that are no window any
  // more, then lists `window` when it is a window of the game client (see
  // IsGameClientWindow) and not listed yet.
  void RegisterGameWindow(os::WindowHandle window);
  // A copy of the list. Any thread.
  std::vector<os::WindowHandle> GetGameWindows() const;
  // `window` belongs to a process that runs the game folder's "ZELT.exe".
  // Any thread.
  bool IsGameClientWindow(os::WindowHandle window) const;

  // --- Version tables. Runs on thread 1. ---

  // One of the twelve tables; they are filled while thread 1 runs and empty
  // before its start and after its stop.
  VersionMap& versionTable(VersionTable table) { return versionTables_[table]; }
  const VersionMap& versionTable(VersionTable table) const { return versionTables_[table]; }

  // Empties the table and returns it.
  VersionMap& ResetVersionTable(VersionTable table);
  // Empties the twelve tables (at thread 1's start).
  void CreateVersionTables();
  // Empties the twelve tables (at thread 1's stop).
  void EraseVersionTables();

  // --- Pre-download folders. Runs on thread 1, except where a function
  // says otherwise. ---

  // Replaces preDownload.preDownloadFolders with the subfolders of the pre-download
  // folder. Returns their count, -1 (list empty) when it cannot be listed.
  int ListPreDownloadFolders();

  // -1 when no pre-download version is wanted; 0 when the wanted version
  // names a folder (IsVersionFolderText), that folder is listed and its
  // "predownload_version_map.txt" reads into "_local_predownload_version_"
  // with that version; 1 otherwise. The table is emptied first.
  int CheckPreDownloadedVersion();

  // Deletes the listed pre-download folders whose version is not newer than
  // the local game version; keeps the newer ones in the list and drops the
  // names that are no version. Returns the list's new size; 0 for an empty
  // list, -1 without a local version, -2 when it is not a version triple.
  int RemoveOldPreDownloads();

  // True when "tmp_predownload_version_map.txt" is in the wanted version's
  // pre-download folder; false when the wanted version is no version that
  // names a folder (IsVersionFolderText). Any thread.
  bool IsPreDownloadUnfinished() const;

  // --- Local versions. Runs on thread 1, except where a function says
  // otherwise. ---

  // launcherVersion := version of "./launcher_version_map.txt", "1.0.0"
  // when there is none.
  void ReadLauncherVersion();
  // localGameVersion and remoteGameVersion := version of "version_map.txt"
  // in the game folder ("" when there is none, or when it is no plain folder
  // name: it names the patch folder); displayVersion := its displayed form.
  // Any thread.
  void ReadGameVersion();
  // Local and remote game versions both non-empty and different. Any
  // thread.
  bool IsGameUpdateAvailable() const;
  // Reads the game folder's "version_map.txt" into "_local_game_version_";
  // false when it cannot be read or parsed (the table is then empty).
  bool LoadLocalGameVersionMap();

  // --- Texts shared between the threads, under the text lock. Any
  // thread. ---

  std::string GetLauncherVersion() const;
  void SetLauncherVersion(const std::string& version);
  std::string GetLocalGameVersion() const;
  void SetLocalGameVersion(const std::string& version);
  std::string GetRemoteGameVersion() const;
  void SetRemoteGameVersion(const std::string& version);
  std::string GetDisplayVersion() const;
  // Version text of the remote version map last fetched.
  std::string GetRemoteMapVersion() const;
  void SetRemoteMapVersion(const std::string& version);
  // The player's public address.
  std::string GetIp() const;
  void SetIp(const std::string& ip);

  // --- Settings and statistics. ---

  // "setting.json": written once at start before thread 1 runs, read-only
  // afterwards, so read without a lock.
  ServerSettings serverSettings;

  // "EnvConfig.json" and the derived language code. Thread 0 writes, both
  // threads read: a copy under the settings lock.
  LauncherSettings GetSettings() const;
  void SetSettings(const LauncherSettings& settings);
  // The settings' game folder. Any thread.
  std::wstring GetGamePath() const;
  void SetGamePath(const std::wstring& path);

  // "Log.json" statistics. Thread 1 updates them while downloading; the
  // edit runs under the settings lock, so it must be short and call nothing
  // that takes the lock again.
  DownloadLog GetDownloadLog() const;
  void EditDownloadLog(const std::function<void(DownloadLog&)>& edit);

  // Content of "gid.txt" and "install_package_type" of "extra_config.txt":
  // written by Init before thread 1 starts, read-only afterwards.
  std::string gid;
  std::string installPackageType;

  // --- Records shared between the threads; each says its thread rules. ---

  // What the directory service's last reply decided.
  DirectoryOptions directoryOptions;
  // What the launcher's own update left waiting in "update".
  StagedLauncherUpdate stagedUpdate;
  // The background pre-download's version, size, pause and folders.
  PreDownloadInfo preDownload;

  // The channel configuration's data. Thread 0.
  ChannelData channel;
  // The first-run facts, the language change, the update error and the
  // message boxes, as the windows act on them.
  WindowFlags windowFlags;

  // --- Flags and numbers shared between the threads. ---

  // The first engine tick has run (thread 1).
  std::atomic<bool> engineStarted{false};
  // Start the game when the game update has finished.
  std::atomic<bool> autoEnterGame{false};
  // An exit was asked for (RequestExit).
  std::atomic<bool> exitRequested{false};

 private:
  // The game folder's file `name`, or "" when no game folder is set.
  std::wstring GameFilePath(const std::wstring& name) const;
  // The game folder's "ZELT.exe", "" without a game folder.
  std::string GameProgramFile() const;
  // Sends to one game window when it is one of the game client's.
  bool SendToGameWindow(os::WindowHandle window, uint32_t message, int64_t wParam,
                        int64_t lParam) const;
  // The work of PostGameWindowMessage. Runs on thread 1.
  void SendGameWindowMessage(uint32_t message, int64_t wParam, int64_t lParam);
  // The work of StopPreDownload.
  void StopPreDownloadNow();
  // Takes the state out of its slot under the state lock.
  std::unique_ptr<State> TakeState(std::unique_ptr<State>* slot);

  // The state slots: thread 1 writes them under stateMutex_ and reads them
  // without it; other threads read them only under it.
  mutable std::mutex stateMutex_;
  std::unique_ptr<State> currentState_;
  std::unique_ptr<State> preDownloadState_;
  // Thread 1's: states out of their slots, freed by DeleteRetiredStates.
  std::vector<std::unique_ptr<State>> retiredStates_;
  // Frees retiredStates_ (DeleteRetiredStates on thread 1, ResetForTests).
  void FreeRetiredStates();

  // Thread 1.
  VersionTables versionTables_;

  mutable std::mutex textMutex_;
  std::string launcherVersion_ = "1.0.0";
  std::string localGameVersion_;
  std::string remoteGameVersion_;
  std::string displayVersion_;
  std::string remoteMapVersion_;
  std::string ip_;

  mutable std::mutex settingsMutex_;
  LauncherSettings settings_;
  DownloadLog downloadLog_;

  mutable std::mutex gameWindowsMutex_;
  std::vector<os::WindowHandle> gameWindows_;

  // Written by Init before thread 1 starts.
  FileNameMap fileNameMap_;

  std::atomic<os::WindowHandle> mainWindow_{os::kNoWindow};
  // Thread 0's only.
  MainWindowHandler mainWindowHandler_;
};

// LauncherContext::Instance().TogglePauseDownload(). Any thread.
void TogglePauseDownload();
// LauncherContext::Instance().ApplyLanguageSwitch(language). Runs on thread 0.
void ApplyLanguageSwitch(const std::wstring& language);
