// TrayIcon: the main window's icon in the desktop's tray, its menu, and the
// balloon messages other processes ask the main window for.
//
// The icon is a StatusNotifierItem registered with the desktop's
// StatusNotifierWatcher; its menu holds kMsgShowWindow "open"
// (STRING_NOTIFYTRAY_OPEN) and kMsgQuit "exit" (STRING_NOTIFYTRAY_EXIT) in the
// current language. A balloon is a desktop notification; with it the window the
// request names gets its urgency hint (the "flash"), and the request's sound
// file plays. The record is stored as the main window's property
// "NotifyTrayData".
//
//   // MainForm::InitWindow, last step (thread 0):
//   tray_ = TrayIcon::Setup(this);                 // never null
//   // MainForm::HandleWindowMessage, before its own table:
//   if (tray_ && tray_->HandleMessage(message, wparam, lparam)) { handled = true; return 0; }
//   // closing to the tray (kMsgHideWindow):
//   if (tray_ && tray_->CanHideToTray()) ShowWindow(false); else /* minimise */;
//   // MainForm::OnClose, where the tray is torn down:
//   tray_.reset();
//
// What the window gets from the tray. Like the system's notifications to a
// window, these are posted to the window (its HandleMessage runs in a
// later task on thread 0, never inside the desktop's call):
//   kMsgTrayIcon, wParam 0, lParam 515 (kTrayPrimaryAction): the
//        icon's primary action, a left click (the host's "Activate");
//   kMsgTrayIcon, wParam 0, lParam 516 (kTrayMenuRequest): the host asks the
//        application for its menu ("ContextMenu");
//   0x0111 (kMsgCommand), wParam the item id: a menu item was chosen.
// Most hosts show the exported menu on a right click themselves and send
// the chosen item only.
//
// What HandleMessage does with the window's messages; true means handled
// (the window returns 0 and does nothing more):
//   kMsgTrayIcon:   515: the window is sent kMsgShowWindow with wParam 2; 516:
//           the menu pops up at the pointer; others: nothing. True.
//   0x0111: an id in the menu map: the window is sent that id (kMsgShowWindow
//           "open" with wParam 0, kMsgQuit "exit"). True. Other ids: false.
//   0x004A (os::kCopyDataMessage; lParam the address of an os::CopyData, as
//           the GTK host delivers copy-data): ShowBalloon. True.
//   kMsgResourcesReloaded: the menu is rebuilt in the language now
//           in force. False: the window goes on with its own reaction.
//   others: false.
// The window's reaction to what the tray sends it may destroy the tray
// (kMsgQuit closes the window, whose OnClose resets it): HandleMessage touches
// nothing of its own after sending.
//
// No tray host: where the desktop shows no tray (no StatusNotifierWatcher
// on the session bus or none with a host registered, and no XEmbed tray
// either), CanHideToTray() is false, and a window hidden "to the tray"
// could never be found again: the window minimises instead. The answer
// follows the desktop as its tray comes and goes; when the watcher
// restarts, the icon registers with the new one.
//
// Thread rules: Runs on thread 0 (the thread of GLib's default main context,
// where the desktop's calls arrive). REQUIRES: GTK started (the GTK host)
// before Setup; the session bus is found through the environment as usual.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/base/support_weak_callback.h"
#include "platform/x11/x11_display.h"
#include "windows/balloon_record.h"

namespace os {
struct CopyData;
}
namespace shell {
class DesktopNotifier;
class SoundPlayer;
class StatusNotifierItem;
class TrayHostMonitor;
class WindowFlasher;
}  // namespace shell
namespace ui {
class Window;
}

inline constexpr uint32_t kMsgCommand = 0x0111;
inline constexpr int64_t kTrayPrimaryAction = 515;
inline constexpr int64_t kTrayMenuRequest = 516;
inline constexpr char kTrayWindowProperty[] = "NotifyTrayData";

class TrayIcon : public nbase::SupportWeakCallback {
 public:
  // Sets the tray up for `window` (created, on thread 0), in this order:
  // the record is made and stored as the window's property
  // "NotifyTrayData"; the icon is registered (callbacks kMsgTrayIcon); the menu
  // is made with kMsgShowWindow and kMsgQuit in the current language. Never
  // null: with no session bus or tray the record still exists, without an icon.
  static std::unique_ptr<TrayIcon> Setup(ui::Window* window);

  // The record stored as `window`'s property, null when it has none.
  static TrayIcon* FromWindow(os::WindowHandle window);

  // Tears down: ClearMenu, the icon removed, the property removed, the
  // window forgotten.
  ~TrayIcon() override;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Appends a plain item to the menu; when that succeeds, records id ->
  // text unless the id is there already (the first text stays). False when
  // there is no menu.
  bool AppendMenuItem(uint32_t id, const std::wstring& text);
  // Empties the map and destroys the menu (the icon then shows none).
  void ClearMenu();
  // ClearMenu, a new menu, kMsgShowWindow and kMsgQuit with the texts of the
  // language now in force.
  void RebuildMenu();
  // The menu map, ordered by id.
  const std::map<uint32_t, std::wstring>& menuItems() const { return menuItems_; }

  // The balloon request of a copy-data message: ignored unless the record
  // passes ParseBalloonRecord (kind 0, exactly its size, fields ended in
  // their slots). Shows the notification (title and text; an empty text
  // withdraws the one still shown; with a sound path the notification asks
  // the desktop for no sound of its own); when that succeeded, flashes the
  // record's window (its urgency hint, until it is the active window) and
  // plays the sound: asynchronously, from a local regular file only.
  // Returns whether the notification step succeeded.
  bool ShowBalloon(const os::CopyData& data);

  // The routing of the window's messages: see the header comment.
  bool HandleMessage(uint32_t message, int64_t wparam, int64_t lparam);
  // kMsgTrayIcon's reaction to the icon's mouse message.
  void OnIconMessage(int64_t mouseMessage);
  // 0x0111's reaction: true when `id` is a menu id (then sent to the window).
  bool OnMenuCommand(uint32_t id);

  // Whether the desktop shows the icon, so hiding the window to the tray
  // leaves the player a way back. See the header comment.
  bool CanHideToTray() const;

  os::WindowHandle window() const { return windowHandle_; }

 private:
  explicit TrayIcon(ui::Window* window);
  void SetUpIcon();
  void PostToWindow(uint32_t message, int64_t wparam, int64_t lparam);
  void SendToWindow(uint32_t message, int64_t wparam, int64_t lparam);

  ui::Window* window_ = nullptr;
  os::WindowHandle windowHandle_ = os::kNoWindow;
  std::unique_ptr<shell::StatusNotifierItem> icon_;
  std::unique_ptr<shell::TrayHostMonitor> host_;
  std::unique_ptr<shell::DesktopNotifier> notifier_;
  std::unique_ptr<shell::WindowFlasher> flasher_;
  std::unique_ptr<shell::SoundPlayer> sound_;
  bool menuExists_ = false;
  std::map<uint32_t, std::wstring> menuItems_;
};
