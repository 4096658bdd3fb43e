// Recording stand-ins for two services a desktop offers on its session bus,
// for tests that talk to them as the launcher talks to a real desktop:
//
//   desktop_bus_peers watcher [--no-host]
//     owns "org.kde.StatusNotifierWatcher": items register with it; with
//     --no-host it says no tray host is registered.
//   desktop_bus_peers notifications
//     owns "org.freedesktop.Notifications" and shows nothing.
//
// Each prints "ready" once it owns its name, then one line per call it
// gets, fields separated by tabs (tab, newline and backslash escaped as
// \t, \n and \\):
//   item <sender> <object path>                    RegisterStatusNotifierItem
//   notify <id> <replaces id> <app> <summary> <body> <suppress-sound 0|1>
//   close <id>                                     CloseNotification
// It runs until it is killed or its bus ends; "lost" is printed when it
// cannot own its name.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// GDBus dispatches by this description: a call to a method not listed here, or with other argument
// types, gets an error reply from GLib and never reaches OnWatcherCall. The format strings in the
// handlers must therefore change together with this text.
constexpr char kWatcherXml[] = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

// The order and types of Notify's arguments here are what the format string in OnNotificationsCall
// unpacks, so both must change together.
constexpr char kNotificationsXml[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg name="id" type="u"/><arg name="reason" type="u"/></signal>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
  </interface>
</node>)";

// The one state of the process. It lives on main's stack and reaches every callback as user data;
// the callbacks run on the main loop's thread, so it needs no lock.
struct Peer {
  bool watcher = true;
  bool host = true;
  // Bus name and object path joined, in order of registration, with duplicates kept.
  std::vector<std::string> items;
  // Starts at 1, since a replaces id of 0 means "a new notification" and so cannot be a real id.
  guint32 nextId = 1;
  GMainLoop* loop = nullptr;
};

// Works byte by byte, which leaves UTF-8 intact because bytes of multi-byte characters never equal
// these ASCII ones. The backslash is escaped too, so that a real tab and the two typed characters
// \t stay distinct for the reader. The text must not be null.
std::string Escape(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\t') {
      out += "\\t";
    } else if (*p == '\n') {
      out += "\\n";
    } else if (*p == '\\') {
      out += "\\\\";
    } else {
      out += *p;
    }
  }
  return out;
}

// Callers escape each field before joining, as the tabs in the line are separators. The flush
// matters when stdout is a pipe: it is then fully buffered, and a test waiting for the line would
// hang.
void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void OnWatcherCall(GDBusConnection* connection, const char* sender, const char*, const char*, const char* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const char* service = nullptr;
    // "&s" borrows the string from parameters, so nothing is freed here and the pointer must not
    // outlive the call.
    g_variant_get(parameters, "(&s)", &service);
    // An item names its object path (the bus name is the caller's) or its
    // bus name (the object is then "/StatusNotifierItem").
    const std::string bus = service[0] == '/' ? sender : service;
    // For example, ":1.42" registering "/org/a/Item" is kept as ":1.42/org/a/Item", while a
    // service of "org.a.App" gives "org.a.App/StatusNotifierItem".
    const std::string path = service[0] == '/' ? service : "/StatusNotifierItem";
    peer->items.push_back(bus + path);
    Say("item\t" + Escape(bus.c_str()) + "\t" + Escape(path.c_str()));
    // The null destination makes this a broadcast, so every subscriber on the bus can see it. The
    // item is stored first, so a listener that reads the property in response finds it there.
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", (bus + path).c_str()),
                                  nullptr);
  }
  // RegisterStatusNotifierHost also ends here: it gets the same empty reply, prints nothing and
  // leaves the host property as the command line set it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Returns a new value for GDBus to take over, or null with the error set; GDBus needs one or the
