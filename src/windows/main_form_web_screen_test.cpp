// The main window's web view over the real browser engine (WebKitGTK on
// Xvfb) with pages of the test's nginx over HTTPS and its certificate
// authority: the activity page chosen and loaded, shown once it starts
// loading, its developer tools, and what the page opens: a new window goes
// to the desktop's opener (a recording stand-in), a navigation to a page
// that is no web page is refused, and the view never leaves its page for
// either.
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "platform/browser/cef_control.h"
#include "platform/browser/cef_manager.h"
#include "platform/os/wide_text.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/support/main_form_news_fixture_for_tests.h"
#include "testing/support/main_form_screen_fixture_for_tests.h"

namespace {

// The activity page: a blue page with three links along its top, each
// 120 x 60 page pixels: a page for a new window, a file, and a link of a
// scheme of another program (one link per scale: a refusal is logged once
// per link).
constexpr char kActivityPage[] = R"(<!doctype html>
<html><body style="margin:0;background:#3060c0;color:white;font:16px sans-serif">
<a id="out" href="/elsewhere.html" target="_blank"
   style="position:absolute;left:0;top:0;width:120px;height:60px;background:#20a040">new window</a>
<a id="file" href="file:///etc/hostname"
   style="position:absolute;left:130px;top:0;width:120px;height:60px;background:#c04020">a file</a>
<a id="other" href="varnholt-game://join/SCALE"
   style="position:absolute;left:260px;top:0;width:120px;height:60px;background:#c0a020">a program</a>
</body></html>)";

class MainFormWebTest : public MainFormScreenFixture {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the browser engine is not run under ThreadSanitizer";
#endif
    MainFormScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    std::string page = kActivityPage;
    page.replace(page.find("SCALE"), 5, std::to_string(scale()));
    WriteFileForTest(scratch_.Path("root/activity.html"), page);
    WriteFileForTest(scratch_.Path("root/elsewhere.html"), "<p>elsewhere</p>");
    ASSERT_TRUE(server_.Start(scratch_.Path("root"), scratch_.Path("server"))) << server_.error();
    // The engine trusts the test's authority as the launcher's downloads
    // do: through CURL_CA_BUNDLE, read at its start.
    ::setenv("CURL_CA_BUNDLE", server_.CaFile().c_str(), 1);
    nim_comp::CefSettings settings;
    settings.cachePath = scratch_.Path("cef_temp/CefLocalStorage");
    settings.logFile = scratch_.Path("cef_temp/cef.log");
    std::filesystem::create_directories(scratch_.Path("cef_temp"));
    ASSERT_TRUE(nim_comp::CefManager::GetInstance().Initialize(settings));
    ReplaceSkinFiles(NewsSkinFiles(kNewsTestSkin));
  }

  void TearDown() override {
    if (form_ != nullptr && record_->destroyed == 0) {
      form_->CloseWithResult(0);
      ui_test::PumpUntil(2000, [this] { return record_->destroyed > 0; });
    }
    nim_comp::CefManager::GetInstance().Shutdown();
  }

  nim_comp::CefControl* View() { return dynamic_cast<nim_comp::CefControl*>(form_->FindControl(L"webview")); }

  // The screen point of a point of the view's page (in page pixels).
  ui::Point PagePoint(int x, int y) {
    form_->ArrangeIfNeeded();
    const ui::Rect window = form_->GetWindowRect();
    const ui::Rect view = View()->GetPos();
    return ui::Point{window.left + view.left + ui::ScaleValue(x), window.top + view.top + ui::ScaleValue(y)};
  }

  // Waits until the page is loaded and drawn: its blue below the links.
  void WaitForPage() {
    // The window may still be on its way to its place: the probe is taken
    // afresh each time. The view is drawn at alpha 254: the page's blue
    // within a step of each channel.
    auto blue = [](uint32_t pixel) {
      auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 2; };
      return near(pixel >> 16, 0x30) && near((pixel >> 8) & 0xFF, 0x60) && near(pixel & 0xFF, 0xC0);
    };
    ASSERT_TRUE(ui_test::PumpUntil(30000, [&] { return blue(ScreenPixel(PagePoint(200, 150))); }))
        << "pixel " << std::hex << ScreenPixel(PagePoint(200, 150));
  }

  void ClickPage(int x, int y) {
    MoveTo(PagePoint(x, y));
    ui_test::PumpFor(50);
    Button(true);
    ui_test::PumpFor(30);
    Button(false);
  }

  static unsigned ToplevelCount() {
    GList* list = gtk_window_list_toplevels();
    const unsigned count = g_list_length(list);
    g_list_free(list);
    return count;
  }

  ScopedEnvironmentVariable bundle_{"CURL_CA_BUNDLE", nullptr};
  ContentServer server_;
};

