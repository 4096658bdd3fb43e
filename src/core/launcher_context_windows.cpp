// The launcher context's windows: the main window and its messages, the
// game client's windows and theirs, opening links in the browser, and the
// count of open message boxes.
#include <algorithm>

#include "core/game_process.h"
#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/process_executable.h"
#include "platform/os/web_url.h"
#include "platform/os/wide_text.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "util/paths.h"

void LauncherContext::SetMainWindow(os::WindowHandle window) {
  NBASE_CHECK_THREAD(0);
  if (window != os::kNoWindow) {
    mainWindow_ = window;
    os::SetSelfProperty(window, kLauncherInstanceName);
    return;
  }
  const os::WindowHandle old = mainWindow_.exchange(os::kNoWindow);
  if (old != os::kNoWindow) os::RemoveWindowProperty(old, kLauncherInstanceName);
}

void LauncherContext::SetMainWindowTarget(os::WindowHandle window, MainWindowHandler handler) {
  NBASE_CHECK_THREAD(0);
  mainWindowHandler_ = std::move(handler);
  SetMainWindow(window);
}

void LauncherContext::PostMainWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  // The target is looked up when the task runs, not when it is posted.
  nbase::ThreadRegistry::PostTask(kMainThreadId, [this, message, wParam, lParam] {
    if (mainWindow_.load() != os::kNoWindow && mainWindowHandler_) {
      mainWindowHandler_(message, wParam, lParam);
    }
  });
}

bool LauncherContext::OpenUrl(const std::string& text, bool byKey) {
  NBASE_CHECK_THREAD(0);
  if (mainWindow() == os::kNoWindow || text.empty()) return false;
  std::string url = text;
  if (byKey) {
    const auto it = channel.linkUrls.find(text);
    if (it == channel.linkUrls.end()) return false;
    url = it->second;
  }
  return os::OpenWebUrl(url, byKey ? "the link map" : "a page");
}

std::string LauncherContext::GameProgramFile() const {
  const std::wstring folder = GetGamePath();
  return folder.empty() ? std::string() : os::WideToUtf8(GameProgramPath(folder));
}

bool LauncherContext::IsGameClientWindow(os::WindowHandle window) const {
  const std::string program = GameProgramFile();
  if (program.empty()) return false;
  const std::optional<int> pid = os::WindowProcessId(window);
  return pid.has_value() && os::ProcessRunsProgram(*pid, program);
}

void LauncherContext::FindGameWindows() {
  std::vector<os::WindowHandle> found;
  for (os::WindowHandle window : os::FindWindowsBySelfProperty(kGameWindowProperty)) {
    if (IsGameClientWindow(window)) found.push_back(window);
  }
  std::lock_guard<std::mutex> lock(gameWindowsMutex_);
  gameWindows_.swap(found);
}

void LauncherContext::RegisterGameWindow(os::WindowHandle window) {
  NBASE_CHECK_THREAD(0);
  // The X round trips run outside the lock; only the list edit holds it.
  std::vector<os::WindowHandle> dead;
  for (os::WindowHandle listed : GetGameWindows()) {
    if (!os::IsWindow(listed)) dead.push_back(listed);
  }
  // A window of another program is not listed: it would only stand in the
  // way of finding the game's own windows.
  const bool alive = window != os::kNoWindow && IsGameClientWindow(window);
  std::lock_guard<std::mutex> lock(gameWindowsMutex_);
  std::erase_if(gameWindows_, [&dead](os::WindowHandle listed) {
    return std::find(dead.begin(), dead.end(), listed) != dead.end();
  });
  if (alive && std::find(gameWindows_.begin(), gameWindows_.end(), window) == gameWindows_.end()) {
    gameWindows_.push_back(window);
  }
}

std::vector<os::WindowHandle> LauncherContext::GetGameWindows() const {
  std::lock_guard<std::mutex> lock(gameWindowsMutex_);
  return gameWindows_;
}

void LauncherContext::PostGameWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  nbase::ThreadRegistry::PostTask(kMiscThreadId, [this, message, wParam, lParam] {
    SendGameWindowMessage(message, wParam, lParam);
  });
}

bool LauncherContext::SendToGameWindow(os::WindowHandle window, uint32_t message, int64_t wParam,
                                       int64_t lParam) const {
  // Any client may register a window or take the game's class; only the
  // game client's own windows hear about the pre-download.
  if (!IsGameClientWindow(window)) return false;
  return os::SendWindowMessage(window, message, wParam, lParam, mainWindow());
}

void LauncherContext::SendGameWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  NBASE_CHECK_THREAD(1);
  std::vector<os::WindowHandle> windows = GetGameWindows();
  if (windows.empty()) {
    FindGameWindows();
    windows = GetGameWindows();
  }
  if (windows.empty()) {
    for (os::WindowHandle window : os::FindWindowsByClass(kGameWindowClass)) {
      if (SendToGameWindow(window, message, wParam, lParam)) return;
    }
    return;
  }
  for (os::WindowHandle window : windows) SendToGameWindow(window, message, wParam, lParam);
}
