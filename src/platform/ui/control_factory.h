// The kit's control factory: a new control for a markup element name the
// kit knows (case-sensitive), or null.
//
//   std::unique_ptr<ui::Control> c = ui::CreateControlByName(L"VListBox");   // a ui::ListBox
//
// Besides the elements of the launcher's skins ("Box", "HBox", "VBox",
// "TabBox", "VListBox", "ListContainerElement", "Control", "Label",
// "Button", "Option", "CheckBox", "Combo", "RichEdit", "Progress") the kit
// knows "ListBox", "HListBox", "VirtualListBox", "TileListBox", "TreeView"
// (lists), "TreeNode" (a list item), "HTabBox", "VTabBox" (tab boxes),
// "TileBox", "ChildBox" (boxes), "LabelBox", "ButtonBox", "OptionBox",
// "CheckBoxBox", "ScrollBar", "Slider" and "CircleProgress" (progress bars),
// each made as the nearest control of this kit.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/control.h"

namespace ui {

std::unique_ptr<Control> CreateControlByName(std::wstring_view elementName);

}  // namespace ui
