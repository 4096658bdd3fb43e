// The launcher's modal settings window, opened from the main window's
// settings button over the main window.
//
//   ModalForm::Open(std::make_unique<SettingForm>(), mainForm, [](int confirmed) { ... });
//   for (SettingComponents::TabPage* page : form->pages()) page->Refresh();
//
// The window's skin ("setting/skin.xml"), its pages and its confirm and
// cancel handling come with the settings window itself; until then it has
// no skin and closes itself as it is built, so it never opens.
//
// Thread rules: thread 0 only.
#pragma once

#include <string>
#include <vector>

#include "windows/modal_form.h"
#include "windows/setting_tab_page.h"

class SettingForm : public ModalForm {
 public:
  void InitWindow() override;

  std::wstring GetWindowClassName() const override { return L"SettingForm"; }
  std::wstring GetSkinFolder() override { return L"setting"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }

  // The pages in the window's page list, in order.
  const std::vector<SettingComponents::TabPage*>& pages() const { return pages_; }

 private:
  std::vector<SettingComponents::TabPage*> pages_;
};
