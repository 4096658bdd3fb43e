#include "windows/tray_icon.h"

#include <unistd.h>

#include "core/window_messages.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/shell/desktop_notifier.h"
#include "platform/shell/sound_player.h"
#include "platform/shell/status_notifier_item.h"
#include "platform/shell/tray_host_monitor.h"
#include "platform/shell/window_flasher.h"
#include "platform/ui/window.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "uikit_ext/string_table.h"

namespace {

constexpr char kItemId[] = "varnholt_launcher";
constexpr char kAppName[] = "Varnholt";
// The program's icon, as the desktop's icon themes name a game.
constexpr char kIconName[] = "applications-games";

// The records by window, as the window property "NotifyTrayData" holds
// them. Thread 0 only.
std::map<os::WindowHandle, TrayIcon*>& Records() {
  static std::map<os::WindowHandle, TrayIcon*> records;
  return records;
}

// The X property goes only onto a window of this process: a headless
// window's made-up handle may be another client's X window.
bool IsOwnXWindow(os::WindowHandle window) {
  std::optional<int> pid = os::WindowProcessId(window);
  return pid && *pid == static_cast<int>(getpid());
}

std::string AppTitle() {
  std::string title = StringTable::Instance().GetTextUtf8("STRING_GAME_TITLE");
  return title.empty() ? kAppName : title;
}

}  // namespace

TrayIcon::TrayIcon(ui::Window* window) : window_(window), windowHandle_(window->GetHWND()) {
  NBASE_CHECK_THREAD(0);
}

std::unique_ptr<TrayIcon> TrayIcon::Setup(ui::Window* window) {
  NBASE_CHECK_THREAD(0);
  // 1. The record, stored as the window's property.
  std::unique_ptr<TrayIcon> tray(new TrayIcon(window));
  Records()[tray->windowHandle_] = tray.get();
  if (IsOwnXWindow(tray->windowHandle_)) os::SetSelfProperty(tray->windowHandle_, kTrayWindowProperty);
  // 2. and 3. The icon, registered with the tray.
  tray->SetUpIcon();
  // 4. to 6. The menu in the language now in force.
  tray->RebuildMenu();
  return tray;
}

void TrayIcon::SetUpIcon() {
  const std::string title = AppTitle();
  shell::StatusNotifierItem::Handlers handlers;
  // The desktop's calls reach the window as its messages would: posted.
  handlers.onActivate = [this] { PostToWindow(kMsgTrayIcon, 0, kTrayPrimaryAction); };
  handlers.onContextMenu = [this] { PostToWindow(kMsgTrayIcon, 0, kTrayMenuRequest); };
  handlers.onMenuItem = [this](uint32_t id) { PostToWindow(kMsgCommand, id, 0); };
  icon_ = shell::StatusNotifierItem::Create(
      {.id = kItemId, .title = title, .iconName = kIconName, .iconThemePath = ""}, handlers);
  if (icon_) icon_->Show();
  host_ = std::make_unique<shell::TrayHostMonitor>();
  notifier_ = std::make_unique<shell::DesktopNotifier>(title, kIconName);
  flasher_ = std::make_unique<shell::WindowFlasher>();
  sound_ = std::make_unique<shell::SoundPlayer>();
}

TrayIcon* TrayIcon::FromWindow(os::WindowHandle window) {
  NBASE_CHECK_THREAD(0);
  auto found = Records().find(window);
  return found != Records().end() ? found->second : nullptr;
}

TrayIcon::~TrayIcon() {
  NBASE_CHECK_THREAD(0);
  ClearMenu();
  icon_.reset();
  auto found = Records().find(windowHandle_);
  if (found != Records().end() && found->second == this) Records().erase(found);
  if (IsOwnXWindow(windowHandle_)) os::RemoveWindowProperty(windowHandle_, kTrayWindowProperty);
  windowHandle_ = os::kNoWindow;
  window_ = nullptr;
}

bool TrayIcon::AppendMenuItem(uint32_t id, const std::wstring& text) {
  NBASE_CHECK_THREAD(0);
  if (!menuExists_) return false;
  if (icon_ && !icon_->AppendMenuItem(id, os::WideToUtf8(text))) return false;
  menuItems_.emplace(id, text);  // the first text of an id stays
  return true;
}

void TrayIcon::ClearMenu() {
  NBASE_CHECK_THREAD(0);
  menuItems_.clear();
  if (icon_) icon_->ClearMenu();
  menuExists_ = false;
}

void TrayIcon::RebuildMenu() {
  NBASE_CHECK_THREAD(0);
  if (menuExists_) ClearMenu();
  menuExists_ = true;
  const StringTable& texts = StringTable::Instance();
  AppendMenuItem(kMsgShowWindow, texts.GetText(L"STRING_NOTIFYTRAY_OPEN"));
  AppendMenuItem(kMsgQuit, texts.GetText(L"STRING_NOTIFYTRAY_EXIT"));
}

bool TrayIcon::ShowBalloon(const os::CopyData& data) {
  NBASE_CHECK_THREAD(0);
  std::optional<BalloonRecord> record = ParseBalloonRecord(data.kind, data.bytes);
  if (!record || !notifier_) return false;
  const bool withSound = !record->soundPath.empty();
  // With a sound of the sender's own, the desktop is asked for none.
  if (!notifier_->Show(os::WideToUtf8(record->title), os::WideToUtf8(record->text), withSound)) return false;
  if (record->flashWindow != 0 && record->flashWindow <= 0xFFFFFFFFu) {
    flasher_->Flash(static_cast<os::WindowHandle>(record->flashWindow));
  }
  if (withSound) sound_->Play(os::WideToUtf8(record->soundPath));
  return true;
}

bool TrayIcon::HandleMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  NBASE_CHECK_THREAD(0);
  switch (message) {
    case kMsgTrayIcon:
      OnIconMessage(lparam);
      return true;
    case kMsgCommand:
      return OnMenuCommand(static_cast<uint32_t>(wparam & 0xFFFF));
    case os::kCopyDataMessage:
      if (lparam != 0) ShowBalloon(*reinterpret_cast<const os::CopyData*>(lparam));
      return true;
    case kMsgResourcesReloaded:
      RebuildMenu();
      return false;
    default:
      return false;
  }
}

void TrayIcon::OnIconMessage(int64_t mouseMessage) {
  NBASE_CHECK_THREAD(0);
  if (mouseMessage == kTrayPrimaryAction) {
    SendToWindow(kMsgShowWindow, 2, 0);
  } else if (mouseMessage == kTrayMenuRequest && menuExists_ && icon_) {
    icon_->PopUpMenuAtPointer();
  }
}

bool TrayIcon::OnMenuCommand(uint32_t id) {
  NBASE_CHECK_THREAD(0);
  if (menuItems_.find(id) == menuItems_.end()) return false;
  // The window's answer may destroy this record (kMsgQuit): nothing of it is
  // touched afterwards.
  SendToWindow(id, 0, 0);
  return true;
}

bool TrayIcon::CanHideToTray() const {
  NBASE_CHECK_THREAD(0);
  return icon_ && host_ && host_->TrayShown();
}

void TrayIcon::PostToWindow(uint32_t message, int64_t wparam, int64_t lparam) {
  if (window_ == nullptr) return;
  if (!window_->PostMessage(message, wparam, lparam)) window_->SendMessage(message, wparam, lparam);
}

void TrayIcon::SendToWindow(uint32_t message, int64_t wparam, int64_t lparam) {
  if (window_ != nullptr) window_->SendMessage(message, wparam, lparam);
}
