// Whether the desktop shows a tray icon at all: followed on the session bus
// and asked of the X server.
//
//   shell::TrayHostMonitor host;        // starts following at once
//   if (!host.TrayShown()) { /* minimise rather than hide */ }
//
// A StatusNotifierItem is shown when a StatusNotifierWatcher
// ("org.kde.StatusNotifierWatcher") owns its name on the session bus and
// says a host is registered (IsStatusNotifierHostRegistered, kept current
// through the watcher's StatusNotifierHostRegistered and ...Unregistered
// signals). Without a watcher the item falls back to an XEmbed icon, shown
// when the screen's tray selection ("_NET_SYSTEM_TRAY_S<screen>") has an
// owner. A watcher without a host shows nothing, whatever XEmbed offers.
// Until the watcher's first answer arrives, no tray counts as shown.
//
// Thread rules: Runs on thread 0 (GLib's default main context delivers the bus's
// news there).
#pragma once

#include <cstdint>

typedef struct _GDBusConnection GDBusConnection;

namespace shell {

inline constexpr char kStatusNotifierWatcherName[] = "org.kde.StatusNotifierWatcher";

class TrayHostMonitor {
 public:
  TrayHostMonitor();
  ~TrayHostMonitor();
  TrayHostMonitor(const TrayHostMonitor&) = delete;
  TrayHostMonitor& operator=(const TrayHostMonitor&) = delete;

  bool TrayShown() const;
  // The parts of the answer, for tests.
  bool WatcherPresent() const { return watcherPresent_; }
  bool HostRegistered() const { return hostRegistered_; }
  // Bumped at every change the bus reported.
  uint64_t changes() const { return changes_; }

 private:
  static void OnAppeared(GDBusConnection* connection, const char* name, const char* owner, void* data);
  static void OnVanished(GDBusConnection* connection, const char* name, void* data);
  void Subscribe(GDBusConnection* connection, const char* owner);
  void Unsubscribe();
  void AskHostRegistered();

  unsigned watchId_ = 0;
  GDBusConnection* connection_ = nullptr;  // referenced while the watcher is there
  unsigned registeredSignal_ = 0;
  unsigned unregisteredSignal_ = 0;
  bool watcherPresent_ = false;
  bool hostRegistered_ = false;
  uint64_t changes_ = 0;
  void* pending_ = nullptr;  // GCancellable* of the property read under way
};

// True when the X screen's XEmbed tray selection has an owner; false
// without an X server. Any thread (its own connection).
bool XEmbedTrayPresent();

}  // namespace shell
