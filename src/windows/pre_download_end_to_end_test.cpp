// The pre-download from the player's side, end to end: the built
// launcher.exe on an X display of the test's own, its game folder holding
// the demo game's current version and the fake game client as the game,
// nginx serving the demo game, whose servers offer the next version. The
// test uses the launcher only as a player and the game would: real clicks,
// keys and pointer moves through XTest, the game client's questions and
// the answers it logs, and screenshots of the window.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/base/thread_check.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/resource_zip.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "testing/support/demo_server_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/session_bus_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"
#include "uikit_ext/ui_startup.h"
#include "windows/main_form.h"
#include "windows/pre_download_rules.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "testing/support/x11_screen_for_tests.h"

namespace {

namespace fs = std::filesystem;

constexpr char kInstalled[] = "10077_0_2";
constexpr char kNext[] = "10077_0_3";

std::string BuiltLauncher() { return std::string(LAUNCHER_BINARY_DIR) + "/launcher.exe"; }

void WriteJson(const std::string& path, const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  WriteFileForTest(path, Json::writeString(builder, value));
}

// Where the controls the test uses stand in the launcher's window (client
// pixels at 100 %), as the kit lays out the shipped skin.
struct Layout {
  ui::Rect offerButton;
  ui::Rect downloadButton;
  ui::Rect downloadHint;
};

Layout LayOutMainWindow() {
  // The kit runs on thread 0: the test's thread stands in for it here.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  Layout layout;
  ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>(ui::Rect{0, 0, 1600, 900}));
  EXPECT_EQ(ui::OpenResourceZip(BuiltInSkinArchive()), ui::ResourceError::kOk);
  SetCurrentChannel(kChannel);
  SetImageLanguage("en");
  StartupUi(L"resources/", {}, L"themes/default", L"en");
  {
    LauncherContext context;
    auto* form = new MainForm(context);
    EXPECT_TRUE(form->Create(nullptr, L"Launcher"));
    form->ArrangeIfNeeded();
    auto* tab = dynamic_cast<ui::TabBox*>(form->FindControl(L"tab_predlc"));
    EXPECT_NE(tab, nullptr);
    if (tab != nullptr) {
      auto rectOf = [&](int page, const wchar_t* name) {
        tab->SelectItem(page);
        form->ArrangeIfNeeded();
        ui::Control* control = tab->GetItemAt(static_cast<size_t>(page))->FindControl(name);
        return control != nullptr ? control->GetPos() : ui::Rect{};
      };
      layout.offerButton = rectOf(kPreDlcBeforePage, L"btn_download_ctrl");
      layout.downloadButton = rectOf(kPreDlcDownloadPage, L"btn_download_ctrl");
      layout.downloadHint = rectOf(kPreDlcDownloadPage, L"box_hint");
    }
    // Without a loop on thread 0 the close finishes at once.
    form->SetQuitAction([] {});
    form->CloseWithResult(0);
  }
  ShutdownUi();
  StringTable::Instance().Clear();
  ui::SetHostPlatform(nullptr);
  return layout;
}

class PreDownloadEndToEndTest : public ::testing::Test {
 protected:
  // The servers of the next version send each file at 4 KiB/s, so that the
  // pre-download is still running while the player pauses it.
  static void SetUpTestSuite() {
    ContentServer::Options options;
    options.slowRate = 4096;
    DemoServer::Start(options);
  }
  static void TearDownTestSuite() { DemoServer::Stop(); }

  PreDownloadEndToEndTest()
      : server_("1600x900x24"),
        display_("DISPLAY", server_.display_name().c_str()),
        noAccessibility_("NO_AT_BRIDGE", "1"),
        program_(scratch_.Path("program")),
        game_(scratch_.Path("game")) {}
  ~PreDownloadEndToEndTest() override { os::CloseThreadDisplay(); }

