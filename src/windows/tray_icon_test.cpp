#include "windows/tray_icon.h"

#include <memory>
#include <string>
#include <vector>

#include "core/window_messages.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/shell/window_flasher.h"
#include "platform/ui/host/glib_message_loop.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/window.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "testing/support/session_bus_for_tests.h"
#include "uikit_ext/string_table.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace {

constexpr char kItemPath[] = "/org/ayatana/NotificationItem/varnholt_launcher";

// One Xvfb, one session bus and one GTK for the test process.
class TrayEnvironment {
 public:
  static TrayEnvironment& Get() {
    static TrayEnvironment env;
    return env;
  }
  bool ok() const { return started_; }

 private:
  TrayEnvironment() {
    if (!server_.ok() || !SessionBusForTests::Get().ok()) return;
    setenv("DISPLAY", server_.display_name().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    started_ = ui::GtkPlatform::Create() != nullptr;
  }
  ~TrayEnvironment() { server_.Stop(); }

  XvfbServer server_;
  bool started_ = false;
};

struct Received {
  uint32_t message;
  int64_t wparam;
  int64_t lparam;
};

// A window that routes its messages through the tray as the main window
// does, and records the launcher messages that reach it.
class TrayTestWindow : public ui::Window {
 public:
  std::wstring GetWindowClassName() const override { return L"TrayTestWindow"; }
  int64_t HandleMessage(uint32_t message, int64_t wparam, int64_t lparam, bool& handled) override {
    if (tray && tray->HandleMessage(message, wparam, lparam)) {
      handled = true;
      return 0;
    }
    if (message >= 2000 || message == kMsgCommand) {
      received.push_back({message, wparam, lparam});
      // Exit ends the tray from inside the tray's own send.
      if (message == kMsgQuit) tray.reset();
      handled = true;
      return 0;
    }
    return ui::Window::HandleMessage(message, wparam, lparam, handled);
  }
  bool Got(uint32_t message, int64_t wparam) const {
    for (const Received& r : received) {
      if (r.message == message && r.wparam == wparam) return true;
    }
    return false;
  }

  std::unique_ptr<TrayIcon> tray;
  std::vector<Received> received;
};

std::wstring LanguageFile(const char* code) {
  return os::Utf8ToWide(std::string(LAUNCHER_SOURCE_DIR) + "/resources/lang/" + code + ".ini");
}

class TrayIconTest : public ::testing::Test {
 protected:
  TrayIconTest() : current_(loop_) {
    nbase::ThreadRegistry::UnregisterThread();
    nbase::ThreadRegistry::RegisterThread(0);
  }
  ~TrayIconTest() override {
    window_.reset();
    ui::SetHostPlatform(nullptr);
    PumpGlibFor(20);
    nbase::ThreadRegistry::UnregisterThread();
    os::CloseThreadDisplay();
    StringTable::Instance().Clear();
  }

  void SetUp() override {
    ASSERT_TRUE(TrayEnvironment::Get().ok());
    std::unique_ptr<ui::GtkPlatform> platform = ui::GtkPlatform::Create();
    ASSERT_TRUE(platform);
    ui::SetHostPlatform(std::move(platform));
    ASSERT_TRUE(StringTable::Instance().LoadFromFile(LanguageFile("en")));
    window_ = std::make_unique<TrayTestWindow>();
    ASSERT_TRUE(window_->Create(nullptr, L"Tray test"));
  }

  void SetUpTray() { window_->tray = TrayIcon::Setup(window_.get()); }

  // The item's bus name, from the watcher's record of its registration.
  std::string WaitForRegistration(DesktopPeer& watcher) {
    std::optional<std::vector<std::string>> item = watcher.WaitFor("item", 10000);
    if (!item || item->size() != 3) return "";
    EXPECT_EQ((*item)[2], kItemPath);
    return (*item)[1];
  }

  std::string MenuPath(const std::string& bus) {
    GVariant* value = GetBusProperty(SessionBusForTests::Get().host(), bus, kItemPath,
                                     "org.kde.StatusNotifierItem", "Menu");
    if (value == nullptr) return "";
    std::string path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return path;
  }

  std::vector<std::string> Labels(const std::string& bus, const std::string& menu) {
    std::vector<std::string> out;
    for (const auto& [id, label] : MenuLabels(SessionBusForTests::Get().host(), bus, menu)) out.push_back(label);
    return out;
  }

