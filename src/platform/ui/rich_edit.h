// ui::RichEdit, the kit's edit field: one line of plain text with a caret,
// a selection, and typing, deleting and caret keys, Ctrl+C, Ctrl+X and
// Ctrl+V with the host's clipboard; `number` "true" lets only digits be
// typed or pasted; `wantreturnmsg` "true" raises kReturn for the
// Return key. Every change the user makes raises kTextChange; SetText does
// not. Text arrives as kChar events (the GTK host feeds them from its input
// method, tests send them).
//
//   auto edit = std::make_unique<ui::RichEdit>();
//   edit->ApplyMarkupAttribute(L"number", L"true");
//   edit->SetText(L"512");
//   edit->AttachTextChange([](const ui::EventArgs& e) { return true; });
//
// While focused the field shows `focusedimage` (if set) instead of its
// state image, and a blinking caret. With an empty text and no focus it
// shows the prompt text (`prompttext`/`prompttextid`) in `promptcolor`.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>

#include "platform/ui/scrollable_box.h"

namespace ui {

class RichEdit : public ScrollableBox {
 public:
  RichEdit();

  std::wstring_view GetType() const override { return L"RichEdit"; }
  bool AcceptsFocus() const override { return IsEnabled(); }

  const std::wstring& GetText() const { return text_; }
  // Replaces the text; the caret goes to the end. No kTextChange.
  void SetText(std::wstring_view text);
  // The selection as [start, end) character indices; start == end is the
  // caret alone.
  void GetSel(size_t* start, size_t* end) const;
  void SetSel(size_t start, size_t end);
  void SetSelAll() { SetSel(0, text_.size()); }
  std::wstring GetSelText() const;
  // Replaces the selection as typing would (digits only in number mode),
  // without the change event when triggerEvent is false.
  void ReplaceSel(std::wstring_view text, bool triggerEvent = true);
  size_t GetCaret() const { return caret_; }

  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool IsNumberOnly() const { return numberOnly_; }
  void SetNumberOnly(bool numberOnly) { numberOnly_ = numberOnly; }
  bool IsPassword() const { return password_; }
  void SetPassword(bool password);
  // At most this many characters; 0 means no limit.
  void SetLimitText(size_t limit) { limit_ = limit; }
  const std::wstring& GetFont() const { return fontId_; }

  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  Size EstimateSize(Size available) override;
  void ClearImageCache() override;

 protected:
  void HandleEvent(const EventArgs& args) override;
  void OnTimer(int id) override;
  void PaintStateImages(RenderContext& ctx) override;
  void PaintText(RenderContext& ctx) override;

 private:
  std::wstring DisplayText() const;
  Rect TextRect() const;
  // The x of the text's start, keeping the caret in view.
  int TextOriginX();
  size_t IndexAtX(int x);
  void MoveCaret(size_t index, bool extend);
  void DeleteSelection();
  void NotifyChange();

  std::wstring text_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
  int scrollX_ = 0;
  bool readOnly_ = false;
  bool numberOnly_ = false;
  bool password_ = false;
  bool wantReturn_ = false;
  size_t limit_ = 0;
  bool selecting_ = false;
  bool caretOn_ = false;
  std::wstring fontId_;
  std::wstring textColor_;
  std::wstring disabledTextColor_;
  std::wstring caretColor_;
  std::wstring promptText_;
  std::wstring promptTextId_;
  std::wstring promptColor_;
  Insets textPadding_;
  int halign_ = 0;  // 0 left, 1 centre, 2 right
  int valign_ = 1;  // 0 top, 1 centre, 2 bottom
  ImageSlot focusedImage_;
};

}  // namespace ui
