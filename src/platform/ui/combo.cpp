/*
 * Keeps the items in a ListBox that the combo owns outside its own child tree, and lends that list
 * to the window as a popup while it is open. A pick in the list comes back through the handler set
 * in the constructor, which closes the popup and raises the combo's own kSelect. The selection is
 * stored in the list alone, and GetText derives the shown text from it on each call. dropped_
 * tracks whether the popup is up, and is cleared by HideDropList or by the callback given to the
 * window.
 */
#include "platform/ui/combo.h"

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/label.h"
#include "platform/ui/render_context.h"
#include "platform/ui/text_style.h"
#include "platform/ui/window.h"

namespace ui {

Combo::Combo() : list_(std::make_unique<ListBox>()), dropSize_{0, ScaleValue(150)} {
  NBASE_CHECK_THREAD(0);
  // Capturing this holds because the combo owns the list. The list is hidden before the event is
  // raised, so a handler on the combo already finds it closed; the new and old index are passed on
  // unchanged.
  list_->AttachSelect([this](const EventArgs& e) {
    HideDropList();
    Invalidate();
    FireEvent(EventType::kSelect, e.wparam, e.lparam);
    return true;
  });
}

Combo::~Combo() {
  NBASE_CHECK_THREAD(0);
  // Must come before the reset, or the window would keep a popup pointer to a destroyed list.
  HideDropList();
  list_.reset();
}

Control* Combo::Add(std::unique_ptr<Control> child) {
  NBASE_CHECK_THREAD(0);
  return AddAt(std::move(child), list_->GetCount());
}

Control* Combo::AddAt(std::unique_ptr<Control> child, size_t index) {
  NBASE_CHECK_THREAD(0);
  Control* raw = list_->AddAt(std::move(child), index);
  Arrange();
  return raw;
}

bool Combo::Remove(Control* child) {
  NBASE_CHECK_THREAD(0);
  return list_->Remove(child);
}

void Combo::RemoveAll() {
  NBASE_CHECK_THREAD(0);
  // list_ is null only once the destructor has reset it, which is the case this test covers.
  if (list_) list_->RemoveAll();
}

bool Combo::SelectItem(int index, bool triggerEvent) {
  NBASE_CHECK_THREAD(0);
  // Read before the selection changes, since it is needed both as lparam and to tell a real
  // change. Selecting the current index again succeeds but raises nothing.
  int old = list_->GetCurSel();
  if (!list_->SelectItem(index, false, false)) return false;
  Invalidate();
  if (triggerEvent && old != index) FireEvent(EventType::kSelect, index, old);
  return true;
}

std::wstring Combo::GetText() const {
  NBASE_CHECK_THREAD(0);
  int sel = list_->GetCurSel();
  if (sel < 0) return std::wstring();
  Control* item = list_->GetItemAt(static_cast<size_t>(sel));
  // Items with text come in two kinds, based on Box or on Control, so both casts are tried. An
  // item of neither kind gives "".
  if (auto* labelBox = dynamic_cast<LabelTemplate<Box>*>(item)) return labelBox->GetText();
  if (auto* label = dynamic_cast<LabelTemplate<Control>*>(item)) return label->GetText();
  return std::wstring();
}

void Combo::ShowDropList() {
  NBASE_CHECK_THREAD(0);
  Window* window = GetWindow();
  if (!window || dropped_) return;
  dropped_ = true;
  // A drop width of 0, the initial value, means as wide as the combo itself.
  int width = dropSize_.cx > 0 ? dropSize_.cx : rect_.width();
  // The list is as tall as its items (padding included), at most the drop size.
  const Insets& p = list_->GetLayout()->padding();
  // Hidden items are left out of the measure. Three 20-high items with padding 2 above and below
  // need 64, which is under the initial limit of 150 at a scale of one.
  Size content = list_->GetLayout()->EstimateContent(
      [&] {
        std::vector<Control*> v;
        for (size_t i = 0; i < list_->GetCount(); ++i) {
          if (list_->GetItemAt(i)->IsVisible()) v.push_back(list_->GetItemAt(i));
        }
        return v;
      }(),
      Size{width, dropSize_.cy});
  int height = std::min(dropSize_.cy, content.cy + p.top + p.bottom);
  const Insets& m = list_->GetMargin();
  // With popupTop_ the list ends at the combo's top edge, otherwise it starts at the bottom edge.
  // The margin is then taken off inside this rectangle.
  Rect rc = popupTop_ ? Rect{rect_.left, rect_.top - height, rect_.left + width, rect_.top}
                       : Rect{rect_.left, rect_.bottom, rect_.left + width, rect_.bottom + height};
  rc.Deflate(m);
  list_->SetPos(rc);
  // Follows SetPos, because which items are in view depends on the list's size.
  list_->EnsureVisible(list_->GetCurSel());
  // Lets the window close the popup by itself, as on a press outside. If dropped_ stayed true, the
  // next ShowDropList would return without opening.
  window->SetPopup(list_.get(), [this] {
    dropped_ = false;
    Invalidate();
  });
  window->InvalidateAll();
}

void Combo::HideDropList() {
  NBASE_CHECK_THREAD(0);
  if (!dropped_) return;
  dropped_ = false;
  // The popup is released only if it is still this list, so another control's popup stays open.
  if (Window* window = GetWindow(); window && window->GetPopup() == list_.get()) {
    window->SetPopup(nullptr, nullptr);
    window->InvalidateAll();
  }
}

void Combo::SetWindow(Window* window, Box* parent) {
  NBASE_CHECK_THREAD(0);
  // Has to run while GetWindow still returns the old window; afterwards the popup would be looked
  // for in the new one.
  if (window != GetWindow()) HideDropList();
  Box::SetWindow(window, parent);
  // The list is not in the tree: its events stay with the combo.
  list_->SetWindow(window, nullptr);
}

void Combo::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  // The value is a whole attribute list meant for the list. So a bkcolor inside dropbox colours
  // the list, while a bkcolor on the combo falls through to Box.
  if (name == L"dropbox") {
    list_->ApplyAttributeList(value);
  } else if (name == L"vscrollbar" || name == L"hscrollbar" || name == L"vscrollbarstyle" ||
             name == L"hscrollbarstyle") {
    list_->ApplyMarkupAttribute(name, value);
  } else if (name == L"dropboxsize") {
    dropSize_ = ScaleSize(ParseSizePair(value));
  } else if (name == L"popuptop") {
    popupTop_ = ParseBool(value);
  } else if (name == L"font") {
    fontId_ = std::wstring(value);
  } else if (name == L"normaltextcolor" || name == L"textcolor") {
    textColor_ = std::wstring(value);
  } else if (name == L"disabledtextcolor") {
    disabledTextColor_ = std::wstring(value);
  } else if (name == L"textpadding") {
    textPadding_ = ScaleInsets(ParseInsets(value));
  } else {
    Box::ApplyMarkupAttribute(name, value);
  }
}

