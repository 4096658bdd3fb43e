// Clickable controls: ui::ButtonTemplate<Base> (a label that is hot under
// the mouse, pushed while pressed, and raises kClick when released over
// it), ui::CheckBoxTemplate<Base> (a button that toggles selected, raising
// kSelect or kUnselect) and ui::OptionTemplate<Base> (a check box that,
// once selected, deselects the other members of its `group` in the
// window). `Button`, `CheckBox` and `Option` are the Control-based ones.
//
//   auto ok = std::make_unique<ui::Button>();
//   ok->ApplyMarkupAttribute(L"name", L"btn_ok");
//   ok->AttachClick([](const ui::EventArgs& e) { Confirm(); return true; });
//
// Buttons centre one line of text both ways with an ellipsis and a text
// padding of 0, 0, 0, 5 (scaled). While selected, the selected colours and
// images replace the normal ones (each state falling back to the selected
// normal one); without any, the normal look stays.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>

#include "platform/ui/label.h"

namespace ui {

template <typename Base>
class ButtonTemplate : public LabelTemplate<Base> {
 public:
  ButtonTemplate();

  std::wstring_view GetType() const override {
    if constexpr (std::is_same_v<Base, Box>) return L"ButtonBox";
    else return L"Button";
  }
  bool AcceptsFocus() const override { return this->IsKeyboardEnabled(); }

  // What a click does: raises kClick (subclasses select first).
  virtual void Activate();

 protected:
  void HandleEvent(const EventArgs& args) override;
};

// What option groups and lists call on their members.
class Selectable {
 public:
  virtual ~Selectable() = default;
  virtual bool IsSelected() const = 0;
  // Raises kSelect/kUnselect when triggerEvent and the state changed.
  virtual void Selected(bool selected, bool triggerEvent = true) = 0;
};

template <typename Base>
class CheckBoxTemplate : public ButtonTemplate<Base>, public Selectable {
 public:
  std::wstring_view GetType() const override {
    if constexpr (std::is_same_v<Base, Box>) return L"CheckBoxBox";
    else return L"CheckBox";
  }
  bool IsSelected() const override { return selected_; }
  void Selected(bool selected, bool triggerEvent = true) override;
  void Activate() override;

  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  void ClearImageCache() override;

 protected:
  void PaintStateColors(RenderContext& ctx) override;
  void PaintStateImages(RenderContext& ctx) override;
  std::wstring CurrentTextColor() const override;

  bool selected_ = false;
  std::wstring selectedColors_[4];
  ImageSlot selectedImages_[4];
  ImageSlot selectedForeImages_[4];
  std::wstring selectedTextColor_;
};

template <typename Base>
class OptionTemplate : public CheckBoxTemplate<Base> {
 public:
  ~OptionTemplate() override;

  std::wstring_view GetType() const override {
    if constexpr (std::is_same_v<Base, Box>) return L"OptionBox";
    else return L"Option";
  }
  const std::wstring& GetGroup() const { return group_; }
  void SetGroup(std::wstring_view group);
  void Selected(bool selected, bool triggerEvent = true) override;
  void Activate() override;

  void SetWindow(Window* window, Box* parent) override;
  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;

 private:
  std::wstring group_;
};

extern template class ButtonTemplate<Control>;
extern template class ButtonTemplate<Box>;
extern template class CheckBoxTemplate<Control>;
extern template class CheckBoxTemplate<Box>;
extern template class OptionTemplate<Control>;
extern template class OptionTemplate<Box>;

using Button = ButtonTemplate<Control>;
using CheckBox = CheckBoxTemplate<Control>;
using Option = OptionTemplate<Control>;
using ButtonBox = ButtonTemplate<Box>;
using CheckBoxBox = CheckBoxTemplate<Box>;
using OptionBox = OptionTemplate<Box>;

}  // namespace ui
