/*
 * Fills the core's engine and report hooks with lambdas that capture nothing and ask for
 * DownloadManager::Instance() on each call, so installing them touches no manager; the speed-limit
 * hook casts the core's plain int to DownloadMode.
 */
#include "net/net_hooks.h"

#include "core/engine_hooks.h"
#include "core/report_hooks.h"
#include "net/download_manager.h"

void InstallNetHooks() {
  EngineHooks& engine = GetEngineHooks();
  engine.downloadManagerInit = [] { DownloadManager::Instance().Init(); };
  engine.downloadManagerPump = [] { DownloadManager::Instance().Pump(); };
  engine.downloadManagerDisable = [] { DownloadManager::Instance().Disable(); };
  engine.downloadManagerShutdown = [] { DownloadManager::Instance().Shutdown(); };
  engine.downloadManagerTogglePause = [] { DownloadManager::Instance().TogglePause(); };
  GetReportHooks().updateSpeedLimit = [](int downloadMode) {
    DownloadManager::Instance().UpdateSpeedLimit(static_cast<DownloadMode>(downloadMode));
  };
}
