/*
 * Keeps track of whether the desktop has a tray that can show an icon. A name watch on the session
 * bus reports the StatusNotifierWatcher coming and going; while it is there, signals about its
 * hosts trigger an asynchronous property read whose answer is cached. Without a watcher, the X11
 * system tray selection is looked up instead. The callbacks carry a bare pointer to the monitor,
 * so the destructor has to end the watch, the subscriptions and the open request.
 */
#include "platform/shell/tray_host_monitor.h"

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/base/thread_check.h"
#include "platform/shell/c_user_data.h"
#include "platform/x11/x11_display.h"

namespace shell {
namespace {

constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

}  // namespace

TrayHostMonitor::TrayHostMonitor() {
  NBASE_CHECK_THREAD(0);
  watchId_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kStatusNotifierWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                               &TrayHostMonitor::OnAppeared, &TrayHostMonitor::OnVanished, this, nullptr);
}

TrayHostMonitor::~TrayHostMonitor() {
  NBASE_CHECK_THREAD(0);
  if (watchId_ != 0) g_bus_unwatch_name(watchId_);
  Unsubscribe();
}

bool TrayHostMonitor::TrayShown() const {
  NBASE_CHECK_THREAD(0);
  // A present watcher decides alone, even if an XEmbed tray exists too. Until its first answer
  // arrives the result is false. The XEmbed lookup is not cached and runs on each such call.
  if (watcherPresent_) return hostRegistered_;
  return XEmbedTrayPresent();
}

void TrayHostMonitor::OnAppeared(GDBusConnection* connection, const char*, const char* owner, void* data) {
  auto* self = static_cast<TrayHostMonitor*>(data);
  // Subscribe overwrites the connection and both subscription ids, so the previous ones must be
  // released first.
  self->Unsubscribe();
  self->watcherPresent_ = true;
  self->hostRegistered_ = false;
  ++self->changes_;
  // Subscribing comes before asking, so a host that registers in between still triggers a fresh
  // ask. It also sets connection_, without which AskHostRegistered does nothing.
  self->Subscribe(connection, owner);
  self->AskHostRegistered();
}

void TrayHostMonitor::OnVanished(GDBusConnection*, const char*, void* data) {
  auto* self = static_cast<TrayHostMonitor*>(data);
  self->Unsubscribe();
  self->watcherPresent_ = false;
  self->hostRegistered_ = false;
  ++self->changes_;
}

void TrayHostMonitor::Subscribe(GDBusConnection* connection, const char* owner) {
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  auto onSignal = [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
                      gpointer data) {
    auto* self = static_cast<TrayHostMonitor*>(data);
    // A host came or went: ask again rather than guess how many remain.
    (void)signal;
    // Counts events, not differences: a signal adds one here and its answer adds another, even
    // when the registered state stays the same.
    ++self->changes_;
    self->AskHostRegistered();
  };
  registeredSignal_ = g_dbus_connection_signal_subscribe(connection_, owner, kWatcherInterface,
                                                          "StatusNotifierHostRegistered", kWatcherPath, nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
  unregisteredSignal_ = g_dbus_connection_signal_subscribe(connection_, owner, kWatcherInterface,
                                                            "StatusNotifierHostUnregistered", kWatcherPath,
                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this,
                                                            nullptr);
}

// Leaves every handle cleared, so it may run repeatedly or with nothing subscribed. The open
// request is cancelled before the early return, and the connection is released only after both ids
// were unsubscribed on it.
void TrayHostMonitor::Unsubscribe() {
  if (pending_ != nullptr) {
    g_cancellable_cancel(G_CANCELLABLE(pending_));
    g_object_unref(pending_);
    pending_ = nullptr;
  }
  if (connection_ == nullptr) return;
  if (registeredSignal_ != 0) g_dbus_connection_signal_unsubscribe(connection_, registeredSignal_);
  if (unregisteredSignal_ != 0) g_dbus_connection_signal_unsubscribe(connection_, unregisteredSignal_);
  registeredSignal_ = unregisteredSignal_ = 0;
  g_object_unref(connection_);
  connection_ = nullptr;
}

void TrayHostMonitor::AskHostRegistered() {
  if (connection_ == nullptr) return;
  // At most one ask counts at a time: when two signals arrive close together, the first ask is
  // cancelled and only the later answer is stored.
  if (pending_ != nullptr) {
    g_cancellable_cancel(G_CANCELLABLE(pending_));
    g_object_unref(pending_);
  }
  GCancellable* cancellable = g_cancellable_new();
  pending_ = cancellable;
  // The callback runs also after a cancel; a cancelled ask's `self` may be
  // gone, so it looks at nothing else.
  struct Ask {
    TrayHostMonitor* self;
    GCancellable* cancellable;  // referenced
  };
  // The flag keeps the question from starting a watcher that is not running. After 5000 ms without
  // a reply the call ends in an error.
  g_dbus_connection_call(
      connection_, kStatusNotifierWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Ask> ask = TakeUserData<Ask>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // The flag is read rather than the error, since a cancel can come after the reply has
        // arrived. The ask's own reference keeps the cancellable alive after Unsubscribe has
        // dropped the monitor's.
        const bool cancelled = g_cancellable_is_cancelled(ask->cancellable);
        g_object_unref(ask->cancellable);
        if (cancelled) {
          if (error != nullptr) g_error_free(error);
          if (reply != nullptr) g_variant_unref(reply);
          return;
        }
        TrayHostMonitor* self = ask->self;
        // pending_ is still this ask's cancellable, because replacing or clearing it elsewhere
        // cancels it first.
        g_object_unref(self->pending_);
        self->pending_ = nullptr;
        bool registered = false;
        // A failed or timed-out call counts as no host registered.
        if (error != nullptr) {
          g_error_free(error);
        } else {
          GVariant* value = nullptr;
          g_variant_get(reply, "(v)", &value);
          // The "(v)" reply type does not fix what the variant holds, so its type is checked
          // before it is read as a boolean.
          registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
          g_variant_unref(value);
          g_variant_unref(reply);
        }
        self->hostRegistered_ = registered;
        ++self->changes_;
      },
      ToUserData(std::make_unique<Ask>(Ask{this, G_CANCELLABLE(g_object_ref(cancellable))})));
}

bool XEmbedTrayPresent() {
  os::X11Display* display = os::ThreadDisplay();
  if (display == nullptr || display->broken()) return false;
  Display* d = display->get();
  // The selection is named per screen, "_NET_SYSTEM_TRAY_S0" for screen 0; a running tray owns it,
  // so no owner means no tray. Only the default screen is looked at.
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  Atom selection = XInternAtom(d, name.c_str(), False);
  return selection != None && XGetSelectionOwner(d, selection) != None;
}

}  // namespace shell
