/*
 * Prepares the process environment and the settings for the browser engine, then starts and stops
 * it through the one CefManager instance. StartBrowser goes on only when the "cef" folder exists,
 * and changes the environment before the engine is initialized. The settings are built from the
 * data folder, the module folder and the manager's off-screen flag.
 */
#include "uikit_ext/cef_startup.h"

#include <cstdlib>

#include "platform/os/process.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

constexpr char kCacheFolderName[] = "CefLocalStorage";
constexpr char kLogFileName[] = "cef.log";

}  // namespace

std::string CefSearchPath(const std::string& cefFolder, const std::optional<std::string>& previous) {
  if (!previous || previous->empty()) return cefFolder;
  return cefFolder + ":" + *previous;
}

bool AddCefFolderToPath() { return AddCefFolderToPath(GetModuleDirectory()); }

bool AddCefFolderToPath(const std::string& programFolder) {
  // The normalized folder ends in a slash, so "/opt/v" and "/opt/v/" both give "/opt/v/cef".
  const std::string cefFolder = NormalizeDirPath(programFolder, true) + kCefFolderName;
  if (!IsDirectory(cefFolder)) return false;
  // Must come before the two setenv calls, as it keeps the environment as it is at this moment for
  // the launcher's children.
  os::KeepEnvironmentForChildren();
  const char* path = std::getenv("PATH");
  // Copied, since replacing PATH may invalidate the pointer from getenv.
  const std::optional<std::string> previous = path ? std::optional<std::string>(path) : std::nullopt;
  ::setenv("PATH", CefSearchPath(cefFolder, previous).c_str(), 1);
  ::setenv("ComSpec", JoinPath(cefFolder, kCefDummyCommandName).c_str(), 1);
  return true;
}

void FillCefSettings(const std::string& dataFolder, nim_comp::CefSettings* settings) {
  if (!IsDirectory(dataFolder)) CreateDirTree(dataFolder);
  const std::string data = NormalizeDirPath(dataFolder, true);
  settings->noSandbox = false;
  settings->cachePath = data + kCacheFolderName;
  settings->logFile = data + kLogFileName;
  settings->singleProcess = false;
  settings->multiThreadedMessageLoop = true;
  settings->windowlessRenderingEnabled = nim_comp::CefManager::GetInstance().IsEnableOffScreenRender();
  settings->browserSubprocessPath =
      JoinPath(NormalizeDirPath(GetModuleDirectory(), true) + kCefFolderName, kCefHelperName);
}

bool InitializeCef(nim_comp::CefManager& manager, const std::string& dataFolder, nim_comp::CefSettings* settings) {
  // Set before FillCefSettings, which reads this flag back from the manager's instance for
  // windowless rendering.
  manager.SetEnableOffScreenRender(true);
  FillCefSettings(dataFolder, settings);
  return manager.Initialize(*settings);
}

bool StartBrowser(const std::string& programFolder) {
  if (!AddCefFolderToPath(programFolder)) return false;
  nim_comp::CefSettings settings;
  InitializeCef(nim_comp::CefManager::GetInstance(), NormalizeDirPath(programFolder, true) + kCefDataFolderName,
                &settings);
  return true;
}

void ShutdownBrowser() { nim_comp::CefManager::GetInstance().Shutdown(); }
