// The launcher's modal settings window, opened from the main window's
// settings button over the main window.
//
//   auto* form = new SettingForm();
//   form->Create(mainForm, L"SettingForm");
//   for (SettingComponents::TabPage* page : form->pages()) page->Refresh();
//
// The window's skin ("setting/skin.xml"), its pages and its confirm and
// cancel handling come with the settings window itself; until then it has
// no skin, and the main window does not open a form without one.
//
// Thread rules: thread 0 only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "windows/setting_tab_page.h"

class SettingForm : public ui::WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"SettingForm"; }
  std::wstring GetSkinFolder() override { return L"setting"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }

  // The pages in the window's page list, in order.
  const std::vector<SettingComponents::TabPage*>& pages() const { return pages_; }

 private:
  std::vector<SettingComponents::TabPage*> pages_;
};
