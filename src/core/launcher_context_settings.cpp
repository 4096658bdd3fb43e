// The launcher context's settings and state files in "save".
#include "core/launcher_context.h"
#include "core/save_files.h"
#include "platform/base/thread_check.h"
#include "util/paths.h"

// Returns a copy made under the lock, so the caller can read it without locking but does not see
// later changes.
LauncherSettings LauncherContext::GetSettings() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_;
}

void LauncherContext::SetSettings(const LauncherSettings& settings) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  settings_ = settings;
}

std::wstring LauncherContext::GetGamePath() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_.gamePath;
}

void LauncherContext::SetGamePath(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  settings_.gamePath = path;
}

DownloadLog LauncherContext::GetDownloadLog() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return downloadLog_;
}

// Runs the callback with settingsMutex_ held, so a read and a write inside it form one step. The
// mutex is not recursive: the callback must not call GetSettings, GetGamePath or another member
// that locks it.
void LauncherContext::EditDownloadLog(const std::function<void(DownloadLog&)>& edit) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  edit(downloadLog_);
}

bool LauncherContext::LoadEnvConfig() {
  NBASE_CHECK_THREAD(0);
  // Loading starts from the current values and works on a copy, so the file is read without the
  // lock and a failed load leaves the settings unchanged.
  LauncherSettings loaded = GetSettings();
  if (!::LoadEnvConfig(GetSaveDir(), &loaded)) return false;
  SetSettings(loaded);
  return true;
}

bool LauncherContext::SaveEnvConfig() { return ::SaveEnvConfig(GetSaveDir(), GetSettings()); }

bool LauncherContext::LoadDownloadLog() {
  NBASE_CHECK_THREAD(0);
  DownloadLog loaded = GetDownloadLog();
  if (!::LoadDownloadLog(GetSaveDir(), &loaded)) return false;
  EditDownloadLog([&loaded](DownloadLog& log) { log = loaded; });
  return true;
}

bool LauncherContext::SaveDownloadLog() { return ::SaveDownloadLog(GetSaveDir(), GetDownloadLog()); }

void LauncherContext::LoadGid() {
  NBASE_CHECK_THREAD(0);
  ::LoadGid(GetSaveDir(), GetGamePath(), &gid);
}

bool LauncherContext::LoadExtraConfig() {
  NBASE_CHECK_THREAD(0);
  return ::LoadExtraConfig(GetSaveDir(), &installPackageType);
}

bool LauncherContext::LoadSettingJson() {
  NBASE_CHECK_THREAD(0);
  return ::LoadSettingJson(GetSaveDir(), &serverSettings);
}

bool LauncherContext::ApplySettings(const LauncherSettings& changed) {
  NBASE_CHECK_THREAD(0);
  SettingsChange change;
  LauncherSettings now;
  {
    // Thread 1 reads the game folder and the limits while they change, so
    // the new values are taken under the settings lock.
    std::lock_guard<std::mutex> lock(settingsMutex_);
    change = TakeSettings(changed, &settings_, GetModuleFilePathW());
    // Copied before the lock is released, so the rest of the change works on one consistent set of
    // values without holding up other threads.
    now = settings_;
  }
  // Only raised here: a later change that keeps the language leaves the flag set.
  if (change.languageChanged) windowFlags.languageChanged = true;
  return CompleteSettingsChange(change, now, GetSaveDir());
}
