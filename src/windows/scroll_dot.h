// A dot of the main window's poster carousel (`dot_list`): one per poster,
// built from "main/scroll_dot.xml". Its `btn_dot` shows an empty dot, and a
// filled one while disabled, which marks the poster shown.
//
//   auto dot = std::make_unique<MainComponents::ScrollDot>();
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/scroll_dot.xml"), {}, window, nullptr, dot.get());
//   dot->InitControls();
//   dotList->AddAt(std::move(dot), i);
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/list_box.h"

namespace MainComponents {

class ScrollDot : public ui::ListContainerElement {
 public:
  // Finds `btn_dot`, once, after the dot was built.
  void InitControls();
  // Null when the skin gave the dot none.
  ui::Control* btn_dot() const { return btnDot_; }

 private:
  ui::Control* btnDot_ = nullptr;
};

}  // namespace MainComponents