  int MenuId(const std::string& bus, const std::string& menu, const std::string& label) {
    for (const auto& [id, text] : MenuLabels(SessionBusForTests::Get().host(), bus, menu)) {
      if (text == label) return id;
    }
    return -1;
  }

  std::shared_ptr<ui::GlibMessageLoop> loop_ = std::make_shared<ui::GlibMessageLoop>();
  nbase::MessageLoop::ScopedCurrent current_;
  std::unique_ptr<TrayTestWindow> window_;
};

TEST_F(TrayIconTest, TheMenuHoldsOpenAndExitInTheLanguageInForceAndFollowsALanguageChange) {
  DesktopPeer watcher("watcher");
  SetUpTray();
  EXPECT_EQ(TrayIcon::FromWindow(window_->GetHWND()), window_->tray.get());
  EXPECT_TRUE(os::HasWindowProperty(window_->GetHWND(), kTrayWindowProperty));

  const std::string bus = WaitForRegistration(watcher);
  ASSERT_FALSE(bus.empty());
  const std::string menu = MenuPath(bus);
  ASSERT_FALSE(menu.empty());
  EXPECT_TRUE(PumpGlibUntil(5000, [&] {
    return Labels(bus, menu) == std::vector<std::string>{"Open main window", "Exit"};
  }));
  EXPECT_EQ(window_->tray->menuItems(),
            (std::map<uint32_t, std::wstring>{{kMsgShowWindow, L"Open main window"}, {kMsgQuit, L"Exit"}}));

  // The language switch reloads the table, then tells the window.
  ASSERT_TRUE(StringTable::Instance().LoadFromFile(LanguageFile("de")));
  window_->SendMessage(kMsgResourcesReloaded);
  EXPECT_TRUE(PumpGlibUntil(5000, [&] {
    return Labels(bus, menu) == std::vector<std::string>{"Hauptfenster öffnen", "Beenden"};
  })) << Labels(bus, menu).size();
  EXPECT_EQ(window_->tray->menuItems(),
            (std::map<uint32_t, std::wstring>{{kMsgShowWindow, L"Hauptfenster öffnen"}, {kMsgQuit, L"Beenden"}}));
  // The window went on with its own reaction to the reload.
  EXPECT_TRUE(window_->Got(kMsgResourcesReloaded, 0));

  window_->tray.reset();
  EXPECT_EQ(TrayIcon::FromWindow(window_->GetHWND()), nullptr);
  EXPECT_FALSE(os::HasWindowProperty(window_->GetHWND(), kTrayWindowProperty));
}

TEST_F(TrayIconTest, TheHostsClicksAndChosenItemsReachTheWindowAsItsMessages) {
  DesktopPeer watcher("watcher");
  SetUpTray();
  const std::string bus = WaitForRegistration(watcher);
  ASSERT_FALSE(bus.empty());
  GDBusConnection* host = SessionBusForTests::Get().host();

  // A left click: the host's primary action.
  GVariant* reply = CallOnBus(host, bus, kItemPath, "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", 10, 470));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return window_->Got(kMsgShowWindow, 2); }));

  const std::string menu = MenuPath(bus);
  int open = -1;
  ASSERT_TRUE(PumpGlibUntil(5000, [&] { return (open = MenuId(bus, menu, "Open main window")) >= 0; }));
  ASSERT_TRUE(ClickMenuItem(host, bus, menu, open));
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return window_->Got(kMsgShowWindow, 0); }));

  // A command that is no menu item goes on to the window unchanged.
  window_->SendMessage(kMsgCommand, 4242, 0);
  EXPECT_TRUE(window_->Got(kMsgCommand, 4242));

  const int exit = MenuId(bus, menu, "Exit");
  ASSERT_GE(exit, 0);
  ASSERT_TRUE(ClickMenuItem(host, bus, menu, exit));
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return window_->Got(kMsgQuit, 0); }));
  EXPECT_EQ(window_->tray, nullptr);
}

TEST_F(TrayIconTest, AWatcherThatRestartsGetsTheIconAgain) {
  auto first = std::make_unique<DesktopPeer>("watcher");
  SetUpTray();
  const std::string bus = WaitForRegistration(*first);
  ASSERT_FALSE(bus.empty());
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return window_->tray->CanHideToTray(); }));

  first.reset();  // the panel goes away ...
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return !window_->tray->CanHideToTray(); }));
  DesktopPeer second("watcher");  // ... and comes back
  EXPECT_EQ(WaitForRegistration(second), bus);
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return window_->tray->CanHideToTray(); }));
}

