/*
 * Keeps one selected index for a scrolling list and keeps the items' own selected flags in step
 * with it. Clicks, arrow keys and direct calls on an item all lead to SelectItem, which moves the
 * index, updates both items, scrolls and raises the event. Adding and removing children shifts the
 * index so that it stays on the same item.
 */
#include "platform/ui/list_box.h"

#include "platform/base/thread_check.h"
#include "platform/ui/window.h"

namespace ui {

ListBox::ListBox(std::unique_ptr<Layout> layout) : ScrollableBox(std::move(layout)) {
  NBASE_CHECK_THREAD(0);
}

Control* ListBox::AddAt(std::unique_ptr<Control> child, size_t index) {
  NBASE_CHECK_THREAD(0);
  Control* raw = ScrollableBox::AddAt(std::move(child), index);
  if (!raw) return nullptr;
  if (auto* item = dynamic_cast<ListContainerElement*>(raw)) item->SetOwner(this);
  int i = GetItemIndex(raw);
  // An item put in at or before the selection pushes it down: with 2 selected, an insert at 1
  // makes it 3, and an insert at 3 changes nothing.
  if (curSel_ >= i && curSel_ >= 0 && GetCount() > 1) ++curSel_;
  return raw;
}

bool ListBox::Remove(Control* child) {
  NBASE_CHECK_THREAD(0);
  // The index has to be read while the child is still in the list. Removing the selected item
  // clears the selection without raising kSelect.
  int i = GetItemIndex(child);
  if (i < 0) return false;
  if (i == curSel_) curSel_ = -1;
  else if (i < curSel_) --curSel_;
  return ScrollableBox::Remove(child);
}

void ListBox::RemoveAll() {
  NBASE_CHECK_THREAD(0);
  curSel_ = -1;
  ScrollableBox::RemoveAll();
}

bool ListBox::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  NBASE_CHECK_THREAD(0);
  if (index < -1 || index >= static_cast<int>(GetCount())) return false;
  if (index == curSel_) return true;
  int old = curSel_;
  // Set before the items are told: their Selected compares itself with this index, and with a
  // stale value it would call back into SelectItem instead of just changing its flag.
  curSel_ = index;
  if (old >= 0) {
    if (auto* s = dynamic_cast<Selectable*>(GetItemAt(static_cast<size_t>(old)))) s->Selected(false, false);
  }
  if (index >= 0) {
    Control* item = GetItemAt(static_cast<size_t>(index));
    if (auto* s = dynamic_cast<Selectable*>(item)) s->Selected(true, false);
    EnsureVisible(index);
    if (takeFocus) item->SetFocus();
  }
  if (triggerEvent) FireEvent(EventType::kSelect, index, old);
  return true;
}

void ListBox::EnsureVisible(int index) {
  NBASE_CHECK_THREAD(0);
  Control* item = GetItemAt(static_cast<size_t>(index));
  if (!item || GetViewRect().IsEmpty()) return;
  ScrollableBox::EnsureVisible(item->GetPos());
}

void ListBox::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  // "scrollselect" is kept by the base.
  ScrollableBox::ApplyMarkupAttribute(name, value);
}

void ListBox::HandleEvent(const EventArgs& args) {
  NBASE_CHECK_THREAD(0);
  // With the keyboard switched off (`keyboard` "false") the arrow keys
  // leave the selection alone.
  if (args.type == EventType::kKeyDown && IsKeyboardEnabled() && GetCount() > 0) {
    if (args.key == kKeyUp && curSel_ > 0) {
      SelectItem(curSel_ - 1);
      return;
    }
    // With nothing selected, -1 + 1 = 0 makes the down key pick the first item. At either end the
    // key falls through to the base.
    if (args.key == kKeyDown && curSel_ + 1 < static_cast<int>(GetCount())) {
      SelectItem(curSel_ + 1);
      return;
    }
  }
  ScrollableBox::HandleEvent(args);
}

int ListContainerElement::GetIndex() const {
  NBASE_CHECK_THREAD(0);
  return owner_ ? owner_->GetItemIndex(this) : -1;
}

void ListContainerElement::Selected(bool selected, bool triggerEvent) {
  NBASE_CHECK_THREAD(0);
  if (owner_) {
    // Through the list, so it keeps one selected item.
    int index = GetIndex();
    if (selected && owner_->GetCurSel() != index) {
      owner_->SelectItem(index, false, triggerEvent);
      return;
    }
    if (!selected && owner_->GetCurSel() == index) {
      owner_->SelectItem(-1, false, triggerEvent);
      return;
    }
    // The index already agrees, so just the flag changes. No event is raised here even if asked
    // for, as kSelect comes from the list.
    CheckBoxTemplate<Box>::Selected(selected, false);
    return;
  }
  OptionTemplate<Box>::Selected(selected, triggerEvent);
}

void ListContainerElement::Activate() {
  NBASE_CHECK_THREAD(0);
  if (!IsEnabled()) return;
  if (!owner_) {
    OptionTemplate<Box>::Activate();
    return;
  }
  // A kSelect handler may destroy this item, so the token is checked before the click part touches
  // it.
  auto alive = AliveToken();
  owner_->SelectItem(GetIndex(), false, true);
  if (alive()) ButtonTemplate<Box>::Activate();
}

void ListContainerElement::HandleEvent(const EventArgs& args) {
  NBASE_CHECK_THREAD(0);
  // A key pressed on an item goes to its list, where the arrows move the selection.
  if (args.type == EventType::kKeyDown && owner_) {
    static_cast<Control*>(owner_)->SendInput(args);
    return;
  }
  OptionTemplate<Box>::HandleEvent(args);
}

}  // namespace ui
