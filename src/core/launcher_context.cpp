#include "core/launcher_context.h"

#include "platform/base/thread_registry.h"

LauncherContext& LauncherContext::Instance() {
  static LauncherContext context;
  return context;
}

LauncherContext::LauncherContext() = default;

VersionMap& LauncherContext::ResetVersionTable(const std::string& name) {
  VersionMap& table = versionTables[name];
  table.clear();
  return table;
}

void LauncherContext::CreateVersionTables() {
  for (const char* name : kVersionTableNames) ResetVersionTable(name);
}

void LauncherContext::EraseVersionTables() {
  for (const char* name : kVersionTableNames) versionTables.erase(name);
}

LauncherSettings LauncherContext::GetSettings() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_;
}

void LauncherContext::SetSettings(const LauncherSettings& settings) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  settings_ = settings;
}

DownloadLog LauncherContext::GetDownloadLog() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return downloadLog_;
}

void LauncherContext::EditDownloadLog(const std::function<void(DownloadLog&)>& edit) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  edit(downloadLog_);
}

void LauncherContext::SetMainWindowTarget(os::WindowHandle window, MainWindowHandler handler) {
  mainWindow_ = window;
  mainWindowHandler_ = std::move(handler);
}

os::WindowHandle LauncherContext::mainWindow() const { return mainWindow_; }

void LauncherContext::PostMainWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  // The target is looked up when the task runs, not when it is posted.
  nbase::ThreadRegistry::PostTask(0, [this, message, wParam, lParam] {
    if (mainWindow_ != os::kNoWindow && mainWindowHandler_) mainWindowHandler_(message, wParam, lParam);
  });
}
