#include "platform/browser/cef_control.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/browser/cef_manager.h"
#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/host/glib_message_loop.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/window.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/support/ui_test_support.h"

// Last: Xlib's macros clash with names in the headers above.
#include "testing/support/gtk_test_support.h"
#include <webkit2/webkit2.h>

namespace nim_comp {
namespace {

constexpr char kPage[] = R"(<!doctype html>
<html><body style="margin:0;background:#3060c0;color:white;font:24px sans-serif">
<a id="more" href="/next.html" target="_blank"
   style="display:block;width:200px;height:80px;background:#20a040;color:white">more</a>
</body></html>)";

// The skin of the test window: a box with the view and a second view for
// developer tools, on a red background.
constexpr char kMarkup[] = R"(<Window>
  <VBox bkcolor="#FFFF0000">
    <VBox name="holder" width="320" height="200" margin="20,20,0,0">
      <CefControl name="webview" width="320" height="200"/>
    </VBox>
    <CefControl name="debug" width="320" height="160" margin="20,10,0,0"/>
  </VBox>
</Window>)";

// Processes whose parent is `parent`, with their command names.
std::vector<std::pair<pid_t, std::string>> ChildProcesses(pid_t parent) {
  std::vector<std::pair<pid_t, std::string>> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
    const pid_t ppid = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
    if (ppid == parent) found.emplace_back(pid, line.substr(open + 1, close - open - 1));
  }
  closedir(proc);
  return found;
}

// The engine, the GTK platform and a shown window holding the views, with
// the content server serving kPage; thread 0 is the test's thread on the
// GLib loop.
class CefControlTest : public ui_test::UiTest {
 protected:
  CefControlTest() : current_(glibLoop_) {
    nbase::ThreadRegistry::UnregisterThread();  // the fixture's headless loop
    nbase::ThreadRegistry::RegisterThread(0);
  }
  ~CefControlTest() override {
    window_.reset();
    ui_test::PumpFor(50);
    CefManager::GetInstance().Shutdown();
    ui::SetHostPlatform(nullptr);
    ui_test::PumpFor(20);
    // The thread stays thread 0 (with the GLib loop) until the base
    // fixture's reset has run and its scope unregisters it.
    os::CloseThreadDisplay();
    if (bundleWasSet_) ::setenv("CURL_CA_BUNDLE", oldBundle_.c_str(), 1);
    else ::unsetenv("CURL_CA_BUNDLE");
  }

  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // WebKit's threads in this process meet through GLib and their own
    // locks, none of it instrumented: ThreadSanitizer cannot judge them,
    // and the engine's side of the view runs on thread 0 alone.
    GTEST_SKIP() << "the browser engine is not run under ThreadSanitizer";
#endif
    const char* bundle = std::getenv("CURL_CA_BUNDLE");
    bundleWasSet_ = bundle != nullptr;
    if (bundle) oldBundle_ = bundle;
    ASSERT_TRUE(ui_test::GtkTestEnvironment::Get().ok());
    std::unique_ptr<ui::GtkPlatform> platform = ui::GtkPlatform::Create();
    ASSERT_TRUE(platform);
    ui::SetHostPlatform(std::move(platform));
    x_ = std::make_unique<ui_test::XClient>();
    ASSERT_TRUE(x_->ok());
    ASSERT_FALSE(scratch_.path().empty());
    std::filesystem::create_directories(scratch_.path() + "/root");
    std::ofstream(scratch_.path() + "/root/index.html") << kPage;
    std::ofstream(scratch_.path() + "/root/next.html") << "<p>next</p>";
    ASSERT_TRUE(server_.Start(scratch_.path() + "/root", scratch_.path() + "/server")) << server_.error();
  }

  // Starts the engine; with `trustServer`, CURL_CA_BUNDLE names the
  // server's authority first.
  void StartEngine(bool trustServer) {
    if (trustServer) ::setenv("CURL_CA_BUNDLE", server_.CaFile().c_str(), 1);
    else ::unsetenv("CURL_CA_BUNDLE");
    CefSettings settings;
    settings.cachePath = scratch_.path() + "/cef_temp/CefLocalStorage";
    settings.logFile = scratch_.path() + "/cef_temp/cef.log";
    std::filesystem::create_directories(scratch_.path() + "/cef_temp");
    ASSERT_TRUE(CefManager::GetInstance().Initialize(settings));
  }

  // Shows the window at (60, 40), 360 x 420.
  void ShowWindow() {
    window_ = std::make_unique<ui::Window>();
    ASSERT_TRUE(window_->Create(nullptr, L"browser test"));
    window_->SetShadowAttached(false);
    window_->SetInitSize(360, 420, false);
    std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Parse(kMarkup);
    ASSERT_TRUE(doc);
    window_->AttachRoot(ui::BuildRootFromMarkup(
        *doc,
        [](std::wstring_view name) -> std::unique_ptr<ui::Control> {
          if (name == L"CefControl") return std::make_unique<CefControl>();
          return nullptr;
        },
        window_.get()));
    window_->MoveWindow(60, 40);
    window_->ShowWindow();
    view_ = dynamic_cast<CefControl*>(window_->FindControl(L"webview"));
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(ui_test::PumpUntil(5000, [this] { return x_->ScreenPixel(Screen(ui::Point{5, 5})) == 0xFF0000; }));
  }

  ui::Point Screen(ui::Point client) const {
    const ui::Rect win = window_->GetWindowRect();
    return ui::Point{win.left + client.x, win.top + client.y};
  }
  ui::Point ScreenCenterOf(const ui::Control* control) const { return Screen(ui_test::CenterOf(control)); }

  // Loads the page into the view and waits until it is on the screen.
  void LoadPage() {
    view_->AttachLoadStart([this](const std::wstring& url) { loadStarts_.push_back(url); });
    ASSERT_TRUE(view_->LoadURL(os::Utf8ToWide(server_.Url("index.html"))));
    const ui::Rect rc = view_->GetPos();
    // The page's blue, below the green link.
    const ui::Point probe = Screen(ui::Point{rc.left + 250, rc.bottom - 20});
    ASSERT_TRUE(ui_test::PumpUntil(20000, [&] { return x_->ScreenPixel(probe) == 0x3060C0; }))
        << "pixel " << std::hex << x_->ScreenPixel(probe);
  }

  std::string ShotPath(const std::string& name) const {
    std::filesystem::create_directories(std::string(LAUNCHER_BINARY_DIR) + "/screenshots");
    return std::string(LAUNCHER_BINARY_DIR) + "/screenshots/" + name;
  }

  std::shared_ptr<ui::GlibMessageLoop> glibLoop_ = std::make_shared<ui::GlibMessageLoop>();
  nbase::MessageLoop::ScopedCurrent current_;
  std::unique_ptr<ui_test::XClient> x_;
  ui_test::ScratchFolder scratch_;
  ContentServer server_;
  std::unique_ptr<ui::Window> window_;
  CefControl* view_ = nullptr;
  std::vector<std::wstring> loadStarts_;
  bool bundleWasSet_ = false;
  std::string oldBundle_;
};