void Combo::ClearImageCache() {
  NBASE_CHECK_THREAD(0);
  Box::ClearImageCache();
  // The list is not among the combo's children, so the pass through Box doesn't reach it.
  list_->ClearImageCache();
}

void Combo::HandleEvent(const EventArgs& args) {
  NBASE_CHECK_THREAD(0);
  if (!IsEnabled()) return;
  if (args.type == EventType::kButtonDown) {
    if (dropped_) HideDropList();
    else ShowDropList();
    return;
  }
  if (args.type == EventType::kKeyDown) {
    // With nothing selected the index is -1, so Down picks item 0. At the last of three items 3 <
    // 3 fails, and the key goes on to Box.
    if (args.key == kKeyDown && GetCurSel() + 1 < static_cast<int>(GetItemCount())) {
      SelectItem(GetCurSel() + 1);
      return;
    }
    if (args.key == kKeyUp && GetCurSel() > 0) {
      SelectItem(GetCurSel() - 1);
      return;
    }
    if (args.key == kKeyEscape && dropped_) {
      HideDropList();
      return;
    }
  }
  Box::HandleEvent(args);
}

void Combo::PaintText(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  std::wstring text = GetText();
  if (text.empty()) return;
  Rect rc = rect_;
  rc.Deflate(textPadding_);
  // A disabled combo uses its disabled colour if one is set, then the text colour, then the global
  // default. If all are empty the text is opaque black, while a name that doesn't resolve draws no
  // text.
  const std::wstring& name =
      !IsEnabled() && !disabledTextColor_.empty() ? disabledTextColor_
      : !textColor_.empty()                        ? textColor_
                                                    : GetGlobalColors().defaultFontColor;
  std::optional<uint32_t> argb = name.empty() ? std::optional<uint32_t>(0xFF000000) : ResolveColor(name);
  if (!argb) return;
  ctx.DrawText(rc, text, *argb, *GetFontOrDefault(fontId_), kTextVCenter | kTextSingleLine | kTextEndEllipsis);
}

}  // namespace ui
