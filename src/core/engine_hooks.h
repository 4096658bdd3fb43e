// The calls the launcher core's start-up, engine tick and shutdown make into
// the layers built on top of it: the download manager, the update states,
// the UI kit with the skin archive and the windows, the fonts and the
// browser engine. The core cannot include those layers, so each installs
// its hooks here; a hook left empty is skipped (its step does nothing).
//
//   // process entry, before any thread starts:
//   EngineHooks& hooks = GetEngineHooks();
//   hooks.downloadManagerPump = [] { DownloadManager::Instance().Pump(); };
//   hooks.makePrepareState = [](UpdateMode mode) { return std::make_unique<PrepareState>(mode); };
//
//   // core:
//   if (const auto& pump = GetEngineHooks().downloadManagerPump) pump();
//
// The event reports and the speed-limit update keep their own record,
// report_hooks.h.
//
// Thread rules: installed before the launcher's threads start and never
// changed afterwards, so reading them is safe from any thread. Each hook
// says on which thread the core calls it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/state.h"

struct EngineHooks {
  // --- The download manager. ---
  // DownloadManager::Init. Thread 1, first step of the engine start.
  std::function<void()> downloadManagerInit;
  // DownloadManager::Pump. Thread 1, last step of every engine tick.
  std::function<void()> downloadManagerPump;
  // Clears the manager's enabled flag, so every transfer callback from now on
  // aborts its transfer. Thread 0, at shutdown before thread 1 is stopped.
  std::function<void()> downloadManagerDisable;
  // DownloadManager::Shutdown: disabled, every transfer cancelled without
  // callbacks, queued posts dropped, handles freed. Thread 1, first step of
  // the engine stop.
  std::function<void()> downloadManagerShutdown;
  // DownloadManager::TogglePause. Called on thread 1.
  std::function<void()> downloadManagerTogglePause;

  // --- The update states. Called on thread 1. ---
  // A new PrepareState of the given mode: the first engine tick (launcher
  // mode), the update check and the game update requests.
  std::function<std::unique_ptr<State>(UpdateMode mode)> makePrepareState;
  // A new PreDownloadState for the pre-download slot.
  std::function<std::unique_ptr<State>()> makePreDownloadState;

  // --- Skin archive, UI kit and windows. Called on thread 0. ---
  // OpenSkinArchive: "resources.zip" beside the program, else the built-in
  // archive. At start-up and before a skin reload.
  std::function<void()> openSkinArchive;
  // StartupUi with the resource root, the theme and the language code; no
  // create-control callback.
  std::function<void(const std::wstring& resourceRoot, const std::wstring& theme,
                     const std::wstring& language)>
      startupUi;
  // The body of LauncherContext::LoadCommonConfig: the channel configuration
  // into the context's titles and links and the string table's overrides.
  // True when a configuration was read.
  std::function<bool()> loadCommonConfig;
  // ReloadSkinAndLanguage with no new resource path and no callback.
  std::function<void()> reloadSkinAndLanguage;
  // The UI kit's CurrentLanguage (the language file in use) and its change.
  std::function<std::wstring()> currentLanguage;
  std::function<void(const std::wstring& language)> setCurrentLanguage;
  // The UI kit's CurrentChannel and ImageLanguage, set once at start-up.
  std::function<void(const std::string& channel)> setCurrentChannel;
  std::function<void(const std::string& language)> setImageLanguage;
  // Creates the main window (class "Launcher"), centred and shown.
  std::function<void()> createMainForm;
  // The UI kit's shutdown: the skin archive closed, the renderer and its
  // window list released, the font registry cleared. First step of the
  // thread 0 clean-up.
  std::function<void()> shutdownUi;

  // --- Fonts. Called on thread 0. ---
  // InstallFonts: at start-up, after the settings files are read.
  std::function<void()> installFonts;
  // SetButtonFontSlots: on a language switch, before the skin reload.
  std::function<void()> setButtonFontSlots;
  // RemoveFonts: at exit when the launcher's update staged fonts, after
  // thread 1 has stopped.
  std::function<void()> removeFonts;

  // --- The browser engine. The process's first thread, around thread 0's
  // run. ---
  // Starts the engine when the folder "cef" is beside the program; true
  // when it was started.
  std::function<bool()> startBrowser;
  // Shuts down an engine that startBrowser started.
  std::function<void()> shutdownBrowser;
};

// The process's one set of hooks.
EngineHooks& GetEngineHooks();
