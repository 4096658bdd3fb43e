// The base of the settings window's pages (general settings, game
// resources, version information): a list item with four operations of its
// own, which do nothing here. The main window refreshes the open settings
// window's pages when the engine reports a change (message 2126).
//
//   for (SettingComponents::TabPage* page : form->pages()) page->Refresh();
//
// Thread rules: thread 0 only.
#pragma once

#include <string>

#include "platform/ui/list_box.h"

class SettingForm;

namespace SettingComponents {

class TabPage : public ui::ListContainerElement {
 public:
  virtual void InitControls(const std::wstring& /*pageName*/, SettingForm* /*form*/) {}
  virtual void ReleaseControls() {}
  virtual void Refresh() {}
  virtual void OnPagesScrolled() {}
};

}  // namespace SettingComponents
