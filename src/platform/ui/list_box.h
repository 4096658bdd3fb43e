// ui::ListBox (the `VListBox` element) is a scrollable vertical list of
// items with one selected item at a time; ui::ListContainerElement is its
// item: a container that is also a selectable button (an option on a box),
// so an item may hold labels and images of its own.
//
//   auto list = std::make_unique<ui::ListBox>();
//   auto item = std::make_unique<ui::ListContainerElement>();
//   item->ApplyMarkupAttribute(L"height", L"30");
//   list->Add(std::move(item));
//   list->AttachSelect([](const ui::EventArgs& e) { Pick(e.wparam); return true; });
//   list->SelectItem(0);
//
// A click on an item selects it through its list: the item before is
// deselected, the list scrolls the item into view and raises kSelect with
// wparam the new and lparam the old index; then the item raises kClick. An
// item outside a list behaves as an option (its `group`).
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/scrollable_box.h"

namespace ui {

class ListContainerElement;

class ListBox : public ScrollableBox {
 public:
  explicit ListBox(std::unique_ptr<Layout> layout = std::make_unique<VLayout>());

  std::wstring_view GetType() const override { return L"ListBox"; }

  Control* AddAt(std::unique_ptr<Control> child, size_t index) override;
  bool Remove(Control* child) override;
  void RemoveAll() override;

  int GetCurSel() const { return curSel_; }
  // -1 deselects. False for an index out of range.
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true);
  void EnsureVisible(int index);

  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;

 protected:
  void HandleEvent(const EventArgs& args) override;

 private:
  int curSel_ = -1;
};

class ListContainerElement : public OptionTemplate<Box> {
 public:
  std::wstring_view GetType() const override { return L"ListContainerElement"; }

  ListBox* GetOwner() const { return owner_; }
  void SetOwner(ListBox* owner) { owner_ = owner; }
  // The index in the owner; -1 without one.
  int GetIndex() const;

  void Selected(bool selected, bool triggerEvent = true) override;
  void Activate() override;

 protected:
  void HandleEvent(const EventArgs& args) override;

 private:
  ListBox* owner_ = nullptr;
};

}  // namespace ui