  void SetUp() override {
    ASSERT_TRUE(DemoServer::Get().started()) << DemoServer::Get().error();
    ASSERT_TRUE(SessionBusForTests::Get().ok());
    layout_ = LayOutMainWindow();
    ASSERT_FALSE(layout_.downloadHint.IsEmpty());
    x_ = os::X11Display::Open(server_.display_name());
    ASSERT_TRUE(x_);

    // The installed game, with the fake client as its program.
    DemoServer::Get().InstallInto(kInstalled, game_);
    fs::remove(game_ + "/ZELT.exe");
    fs::copy_file(FakeGameClientPath(), game_ + "/ZELT.exe");
    // The release of the installed version offers the next one from the
    // slow servers.
    Json::Value addresses;
    addresses["VN_pc_addr"].append(DemoServer::Get().server().SlowBaseUrl() + "demo/cdn/" + kNext + "/");
    Json::Value gate;
    gate["info"].append(Json::writeString(Json::StreamWriterBuilder(), addresses));
    WriteJson(DemoServer::Get().File(std::string("gate/") + kInstalled + "/pre_download"), gate);
    // The launcher in its program folder, pointed at that release.
    fs::create_directories(program_ + "/save");
    fs::copy_file(BuiltLauncher(), program_ + "/launcher.exe");
    Json::Value setting;
    setting["GateURLs"].append(DemoServer::Get().GateUrl(kInstalled));
    setting["TrackURL"] = DemoServer::Get().server().Url("track");
    WriteJson(program_ + "/save/setting.json", setting);
    Json::Value env;
    env["gamePath"] = game_;
    env["languageType"] = 0;
    env["autoUpdate"] = false;
    env["closeToHide"] = false;
    WriteJson(program_ + "/save/EnvConfig.json", env);
  }

  // The launcher's main window once it is mapped.
  os::WindowHandle WaitForMainWindow() {
    os::WindowHandle window = os::kNoWindow;
    EXPECT_TRUE(WaitUntil(30000, [&] {
      if (launcher_->running() && waitpid(launcher_->pid(), nullptr, WNOHANG) != 0) return true;
      window = os::FindWindowBySelfProperty(kLauncherInstanceName);
      return window != os::kNoWindow && os::IsWindowVisible(window);
    }));
    return window;
  }

  std::vector<std::string> GameLog() const {
    std::ifstream in(scratch_.Path("game.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool GameHeard(const std::string& line) const {
    const std::vector<std::string> lines = GameLog();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Asks the launcher what the pre-download does, as the game does, until
  // the answer is `status` (or time runs out).
  bool AskUntilStatus(int status, int timeoutMs) {
    const std::string answer = "2527 0 " + std::to_string(status);
    return WaitUntil(timeoutMs, [&] {
      const size_t before = GameLog().size();
      os::SendWindowMessage(window_, kMsgGameAskPreDownload, 0, 0);
      WaitUntil(1000, [&] { return GameLog().size() > before; });
      const std::vector<std::string> lines = GameLog();
      return !lines.empty() && lines.back() == answer;
    });
  }

  ui::Rect WindowRect(os::WindowHandle window) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_->get(), window, &a)) return ui::Rect{};
    return ui::Rect{a.x, a.y, a.x + a.width, a.y + a.height};
  }
  ui::Point OnScreen(const ui::Rect& client) {
    const ui::Rect win = WindowRect(window_);
    return ui::Point{win.left + (client.left + client.right) / 2, win.top + (client.top + client.bottom) / 2};
  }
  void MoveTo(ui::Point p) {
    XTestFakeMotionEvent(x_->get(), DefaultScreen(x_->get()), p.x, p.y, CurrentTime);
    XFlush(x_->get());
  }
  void ClickAt(const ui::Rect& client) {
    MoveTo(OnScreen(client));
    WaitUntil(100, [] { return false; });
    XTestFakeButtonEvent(x_->get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x_->get(), 1, False, CurrentTime);
    XFlush(x_->get());
  }
  // True when the keyboard focus is in `window` (itself or a window inside
  // it).
  bool HasFocus(os::WindowHandle window) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_->get(), &focus, &revert);
    while (focus != 0 && focus != PointerRoot) {
      if (focus == window) return true;
      ::Window root = 0;
      ::Window parent = 0;
      ::Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x_->get(), focus, &root, &parent, &children, &count)) return false;
      if (children != nullptr) XFree(children);
      if (parent == root) return false;
      focus = parent;
    }
    return false;
  }
  // The visible top-level windows of a class.
  std::vector<os::WindowHandle> Visible(const char* className) {
    std::vector<os::WindowHandle> visible;
    for (os::WindowHandle w : os::FindWindowsByClass(className)) {
      if (os::IsWindowVisible(w)) visible.push_back(w);
    }
    return visible;
  }

  // What the screen shows of the launcher's window.
  void Screenshot(const std::string& name) {
    WaitUntil(300, [] { return false; });
    const ui::Rect rc = WindowRect(window_);
    const fs::path folder = fs::path(LAUNCHER_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    EXPECT_TRUE(WriteScreenPng(x_->get(), rc.left, rc.top, rc.width(), rc.height(), path)) << path;
  }

  // Declared first: the named locks of this test stay its own.
  PrivateRuntimeFolder runtime_;
  ScratchFolder scratch_;
  XvfbServer server_;
  ScopedEnvironmentVariable display_;
  ScopedEnvironmentVariable noAccessibility_;
  const std::string program_;
  const std::string game_;
  Layout layout_;
  std::unique_ptr<os::X11Display> x_;
  std::unique_ptr<TestChild> launcher_;
  os::WindowHandle window_ = os::kNoWindow;
};

