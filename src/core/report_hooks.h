// The calls the launcher core makes into the download layer above it: the
// event reports it sends (the game start, a settings change) and the speed
// limit update after a settings change. The core cannot include the
// download layer, so that layer installs these hooks at start-up; until it
// does, every hook does nothing.
//
//   // download layer, once on thread 0 before thread 1 starts:
//   ReportHooks& hooks = GetReportHooks();
//   hooks.reportLauncherStep = [](std::string printInfo, ...) { ... };
//
//   // core:
//   GetReportHooks().reportLauncherStep("rungame", "", "", "", "pre_install", false);
//
// Thread rules: the hooks are installed on thread 0 before thread 1 starts
// and never changed afterwards; calling them is then safe from any thread.
// A hook only hands the work on (a report is built and sent on thread 1),
// so it may be called while the caller holds a lock of the launcher context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ReportHooks {
  // ReportLauncherStep: print info, speed, size, action type, step, send now.
  std::function<void(std::string printInfo, std::string speed, std::string size,
                     std::string actionType, std::string step, bool sendNow)>
      reportLauncherStep = [](std::string, std::string, std::string, std::string, std::string,
                              bool) {};

  // ReportSettings: auto-start text, close-setting text, game download limit,
  // pre-download limit.
  std::function<void(std::string autoStartText, std::string closeSettingText, int32_t gameLimit,
                     int32_t preDownloadLimit)>
      reportSettings = [](std::string, std::string, int32_t, int32_t) {};

  // DownloadManager::UpdateSpeedLimit: 0 game downloads, 1 the pre-download.
  // Called on thread 0; its work runs on thread 1.
  std::function<void(int downloadMode)> updateSpeedLimit = [](int) {};
};

// The process's one set of hooks.
ReportHooks& GetReportHooks();
