// The main window's web view without a display: which page it is asked to
// load, from "ActivityURL", the directory service's address and the
// language, and when it stays hidden. The view here is a web view whose
// engine does not run: it keeps the address it was asked for.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "platform/browser/cef_control.h"
#include "platform/os/wide_text.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "testing/support/main_form_news_fixture_for_tests.h"

namespace {

// A main window whose skin's "CefControl" is always a web view.
class WebViewForm : public TestMainForm {
 public:
  using TestMainForm::TestMainForm;
  std::unique_ptr<ui::Control> CreateControl(std::wstring_view className) override {
    if (className == L"CefControl") return std::make_unique<nim_comp::CefControl>();
    return TestMainForm::CreateControl(className);
  }
};

class MainFormWebViewTest : public MainFormFixture {
 protected:
  nim_comp::CefControl* MakeWebForm() {
    ReplaceSkinFiles(NewsSkinFiles(kNewsTestSkin));
    auto* form = new WebViewForm(context_, record_);
    EXPECT_TRUE(form->Create(nullptr, L"Launcher"));
    form->ShowWindow(true, true);
    form_ = form;
    return dynamic_cast<nim_comp::CefControl*>(form->FindControl(L"webview"));
  }

  void SetLanguage(int type, const char* code) {
    LauncherSettings settings = context_.GetSettings();
    settings.languageType = type;
    settings.languageCode = code;
    context_.SetSettings(settings);
  }
};

TEST_F(MainFormWebViewTest, LoadActivityPageTable) {
  const struct {
    const char* what;
    const char* activityUrl;
    const char* activityAddr;
    int languageType;
    const char* languageCode;
    const char* loaded;  // "" for none
  } kCases[] = {
      {"ActivityURL as it stands", "https://dev.example.org/act", "https://gate.example.org/a?id=1", 5, "vi",
       "https://dev.example.org/act"},
      {"the directory's address with the language", "", "https://gate.example.org/a?id=1", 5, "vi",
       "https://gate.example.org/a?id=1&lang=vi"},
      {"an empty language code is English", "", "https://gate.example.org/a?id=1", 0, "",
       "https://gate.example.org/a?id=1&lang=en"},
      {"nothing known", "", "", 5, "vi", ""},
      {"an ActivityURL that is no web page", "file:///home/player/a.html", "", 0, "en", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    context_.serverSettings.ActivityURL = c.activityUrl;
    context_.directoryOptions.SetActivityAddr(c.activityAddr);
    SetLanguage(c.languageType, c.languageCode);
    ::testing::internal::CaptureStderr();
    nim_comp::CefControl* view = MakeWebForm();
    const std::string notices = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetURL(), os::Utf8ToWide(c.loaded));
    // Hidden until the page starts loading; it then shows.
    EXPECT_FALSE(view->IsVisible());
    if (*c.loaded != '\0') {
      form_->OnWebLoadStart();
      EXPECT_TRUE(view->IsVisible());
    }
    EXPECT_EQ(notices.empty(), std::string(c.activityUrl).rfind("file:", 0) != 0) << notices;
    form_->CloseWithResult(0);
    loop_->RunUntilIdle();
    form_ = nullptr;
  }
}

TEST_F(MainFormWebViewTest, ALaterRefreshOrReloadWithAnAddressLoadsIt) {
  nim_comp::CefControl* view = MakeWebForm();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetURL(), L"");
  // kMsgRebuildPages, the periodic refresh, after the directory service named a
  // page.
  context_.directoryOptions.SetActivityAddr("https://gate.example.org/a?id=2");
  form_->SendMessage(kMsgRebuildPages, 0, 0);
  EXPECT_EQ(view->GetURL(), L"https://gate.example.org/a?id=2&lang=en");
  // kMsgResourcesReloaded, after a language switch: the page in the new
  // language.
  SetLanguage(5, "vi");
  form_->SendMessage(kMsgResourcesReloaded, 0, 0);
  EXPECT_EQ(view->GetURL(), L"https://gate.example.org/a?id=2&lang=vi");
}

TEST_F(MainFormWebViewTest, ANewWindowGoesToTheOpenerAndOnlyAWebPage) {
  UrlOpenerRecorder opener(scratch_.Path("opener"));
  MakeWebForm();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(form_->OnWebNewWindow(L"https://example.org/more?x=1"));
  EXPECT_FALSE(form_->OnWebNewWindow(L"file:///etc/passwd"));
  EXPECT_FALSE(form_->OnWebNewWindow(L"javascript:alert(1)"));
  EXPECT_FALSE(form_->OnWebNewWindow(L""));
  const std::string notices = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(opener.Runs(1), (std::multiset<std::string>{"[https://example.org/more?x=1]\n"}));
  EXPECT_NE(notices.find("\"javascript\""), std::string::npos) << notices;
}

TEST_F(MainFormWebViewTest, WithThePlaceholderTheWebStepsDoNothing) {
  context_.directoryOptions.SetActivityAddr("https://gate.example.org/a?id=2");
  MainForm* form = MakeForm();  // no engine: the placeholder
  ui::Control* view = form->FindControl(L"webview");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(dynamic_cast<nim_comp::CefControl*>(view), nullptr);
  EXPECT_TRUE(view->IsVisible());
  form->SendMessage(kMsgRebuildPages, 0, 0);
  form->OnWebLoadStart();
  EXPECT_TRUE(view->IsVisible());
}

}  // namespace