TEST_F(PreDownloadEndToEndTest, OfferDownloadPauseContinuePopupAndFinish) {
  launcher_ = std::make_unique<TestChild>(std::vector<std::string>{program_ + "/launcher.exe"});
  window_ = WaitForMainWindow();
  ASSERT_NE(window_, os::kNoWindow);
  // The game client runs and registers with the launcher.
  TestChild game({game_ + "/ZELT.exe", "--register", "--log", scratch_.Path("game.txt"), "--exit-after", "240"});
  std::optional<std::string> ready = game.ReadLine(10000);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);

  // The launcher's check finds the next version on the servers: the offer.
  ASSERT_TRUE(AskUntilStatus(kPreDlcStatusOffered, 60000)) << "the game heard: " << ::testing::PrintToString(GameLog());
  Screenshot("predlc_e2e_offer");

  // The player downloads it: the confirmation first, Enter confirms.
  ClickAt(layout_.offerButton);
  ASSERT_TRUE(WaitUntil(10000, [&] { return !Visible("PreDlcForm").empty(); }));
  Screenshot("predlc_e2e_confirm");
  PressKeyWithXTest(x_->get(), XK_Return);
  ASSERT_TRUE(WaitUntil(10000, [&] { return Visible("PreDlcForm").empty(); }));
  // The pre-download state tells the game its files are on their way.
  ASSERT_TRUE(WaitUntil(30000, [&] { return GameHeard("2527 0 3"); })) << ::testing::PrintToString(GameLog());
  ASSERT_TRUE(AskUntilStatus(kPreDlcStatusTransferring, 10000));
  WaitUntil(1500, [] { return false; });  // a few progress and speed messages
  Screenshot("predlc_e2e_downloading");

  // The popup follows the pointer over the hint box.
  MoveTo(OnScreen(layout_.downloadHint));
  ASSERT_TRUE(WaitUntil(10000, [&] { return Visible("PreDlcPopupForm").size() == 1; }));
  Screenshot("predlc_e2e_popup");

  // Pause from the page: the game hears it, and asking confirms it.
  ClickAt(layout_.downloadButton);
  ASSERT_TRUE(WaitUntil(10000, [&] { return GameHeard("2527 0 2"); })) << ::testing::PrintToString(GameLog());
  EXPECT_TRUE(Visible("PreDlcPopupForm").empty());  // the pointer left the hint box
  ASSERT_TRUE(AskUntilStatus(kPreDlcStatusStopped, 10000));
  Screenshot("predlc_e2e_paused");
  const size_t heard = GameLog().size();
  ClickAt(layout_.downloadButton);
  ASSERT_TRUE(WaitUntil(10000, [&] {
    const std::vector<std::string> lines = GameLog();
    return std::find(lines.begin() + static_cast<std::ptrdiff_t>(heard), lines.end(), "2527 0 3") != lines.end();
  }));

  // Alt+F4 on the popup; the download goes on with its progress messages,
  // which must not reach the closed popup.
  MoveTo(OnScreen(layout_.downloadHint));
  ASSERT_TRUE(WaitUntil(10000, [&] { return Visible("PreDlcPopupForm").size() == 1; }));
  // The key goes to the popup once it has the focus it takes when shown.
  const os::WindowHandle popup = Visible("PreDlcPopupForm").front();
  ASSERT_TRUE(WaitUntil(10000, [&] { return HasFocus(popup); }));
  PressKeyWithXTest(x_->get(), XK_F4, XK_Alt_L);
  ASSERT_TRUE(WaitUntil(10000, [&] { return Visible("PreDlcPopupForm").empty(); }));
  WaitUntil(3000, [] { return false; });
  ASSERT_TRUE(AskUntilStatus(kPreDlcStatusTransferring, 10000));
  MoveTo(ui::Point{20, 20});

  // Finished: every file of the next version is in its folder, the game
  // heard it, the page says so.
  ASSERT_TRUE(WaitUntil(120000, [&] { return GameHeard("2527 0 4"); })) << ::testing::PrintToString(GameLog());
  EXPECT_TRUE(fs::exists(program_ + "/update/predownload/" + kNext + "/predownload_version_map.txt"));
  EXPECT_FALSE(fs::exists(program_ + "/update/predownload/" + kNext + "/tmp_predownload_version_map.txt"));
  ASSERT_TRUE(AskUntilStatus(kPreDlcStatusFinished, 10000));
  Screenshot("predlc_e2e_finished");

  // The launcher ends cleanly (a sanitizer report would make it fail).
  const int status = launcher_->Stop(SIGTERM, 30000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