TEST_F(CefControlTest, LoadsAPageOfTheContentServerAndReportsTheLoadStart) {
  StartEngine(true);
  ShowWindow();
  ASSERT_NO_FATAL_FAILURE(LoadPage());
  ASSERT_FALSE(loadStarts_.empty());
  EXPECT_EQ(loadStarts_.front(), os::Utf8ToWide(server_.Url("index.html")));
  EXPECT_TRUE(x_->SaveScreenPng(window_->GetWindowRect(), ShotPath("cef_control_page.png")));

  // The page lies exactly over the control: the window's red just outside.
  const ui::Rect rc = view_->GetPos();
  EXPECT_EQ(x_->ScreenPixel(Screen(ui::Point{rc.left + 5, rc.top + 5})), 0x20A040u);  // the link
  EXPECT_EQ(x_->ScreenPixel(Screen(ui::Point{rc.right - 2, rc.bottom - 2})), 0x3060C0u);
  EXPECT_EQ(x_->ScreenPixel(Screen(ui::Point{rc.right + 2, rc.bottom - 2})), 0xFF0000u);
  EXPECT_EQ(x_->ScreenPixel(Screen(ui::Point{rc.left + 5, rc.top - 3})), 0xFF0000u);

  std::vector<AccessRecord> log = server_.WaitForAccessLog(1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().uri, "/index.html");
  EXPECT_EQ(log.front().status, 200);

  // Web content runs in WebKit's processes, inside its sandbox.
  bool sandboxed = false;
  for (const auto& [pid, name] : ChildProcesses(::getpid())) sandboxed = sandboxed || name == "bwrap";
  EXPECT_TRUE(sandboxed);
}

TEST_F(CefControlTest, ThePageIsZoomedByTheKitsScale) {
  StartEngine(true);
  ui::SetDpiScale(150);
  ShowWindow();
  ASSERT_NO_FATAL_FAILURE(LoadPage());
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view_->view_widget())), 1.5);
  // The link is 200 x 80 page pixels: 300 x 120 on the screen.
  const ui::Rect rc = view_->GetPos();
  EXPECT_EQ(x_->ScreenPixel(Screen(ui::Point{rc.left + 290, rc.top + 110})), 0x20A040u);
  EXPECT_EQ(x_->ScreenPixel(Screen(ui::Point{rc.left + 310, rc.top + 130})), 0x3060C0u);
  EXPECT_TRUE(x_->SaveScreenPng(window_->GetWindowRect(), ShotPath("cef_control_page_150.png")));
}

