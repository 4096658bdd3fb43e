/*
 * Turns a markup element name into a newly allocated control by comparing it, one exact match
 * after another, with the names the kit knows. The caller owns the result. Several names share one
 * class, so the control returned does not tell which spelling was asked for.
 */
#include "platform/ui/control_factory.h"

#include "platform/base/thread_check.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/combo.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/progress.h"
#include "platform/ui/rich_edit.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/scrollable_box.h"

namespace ui {

std::unique_ptr<Control> CreateControlByName(std::wstring_view n) {
  NBASE_CHECK_THREAD(0);
  if (n == L"Control") return std::make_unique<Control>();
  if (n == L"Box" || n == L"TileBox" || n == L"ChildBox") return std::make_unique<Box>();
  if (n == L"HBox") return std::make_unique<HBox>();
  if (n == L"VBox") return std::make_unique<VBox>();
  if (n == L"TabBox" || n == L"HTabBox" || n == L"VTabBox") return std::make_unique<TabBox>();
  // These five names all give a list with a vertical layout; a tree or tile list therefore stacks
  // its items just as VListBox does. ListBox takes ownership of the layout it is given, and only
  // that argument sets HListBox apart.
  if (n == L"VListBox" || n == L"ListBox" || n == L"VirtualListBox" || n == L"TileListBox" || n == L"TreeView") {
    return std::make_unique<ListBox>(std::make_unique<VLayout>());
  }
  if (n == L"HListBox") return std::make_unique<ListBox>(std::make_unique<HLayout>());
  if (n == L"ListContainerElement" || n == L"TreeNode") return std::make_unique<ListContainerElement>();
  if (n == L"Label") return std::make_unique<Label>();
  if (n == L"LabelBox") return std::make_unique<LabelBox>();
  if (n == L"Button") return std::make_unique<Button>();
  if (n == L"ButtonBox") return std::make_unique<ButtonBox>();
  if (n == L"Option") return std::make_unique<Option>();
  if (n == L"OptionBox") return std::make_unique<OptionBox>();
  if (n == L"CheckBox") return std::make_unique<CheckBox>();
  if (n == L"CheckBoxBox") return std::make_unique<CheckBoxBox>();
  if (n == L"Combo") return std::make_unique<Combo>();
  if (n == L"RichEdit") return std::make_unique<RichEdit>();
  if (n == L"Progress" || n == L"Slider" || n == L"CircleProgress") return std::make_unique<Progress>();
  if (n == L"ScrollBar") return std::make_unique<ScrollBar>(false);
  // A name in the wrong case, such as "hbox", ends up here too, so callers must test for null
  // before using the result.
  return nullptr;
}

}  // namespace ui
