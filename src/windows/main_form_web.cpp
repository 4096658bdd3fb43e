// The main window's web view: the activity page of the directory service
// (or of "setting.json") in the browser engine's view.
#include <string>

#include "platform/os/wide_text.h"
#include "windows/main_form.h"
#include "windows/main_form_news_rules.h"

void MainForm::InitWebView() { LoadActivityPage(); }

void MainForm::LoadActivityPage() {}

void MainForm::OnWebLoadStart() {
  if (webview_ != nullptr && !webview_->IsVisible()) webview_->SetVisible(true);
}

bool MainForm::OnWebNewWindow(const std::wstring& url) {
  // The default browser opens it (an http or https link only); the view
  // itself opens nothing.
  if (!url.empty()) context_.OpenUrl(os::WideToUtf8(url), false);
  return false;
}