TEST_F(TrayIconTest, WithoutATrayHostTheWindowIsNotHiddenToTheTray) {
  SetUpTray();
  // No watcher on the bus and no XEmbed tray on the screen.
  PumpGlibFor(300);
  EXPECT_FALSE(window_->tray->CanHideToTray());
  {
    // A watcher that no host has registered with shows nothing.
    DesktopPeer lonely("watcher", {"--no-host"});
    ASSERT_FALSE(WaitForRegistration(lonely).empty());
    PumpGlibFor(300);
    EXPECT_FALSE(window_->tray->CanHideToTray());
  }
  DesktopPeer watcher("watcher");
  ASSERT_FALSE(WaitForRegistration(watcher).empty());
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return window_->tray->CanHideToTray(); }));
}

TEST_F(TrayIconTest, ABalloonFromAnotherProcessIsShownAndFlashesItsWindow) {
  DesktopPeer notifications("notifications");
  SetUpTray();
  // The window to flash, another program's, shown but not active.
  os::MessageWindow::Options options;
  options.className = "GameSide";
  options.mapped = true;
  std::unique_ptr<os::MessageWindow> game = os::MessageWindow::Create(options, nullptr, nullptr);
  ASSERT_TRUE(game);
  const std::string target = std::to_string(window_->GetHWND());
  const std::string flash = std::to_string(game->handle());

  {
    TestChild sender({std::string(LAUNCHER_BINARY_DIR) + "/testing/copy_data_sender/copy_data_sender", target,
                      "Update ready", "Version 1.2 < 1.3 & more", "", flash});
    ASSERT_EQ(sender.ReadLine(10000), "sent");
    std::optional<std::vector<std::string>> shown = notifications.WaitFor("notify", 10000);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 7u);
    EXPECT_EQ((*shown)[4], "Update ready");
    // The service reads markup: the text arrives escaped, to show as sent.
    EXPECT_EQ((*shown)[5], "Version 1.2 &lt; 1.3 &amp; more");
    EXPECT_EQ((*shown)[6], "0");  // no sound of the sender's: the desktop's may play
    EXPECT_TRUE(PumpGlibUntil(5000, [&] { return shell::HasUrgencyHint(game->handle()); }));
  }

  // Once the player turns to the window, the flash ends.
  XSetInputFocus(game->display(), game->handle(), RevertToParent, CurrentTime);
  XSync(game->display(), False);
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return !shell::HasUrgencyHint(game->handle()); }));

  {
    // With a sound path the desktop is asked for none of its own; the path
    // names no file, so nothing plays.
    TestChild sender({std::string(LAUNCHER_BINARY_DIR) + "/testing/copy_data_sender/copy_data_sender", target,
                      "Second", "Again", "/nonexistent/ding.wav", "0"});
    ASSERT_EQ(sender.ReadLine(10000), "sent");
    std::optional<std::vector<std::string>> shown = notifications.WaitFor("notify", 10000);
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)[2], (*shown)[1]);  // it replaces the first
    EXPECT_EQ((*shown)[4], "Second");
    EXPECT_EQ((*shown)[6], "1");
  }
  {
    // An empty text withdraws the balloon still shown.
    TestChild sender({std::string(LAUNCHER_BINARY_DIR) + "/testing/copy_data_sender/copy_data_sender", target,
                      "Gone", "", "", "0"});
    ASSERT_EQ(sender.ReadLine(10000), "sent");
    EXPECT_TRUE(notifications.WaitFor("close", 10000));
  }
}

TEST_F(TrayIconTest, RequestsOfAnotherKindOrSizeAreIgnored) {
  DesktopPeer notifications("notifications");
  SetUpTray();
  const std::string target = std::to_string(window_->GetHWND());
  const std::string senderPath = std::string(LAUNCHER_BINARY_DIR) + "/testing/copy_data_sender/copy_data_sender";
  TestChild kindOne({senderPath, target, "Kind", "one", "", "0", "--kind", "1"});
  ASSERT_EQ(kindOne.ReadLine(10000), "sent");
  TestChild shortOne({senderPath, target, "Short", "one", "", "0", "--size", "2695"});
  ASSERT_EQ(shortOne.ReadLine(10000), "sent");
  TestChild good({senderPath, target, "Good", "one", "", "0"});
  ASSERT_EQ(good.ReadLine(10000), "sent");
  // Requests are handled in order: the good one is the first to arrive.
  std::optional<std::vector<std::string>> shown = notifications.WaitFor("notify", 10000);
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)[4], "Good");
}

}  // namespace