TEST_F(CefControlTest, ACertificateOfAnUnknownAuthorityIsRefused) {
  StartEngine(false);
  ShowWindow();
  view_->AttachLoadStart([this](const std::wstring& url) { loadStarts_.push_back(url); });
  ASSERT_TRUE(view_->LoadURL(os::Utf8ToWide(server_.Url("index.html"))));
  const ui::Rect rc = view_->GetPos();
  const ui::Point probe = Screen(ui::Point{rc.left + 250, rc.bottom - 20});
  // WebKit's error page comes up instead; the page's blue never does.
  ASSERT_TRUE(ui_test::PumpUntil(20000, [&] {
    WebKitWebView* web = WEBKIT_WEB_VIEW(view_->view_widget());
    return !loadStarts_.empty() && !webkit_web_view_is_loading(web);
  }));
  ui_test::PumpFor(300);
  EXPECT_NE(x_->ScreenPixel(probe), 0x3060C0u);
  std::ifstream log(scratch_.path() + "/cef_temp/cef.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("certificate of 127.0.0.1 refused"), std::string::npos) << text;
  // The server never answered a request for the page.
  for (const AccessRecord& record : server_.WaitForAccessLog(0)) EXPECT_NE(record.uri, "/index.html");
}

TEST_F(CefControlTest, ANewWindowGoesToTheCallbackAndOpensNothing) {
  StartEngine(true);
  ShowWindow();
  std::vector<std::wstring> newWindows;
  view_->AttachNewWindow([&](const std::wstring& url) { newWindows.push_back(url); });
  ASSERT_NO_FATAL_FAILURE(LoadPage());
  GList* before = gtk_window_list_toplevels();
  const guint windows = g_list_length(before);
  g_list_free(before);

  const ui::Rect rc = view_->GetPos();
  x_->MoveTo(Screen(ui::Point{rc.left + 40, rc.top + 30}));
  x_->Button(1, true);
  x_->Button(1, false);
  ASSERT_TRUE(ui_test::PumpUntil(10000, [&] { return !newWindows.empty(); }));
  EXPECT_EQ(newWindows.front(), os::Utf8ToWide(server_.Url("next.html")));
  ui_test::PumpFor(300);
  GList* after = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(after), windows);
  g_list_free(after);
  EXPECT_EQ(view_->GetURL(), os::Utf8ToWide(server_.Url("index.html")));
}

TEST_F(CefControlTest, TheViewHidesAndShowsWithItsParentAndFollowsItsPlace) {
  StartEngine(true);
  ShowWindow();
  ASSERT_NO_FATAL_FAILURE(LoadPage());
  ui::Control* holder = window_->FindControl(L"holder");
  const ui::Point inside = ScreenCenterOf(view_);

  holder->SetVisible(false);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return x_->ScreenPixel(inside) == 0xFF0000; }));
  EXPECT_FALSE(gtk_widget_get_visible(view_->view_widget()));

  holder->SetVisible(true);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return x_->ScreenPixel(inside) != 0xFF0000; }));
  EXPECT_TRUE(gtk_widget_get_visible(view_->view_widget()));

  view_->SetVisible(false);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return x_->ScreenPixel(inside) == 0xFF0000; }));
  view_->SetVisible(true);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return x_->ScreenPixel(inside) != 0xFF0000; }));
}

TEST_F(CefControlTest, DeveloperToolsShowInTheirPlace) {
  StartEngine(true);
  ShowWindow();
  ASSERT_NO_FATAL_FAILURE(LoadPage());
  auto* place = dynamic_cast<CefControl*>(window_->FindControl(L"debug"));
  ASSERT_NE(place, nullptr);
  EXPECT_FALSE(place->HasView());
  ASSERT_TRUE(view_->AttachDevTools(place));
  const ui::Point inside = ScreenCenterOf(place);
  ASSERT_TRUE(ui_test::PumpUntil(20000, [&] { return place->HasView() && x_->ScreenPixel(inside) != 0xFF0000; }));
  EXPECT_TRUE(view_->IsAttachedDevTools());
  ui_test::PumpFor(500);
  EXPECT_TRUE(x_->SaveScreenPng(window_->GetWindowRect(), ShotPath("cef_control_devtools.png")));
  view_->DettachDevTools();
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return !place->HasView(); }));
  EXPECT_FALSE(view_->IsAttachedDevTools());
}

// Addresses: only web pages are loaded. No engine or display needed.
TEST(CefControlAddressTest, OnlyHttpAndHttpsAreLoaded) {
  // Controls are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  struct Case {
    const wchar_t* url;
    bool loaded;
  };
  const Case cases[] = {
      {L"https://example.org/a?lang=en", true}, {L"HTTP://example.org/", true},
      {L"file:///etc/passwd", false},          {L"javascript:alert(1)", false},
      {L"about:blank", false},                 {L"", false},
      {L"example.org", false},                 {L"ftp://example.org/", false},
  };
  for (const Case& c : cases) {
    CefControl control;
    EXPECT_EQ(control.LoadURL(c.url), c.loaded) << os::WideToUtf8(c.url);
    EXPECT_EQ(control.GetURL(), c.loaded ? std::wstring(c.url) : std::wstring()) << os::WideToUtf8(c.url);
    EXPECT_FALSE(control.HasView());
  }
}

}  // namespace
}  // namespace nim_comp
