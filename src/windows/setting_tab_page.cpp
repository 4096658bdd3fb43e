#include "windows/setting_tab_page.h"

#include <utility>

namespace SettingComponents {

void TabPage::InitControls(const std::wstring& pageName, SettingForm* form) {
  SetName(pageName);
  form_ = form;
}

void TabPage::ReleaseControls() { form_ = nullptr; }

ui::Button* TabPage::BindButton(const wchar_t* name, std::function<void()> onClick) {
  auto* button = dynamic_cast<ui::Button*>(FindControl(name));
  if (button == nullptr) return nullptr;
  button->AttachClick(ToWeakCallback([onClick = std::move(onClick)](const ui::EventArgs&) {
    onClick();
    return true;
  }));
  return button;
}

}  // namespace SettingComponents
