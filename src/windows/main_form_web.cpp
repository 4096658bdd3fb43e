// The main window's web view: the activity page of the directory service
// (or of "setting.json") in the browser engine's view. The page gets no
// access to the launcher; a page it opens in a new window goes to the
// desktop's browser, and only http and https pages are loaded at all.
#include <string>

#include "platform/browser/cef_control.h"
#include "platform/base/thread_check.h"
#include "platform/os/web_url.h"
#include "platform/os/wide_text.h"
#include "windows/main_form.h"
#include "windows/main_form_news_rules.h"

namespace {

constexpr char kActivityPageOrigin[] = "the activity page";

}  // namespace

void MainForm::InitWebView() {
  NBASE_CHECK_THREAD(0);
  // The placeholder the window makes without the engine has no web
  // behaviour: then nothing below happens.
  webView_ = dynamic_cast<nim_comp::CefControlBase*>(webview_);
  if (webView_ == nullptr) return;
  webView_->AttachLoadStart(ToWeakCallback([this](const std::wstring& /*url*/) { OnWebLoadStart(); }));
  webView_->AttachNewWindow(ToWeakCallback([this](const std::wstring& url) { OnWebNewWindow(url); }));
  webView_->SetVisible(false);
  if (!context_.serverSettings.ActivityURL.empty()) {
    if (auto* tools = dynamic_cast<nim_comp::CefControlBase*>(webviewDebug_)) webView_->AttachDevTools(tools);
  }
  LoadActivityPage();
}

void MainForm::LoadActivityPage() {
  NBASE_CHECK_THREAD(0);
  if (webView_ == nullptr) return;
  const std::string address =
      ActivityPageAddress(context_.serverSettings.ActivityURL, context_.directoryOptions.GetActivityAddr(),
                          context_.GetSettings().languageCode);
  if (!address.empty() && !os::IsWebUrl(address)) os::LogRefusedUrl(kActivityPageOrigin, address);
  if (address.empty() || !os::IsWebUrl(address)) {
    webView_->SetVisible(false);
    return;
  }
  webView_->LoadURL(os::Utf8ToWide(address));
}

void MainForm::OnWebLoadStart() {
  NBASE_CHECK_THREAD(0);
  if (webView_ != nullptr && !webView_->IsVisible()) webView_->SetVisible(true);
}

bool MainForm::OnWebNewWindow(const std::wstring& url) {
  NBASE_CHECK_THREAD(0);
  // The desktop's browser opens it (an http or https link only); the view
  // itself opens nothing.
  if (!url.empty()) context_.OpenUrl(os::WideToUtf8(url), false);
  return false;
}
