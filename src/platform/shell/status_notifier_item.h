// An application's icon in the desktop's tray: a StatusNotifierItem on the
// session bus (libayatana-appindicator), registered with the desktop's
// StatusNotifierWatcher, with a menu exported over D-Bus (dbusmenu) for the
// tray host to show. Where no watcher runs, the library falls back to an
// XEmbed tray icon when the screen has such a tray.
//
//   shell::StatusNotifierItem::Handlers handlers;
//   handlers.onMenuItem = [](uint32_t id) { Command(id); };
//   auto item = shell::StatusNotifierItem::Create({.id = "varnholt-launcher", ...}, handlers);
//   if (!item) return;                        // GTK not started
//   item->AppendMenuItem(2028, "Exit");
//   item->Show();                             // registers once it has a menu
//
// The host's calls: "Activate" (the primary action, usually a left click)
// and "ContextMenu" (a request for the application's own menu) reach
// onActivate and onContextMenu; the library itself offers neither, so the
// item answers them. A chosen menu item reaches onMenuItem with its id.
// Every handler runs on thread 0 from GLib's default main context, never
// inside a call of this class. When the watcher goes and a new one comes
// (the desktop's panel restarts), the item registers with the new one.
//
// Thread rules: Runs on thread 0, the thread that started GTK and owns GLib's
// default main context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace shell {

struct ItemRelay;

class StatusNotifierItem {
 public:
  struct Options {
    std::string id;             // stable per program; names the D-Bus object
    std::string title;          // what the host calls the item
    std::string iconName;       // a themed icon name, or one in iconThemePath
    std::string iconThemePath;  // "" for the desktop's themes only
  };
  struct Handlers {
    std::function<void()> onActivate;
    std::function<void()> onContextMenu;
    std::function<void(uint32_t id)> onMenuItem;
  };

  // Null when GTK has not started (no display).
  static std::unique_ptr<StatusNotifierItem> Create(const Options& options, Handlers handlers);
  // The item leaves the tray (status passive, object withdrawn).
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Appends a plain item; false when the text is not valid UTF-8.
  bool AppendMenuItem(uint32_t id, const std::string& text);
  // Removes every item.
  void ClearMenu();
  // The menu's items in order, as the host sees their labels.
  int MenuItemCount() const;

  // Makes the item active in the tray (with its menu exported).
  void Show();

  // Pops the menu up at the pointer, its bottom edge at the pointer.
  void PopUpMenuAtPointer();
  bool IsMenuShown() const;
  void HideMenu();

  // The D-Bus object path the item registers under.
  std::string ObjectPath() const;

  // Only Create() constructs; the key keeps the constructor out of reach.
  struct PassKey {
    explicit PassKey() = default;
  };
  StatusNotifierItem(PassKey, const Options& options, Handlers handlers);

 private:
  friend struct ItemRelay;
  static void OnItemActivated(GtkWidget* item, void* data);

  Handlers handlers_;
  std::string path_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::shared_ptr<ItemRelay> relay_;
  unsigned filterId_ = 0;
  void* connection_ = nullptr;  // GDBusConnection*, referenced
};

}  // namespace shell
