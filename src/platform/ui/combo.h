// ui::Combo, a drop-down list: the box shows the selected item's text; a
// press opens the list (a ui::ListBox holding the combo's items) below the
// box, over everything else in the window; picking an item closes it and
// raises kSelect on the combo (wparam the new, lparam the old index). A
// press outside the open list closes it without a pick.
//
//   auto combo = std::make_unique<ui::Combo>();
//   combo->ApplyMarkupAttribute(L"dropbox", L"bkcolor='graye5' padding='2,2,2,2'");
//   combo->Add(std::move(item));          // items go into the list
//   combo->SelectItem(0, false);
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/list_box.h"

namespace ui {

class Combo : public Box {
 public:
  Combo();
  ~Combo() override;

  std::wstring_view GetType() const override { return L"Combo"; }
  bool AcceptsFocus() const override { return IsKeyboardEnabled(); }

  // Items go into the drop-down list; Add appends to it.
  Control* Add(std::unique_ptr<Control> child) override;
  Control* AddAt(std::unique_ptr<Control> child, size_t index) override;
  bool Remove(Control* child) override;
  void RemoveAll() override;

  ListBox* GetListBox() const { return list_.get(); }
  size_t GetItemCount() const { return list_->GetCount(); }
  int GetCurSel() const { return list_->GetCurSel(); }
  bool SelectItem(int index, bool triggerEvent = true);
  // The selected item's text; "" when none.
  std::wstring GetText() const;

  bool IsDropped() const { return dropped_; }
  void ShowDropList();
  void HideDropList();

  void SetWindow(Window* window, Box* parent) override;
  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  void ClearImageCache() override;

 protected:
  void HandleEvent(const EventArgs& args) override;
  void PaintText(RenderContext& ctx) override;

 private:
  std::unique_ptr<ListBox> list_;
  Size dropSize_;
  bool popupTop_ = false;
  bool dropped_ = false;
  std::wstring fontId_;
  std::wstring textColor_;
  std::wstring disabledTextColor_;
  Insets textPadding_;
};

}  // namespace ui