// other.
GVariant* OnWatcherProperty(GDBusConnection*, const char*, const char*, const char*, const char* property,
                            GError** error, gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(peer->host);
  if (std::strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  if (std::strcmp(property, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder builder;
    // Giving the type up front lets an empty item list still end as a valid empty array of
    // strings.
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& item : peer->items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

// Each branch must answer the invocation exactly once, since answering also gives up its reference
// and a caller without an answer waits until its timeout.
void OnNotificationsCall(GDBusConnection* connection, const char*, const char*, const char*, const char* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  if (std::strcmp(method, "GetCapabilities") == 0) {
    // The closing null is required, as "^as" finds the array's end by it.
    const char* caps[] = {"body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (std::strcmp(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recording", "tests", "1", "1.2"));
  } else if (std::strcmp(method, "Notify") == 0) {
    const char* app = nullptr;
    guint32 replaces = 0;
    const char* icon = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 expire = 0;
    // "&s" fields are borrowed from parameters, but "@" fields come back as new references, which
    // is why actions and hints are released below.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &expire);
    // The lookup leaves this alone when the hint is absent or not a boolean, so both cases print
    // 0.
    gboolean suppress = FALSE;
    g_variant_lookup(hints, "suppress-sound", "b", &suppress);
    // A replacement keeps its id and does not advance the counter: new, replace 1, new gives 1, 1,
    // 2.
    const guint32 id = replaces != 0 ? replaces : peer->nextId++;
    Say("notify\t" + std::to_string(id) + "\t" + std::to_string(replaces) + "\t" + Escape(app) + "\t" +
        Escape(summary) + "\t" + Escape(body) + "\t" + (suppress ? "1" : "0"));
    g_variant_unref(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (std::strcmp(method, "CloseNotification") == 0) {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    Say("close\t" + std::to_string(id));
    // Reason 3 is the notification specification's code for a close asked for by
    // CloseNotification. Ids are not checked against those handed out.
    g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "NotificationClosed",
                                  g_variant_new("(uu)", id, 3u), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// GDBus calls this once connected but before it requests the name, so the object is already in
// place when clients can find the name.
void OnBus(GDBusConnection* connection, const char*, gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  GError* error = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(peer->watcher ? kWatcherXml : kNotificationsXml, &error);
  if (info == nullptr) {
    Say(std::string("error\t") + error->message);
    g_main_loop_quit(peer->loop);
    return;
  }
  static const GDBusInterfaceVTable watcherTable = {OnWatcherCall, OnWatcherProperty, nullptr, {}};
  // No property getter is needed, because this interface declares no properties.
  static const GDBusInterfaceVTable notificationsTable = {OnNotificationsCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection,
                                    peer->watcher ? "/StatusNotifierWatcher" : "/org/freedesktop/Notifications",
                                    info->interfaces[0], peer->watcher ? &watcherTable : &notificationsTable,
                                    peer, nullptr, &error);
  // The registration holds its own reference to the interface description, so the parsed tree can
  // go.
  g_dbus_node_info_unref(info);
}

// "ready" comes last, after the object is exported and the name owned, so a test may call as soon
// as it reads the line.
void OnName(GDBusConnection* connection, const char*, gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  if (peer->watcher && peer->host) {
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierHostRegistered", nullptr, nullptr);
  }
  Say("ready");
}

// Also runs when no bus connection could be made; the connection is then null, and it is not used
// here.
void OnNameLost(GDBusConnection*, const char*, gpointer data) {
  Say("lost");
  g_main_loop_quit(static_cast<Peer*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  Peer peer;
  if (argc < 2 || (std::strcmp(argv[1], "watcher") != 0 && std::strcmp(argv[1], "notifications") != 0)) {
    std::fprintf(stderr, "usage: %s watcher [--no-host] | notifications\n", argv[0]);
    return 2;
  }
  peer.watcher = std::strcmp(argv[1], "watcher") == 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-host") == 0) peer.host = false;
  }
  peer.loop = g_main_loop_new(nullptr, FALSE);
  const char* name = peer.watcher ? "org.kde.StatusNotifierWatcher" : "org.freedesktop.Notifications";
  // Without DO_NOT_QUEUE a taken name would leave the process waiting in line silently; with it,
  // OnNameLost runs instead.
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, OnBus, OnName,
                               OnNameLost, &peer, nullptr);
  g_main_loop_run(peer.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(peer.loop);
  // The status is 0 after "lost" as well, so a caller tells the outcomes apart by the printed
  // lines.
  return 0;
}
