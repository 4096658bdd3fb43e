// The launcher context's operations on the game client: its start, whether
// it is installed, the repair and raising its window.
#include <fstream>

#include "core/game_process.h"
#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"

bool LauncherContext::StartGame(const std::string& md5, int slot, std::string* error) {
  const CommandLineOptions& options = GetCommandLineOptions();
  GameStart start;
  start.gameFolder = GetGamePath();
  start.md5 = md5;
  start.slot = slot;
  // Filled in only when the command line gave a platform; otherwise the value that GameStart
  // begins with stays.
  if (options.platformGiven) start.platform = options.platform;
  start.localGameVersion = GetLocalGameVersion();
  start.deleteLogTxt = directoryOptions.deleteLogTxt;
  return ::StartGame(start, error);
}

bool LauncherContext::IsGameInstalled(const std::wstring& folder) const {
  return ::IsGameInstalled(folder, GetGamePath());
}

bool LauncherContext::RemoveGameFiles(std::string* error) {
  NBASE_CHECK_THREAD(0);
  // The update restarts only after the removal has succeeded, so a failed repair returns false
  // with no update requested.
  if (!::RemoveGameFiles(GetGamePath(), GetFileNameMap(), UserProfileFolder(), error)) return false;
  RestartUpdate(false, true);
  return true;
}

bool LauncherContext::BringGameToFront() {
  NBASE_CHECK_THREAD(0);
  // Searches only when no window is known yet; a list that is already filled is used as it is.
  if (GetGameWindows().empty()) FindGameWindows();
  return ::BringGameToFront(GetGameWindows());
}

bool LauncherContext::HasUnfinishedDownload() const {
  const std::wstring path = GameFilePath(L"tmp_version_map.txt");
  // Without a path there is no map to look for, so the answer is no and nothing is opened.
  if (path.empty()) return false;
  std::ifstream in(os::WideToUtf8(path), std::ios::binary);
  return in.is_open();
}
