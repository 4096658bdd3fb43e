// The base of the settings window's pages (general settings, game
// resources, version information): an item of the window's page list that
// knows the window it belongs to, with four operations of its own. The
// window builds each page from its skin and calls InitControls once; the
// main window refreshes the open window's pages when the engine reports a
// change (kMsgRefresh); the window scrolls the list and tells the pages.
//
//   auto page = std::make_unique<SettingComponents::TabPageResource>();
//   ... fill it from "setting/tab_page1.xml", add it to the page list ...
//   page->InitControls(L"1", form);
//   for (SettingComponents::TabPage* p : form->pages()) p->Refresh();
//
// A control a page's skin lacks is skipped with everything bound to it.
// Handlers a page attaches are bound weakly to the page.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/list_box.h"

class SettingForm;

namespace SettingComponents {

class TabPage : public ui::ListContainerElement {
 public:
  // The base names the page `pageName` and remembers `form`; the pages
  // then find and bind their controls.
  virtual void InitControls(const std::wstring& pageName, SettingForm* form);
  // The base forgets the form; the pages forget their controls.
  virtual void ReleaseControls();
  // Enabled states and texts from the launcher's state; nothing here.
  virtual void Refresh() {}
  // The page list was scrolled; nothing here.
  virtual void OnPagesScrolled() {}

  SettingForm* form() const { return form_; }

 protected:
  // The page's control `name` as a button whose click runs `onClick`, bound
  // weakly to the page; null when the skin has no such button.
  ui::Button* BindButton(const wchar_t* name, std::function<void()> onClick);

 private:
  SettingForm* form_ = nullptr;
};

}  // namespace SettingComponents
