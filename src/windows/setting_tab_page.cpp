/*
 * Ties a settings page to its window through a borrowed form pointer, set by InitControls and
 * cleared by ReleaseControls, and gives derived pages one way to bind button clicks.
 */
#include "windows/setting_tab_page.h"

#include <utility>

#include "platform/base/thread_check.h"

namespace SettingComponents {

void TabPage::InitControls(const std::wstring& pageName, SettingForm* form) {
  NBASE_CHECK_THREAD(0);
  SetName(pageName);
  form_ = form;
}

void TabPage::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  form_ = nullptr;
}

ui::Button* TabPage::BindButton(const wchar_t* name, std::function<void()> onClick) {
  NBASE_CHECK_THREAD(0);
  // A missing control and one of another type both end as null here.
  auto* button = dynamic_cast<ui::Button*>(FindControl(name));
  if (button == nullptr) return nullptr;
  button->AttachClick(ToWeakCallback([onClick = std::move(onClick)](const ui::EventArgs&) {
    onClick();
    return true;
  }));
  return button;
}

}  // namespace SettingComponents
