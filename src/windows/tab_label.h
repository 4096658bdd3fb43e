// A label of the main window's news tabs (`tab_labels`), built from
// "main/tab_label.xml": the tab's name `tab_name`, drawn hot while the
// mouse is over the label, and the line `tab_line` under the selected tab.
//
//   auto label = std::make_unique<MainComponents::TabLabel>();
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/tab_label.xml"), {}, window, nullptr, label.get());
//   label->InitControls();
//   label->tab_name()->SetText(L"Events");
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/label.h"
#include "platform/ui/list_box.h"

namespace MainComponents {

class TabLabel : public ui::ListContainerElement {
 public:
  // Finds `tab_name` and `tab_line` and follows the mouse, once, after the
  // label was built.
  void InitControls();
  // `tab_name` in its hot state. False.
  bool OnMouseEnter(const ui::EventArgs& event);
  // `tab_name` back to normal, unless this tab is the selected one. False.
  bool OnMouseLeave(const ui::EventArgs& event);
  // Drops both references (the tabs are emptied).
  void Release();

  ui::Label* tab_name() const { return tabName_; }
  ui::Control* tab_line() const { return tabLine_; }

 private:
  ui::Label* tabName_ = nullptr;
  ui::Control* tabLine_ = nullptr;
};

}  // namespace MainComponents