// The page as the player sees it, at both scales.
class MainFormWebPageTest : public MainFormWebTest {};

TEST_P(MainFormWebPageTest, TheActivityAddressWithTheLanguageLoadsAndItsLinksNeverMoveTheView) {
  UrlOpenerRecorder opener(scratch_.Path("opener"));
  context_.directoryOptions.SetActivityAddr(server_.Url("activity.html?channel=VN"));
  LauncherSettings settings = context_.GetSettings();
  settings.languageType = 5;
  settings.languageCode = "vi";
  context_.SetSettings(settings);
  ShowForm();
  nim_comp::CefControl* view = View();
  ASSERT_NE(view, nullptr) << "the engine runs: the skin's CefControl is a web view";
  ASSERT_NO_FATAL_FAILURE(WaitForPage());
  EXPECT_TRUE(view->IsVisible());
  const std::wstring page = os::Utf8ToWide(server_.Url("activity.html?channel=VN&lang=vi"));
  EXPECT_EQ(view->GetURL(), page);
  bool asked = false;
  for (const AccessRecord& record : server_.WaitForAccessLog(1)) {
    asked = asked || record.uri == "/activity.html?channel=VN&lang=vi";
  }
  EXPECT_TRUE(asked);
  // No developer tools without "ActivityURL".
  EXPECT_FALSE(view->IsAttachedDevTools());
  Screenshot("main_form_web_" + std::to_string(scale()));

  // A link for a new window: the desktop's browser gets it, the view stays.
  const unsigned toplevels = ToplevelCount();
  ::testing::internal::CaptureStderr();
  ClickPage(60, 30);
  // The opener runs from thread 0's loop.
  EXPECT_TRUE(ui_test::PumpUntil(10000, [&] { return !opener.Runs().empty(); }));
  EXPECT_EQ(opener.Runs(), (std::multiset<std::string>{"[" + server_.Url("elsewhere.html") + "]\n"}));
  // A file and another program's link: refused, the view stays.
  ClickPage(190, 30);
  ClickPage(320, 30);
  ui_test::PumpFor(1000);
  const std::string notices = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(view->GetURL(), page);
  EXPECT_NE(notices.find("\"varnholt-game\""), std::string::npos) << notices;
  EXPECT_EQ(opener.Runs().size(), 1u);
  // No window was made for any of them.
  EXPECT_EQ(ToplevelCount(), toplevels);
  ASSERT_NO_FATAL_FAILURE(WaitForPage());
}

TEST_P(MainFormWebTest, ActivityUrlWinsAndGetsTheDeveloperTools) {
  context_.serverSettings.ActivityURL = server_.Url("activity.html");
  context_.directoryOptions.SetActivityAddr(server_.Url("elsewhere.html"));
  ShowForm();
  nim_comp::CefControl* view = View();
  ASSERT_NE(view, nullptr);
  ASSERT_NO_FATAL_FAILURE(WaitForPage());
  EXPECT_EQ(view->GetURL(), os::Utf8ToWide(server_.Url("activity.html")));
  EXPECT_TRUE(ui_test::PumpUntil(20000, [&] { return view->IsAttachedDevTools(); }));
  auto* tools = dynamic_cast<nim_comp::CefControl*>(form_->FindControl(L"webview_debug"));
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->HasView());
}

TEST_P(MainFormWebTest, WithoutAnAddressTheViewWaitsHiddenForALaterOne) {
  ShowForm();
  nim_comp::CefControl* view = View();
  ASSERT_NE(view, nullptr);
  ui_test::PumpFor(300);
  EXPECT_FALSE(view->IsVisible());
  EXPECT_EQ(view->GetURL(), L"");
  // The periodic refresh after the directory service named a page.
  context_.directoryOptions.SetActivityAddr(server_.Url("activity.html?id=2"));
  form_->SendMessage(kMsgRebuildPages, 0, 0);
  ASSERT_NO_FATAL_FAILURE(WaitForPage());
  EXPECT_TRUE(view->IsVisible());
  EXPECT_EQ(view->GetURL(), os::Utf8ToWide(server_.Url("activity.html?id=2&lang=en")));
}

INSTANTIATE_TEST_SUITE_P(Scales, MainFormWebPageTest, ::testing::Values(100, 150));
INSTANTIATE_TEST_SUITE_P(AtOneScale, MainFormWebTest, ::testing::Values(100));

}  // namespace
