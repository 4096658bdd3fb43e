// Test support for the desktop services: a session bus of the test's own
// (dbus-daemon, with no services to start on demand, so nothing of the
// machine's desktop answers), the recording peers on it
// (testing/desktop_bus_peers), a host's calls to an item, and pumping
// GLib's default main context while waiting.
//
//   SessionBusForTests& bus = SessionBusForTests::Get();     // once per process
//   ASSERT_TRUE(bus.ok());
//   DesktopPeer watcher("watcher");                          // "ready" awaited
//   std::optional<std::string> line = watcher.WaitForLine("item", 5000);
//
// GLib keeps one session-bus connection per process, so the bus is one
// per test process (CTest runs every test in a process of its own), found
// by the usual variable DBUS_SESSION_BUS_ADDRESS.
//
// Thread rules: the test's thread, which owns GLib's default main context.
// Header-only so that it never becomes part of a product library.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/x11_xvfb_test_support.h"

// Runs GLib's default main context until `done()` holds or `timeoutMs`
// passed. True when it held.
template <typename Predicate>
bool PumpGlibUntil(int timeoutMs, Predicate done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

inline void PumpGlibFor(int ms) {
  PumpGlibUntil(ms, [] { return false; });
}

class SessionBusForTests {
 public:
  static SessionBusForTests& Get() {
    static SessionBusForTests bus;
    return bus;
  }
  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

  // A connection of the test's own, apart from the one the code under test
  // shares, as a desktop's panel has.
  GDBusConnection* host() {
    if (host_ == nullptr && ok()) {
      host_ = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
    }
    return host_;
  }

 private:
  SessionBusForTests() {
    folder_ = std::filesystem::temp_directory_path() / ("session_bus_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const std::string config = (folder_ / "session.conf").string();
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir=" << folder_.string() << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    daemon_ = std::make_unique<TestChild>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile", "--print-address",
                                 "--config-file=" + config},
        /*quietStderr=*/true);
    std::optional<std::string> line = daemon_->ReadLine(10000);
    if (!line || line->empty()) {
      ADD_FAILURE() << "dbus-daemon gave no address";
      return;
    }
    address_ = *line;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~SessionBusForTests() {
    if (host_ != nullptr) g_object_unref(host_);
    daemon_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::unique_ptr<TestChild> daemon_;
  std::string address_;
  GDBusConnection* host_ = nullptr;
};

inline std::string DesktopBusPeersPath() {
  return std::string(LAUNCHER_BINARY_DIR) + "/testing/desktop_bus_peers/desktop_bus_peers";
}

// One recording peer (watcher or notifications) on the test's session bus.
class DesktopPeer {
 public:
  explicit DesktopPeer(const std::string& kind, std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {DesktopBusPeersPath(), kind};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = std::make_unique<TestChild>(argv);
    std::optional<std::string> line = child_->ReadLine(10000);
    ready_ = line && *line == "ready";
    if (!ready_) ADD_FAILURE() << "the " << kind << " peer did not start";
  }
  bool ready() const { return ready_; }
  // Ends the peer (its name leaves the bus).
  void Stop() { child_.reset(); }

  // The next recorded line whose first field is `kind`, split at tabs and
  // unescaped, while GLib's main context runs; nullopt after `timeoutMs`.
  std::optional<std::vector<std::string>> WaitFor(const std::string& kind, int timeoutMs) {
    std::optional<std::vector<std::string>> found;
    PumpGlibUntil(timeoutMs, [&] {
      std::optional<std::string> line = child_->ReadLine(5);
      if (!line) return false;
      std::vector<std::string> fields = Split(*line);
      if (fields.empty() || fields[0] != kind) return false;
      found = std::move(fields);
      return true;
    });
    return found;
  }

 private:
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\t') {
        fields.emplace_back();
      } else if (c == '\\' && i + 1 < line.size()) {
        const char e = line[++i];
        fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e;
      } else {
        fields.back() += c;
      }
    }
    return fields;
  }

  std::unique_ptr<TestChild> child_;
  bool ready_ = false;
};

// A host's call on `connection` with GLib's main context running meanwhile
// (the item may live in this very process); the reply, or null.
inline GVariant* CallOnBus(GDBusConnection* connection, const std::string& bus, const std::string& path,
                           const char* interface, const char* method, GVariant* parameters,
                           int timeoutMs = 5000) {
  struct Result {
    bool done = false;
    GVariant* reply = nullptr;
  } result;
  g_dbus_connection_call(
      connection, bus.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
      timeoutMs, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        r->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
        r->done = true;
      },
      &result);
  PumpGlibUntil(timeoutMs + 1000, [&] { return result.done; });
  return result.reply;
}

// The labels of a dbusmenu's top-level items, with their menu ids, in order.
inline std::vector<std::pair<int, std::string>> MenuLabels(GDBusConnection* connection, const std::string& bus,
                                                           const std::string& menuPath) {
  std::vector<std::pair<int, std::string>> out;
  const char* noProperties[] = {nullptr};
  GVariant* reply = CallOnBus(connection, bus, menuPath, "com.canonical.dbusmenu", "GetLayout",
                              g_variant_new("(ii^as)", 0, 1, noProperties));
  if (reply == nullptr) return out;
  guint32 revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* grandchildren = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &properties, &grandchildren);
    const char* label = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &label)) out.emplace_back(id, label);
    g_variant_unref(properties);
    g_variant_unref(grandchildren);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return out;
}

// Clicks item `id` of a dbusmenu, as a host does when the player picks it.
inline bool ClickMenuItem(GDBusConnection* connection, const std::string& bus, const std::string& menuPath,
                          int id) {
  GVariant* reply = CallOnBus(connection, bus, menuPath, "com.canonical.dbusmenu", "Event",
                              g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// One property of an object on the bus, or null.
inline GVariant* GetBusProperty(GDBusConnection* connection, const std::string& bus, const std::string& path,
                                const char* interface, const char* property) {
  GVariant* reply = CallOnBus(connection, bus, path, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", interface, property));
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}
