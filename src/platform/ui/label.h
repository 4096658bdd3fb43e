// Text controls: ui::LabelTemplate<Base> adds a text (or a text id of the
// string table, looked up at every paint), a font, text colours per state,
// a text padding and the text style to a control or a box. `Label` is
// LabelTemplate<Control>; the button, check-box, option and progress
// controls and the list item build on it.
//
//   auto label = std::make_unique<ui::Label>();
//   label->ApplyMarkupAttribute(L"textid", L"STRING_START_GAME");
//   label->ApplyMarkupAttribute(L"font", L"system_16");
//   label->ApplyMarkupAttribute(L"align", L"right top");
//
// Drawing: one line, left and top aligned, with an ellipsis when the text
// does not fit and no clipping, unless the attributes say otherwise. The
// `align` words change the style in the order "left", "center", "right",
// "top", "vcenter", "bottom" (see ui::ApplyAlignWords: "left" and "right"
// alone let the text wrap, "top", "vcenter" and "bottom" make it one line
// again); `singleline` "false" lets the text wrap. The colour: pushed
// falls back to hot, any empty state colour to the normal one, and an empty
// normal one to the `Global` element's default font colour; while the hot
// fade runs the text is drawn in the normal colour and again in the hot
// colour faded.
// An "auto" size is the text's size plus the text padding (or the
// control's own auto size when larger).
//
// Effect text: `gradient_text`, `gradient_outline`, `text_shadow` and
// `line_spacing` give the label a ui::TextEffect (kept for its life), and
// from then on it paints through the effect in every state, with the
// state's text colour, and its auto width grows by the character spacing
// per character (of the longest line when it has several). Their values
// are lists split at "," (runs of commas count as one, empty items are
// dropped, items are not trimmed):
//   gradient_text = first colour, second colour, a, b [, "vertical" |
//     "horizontal" | "diagonal" | <n>"deg" | <spacing> | third colour ...]
//     (fewer than four items: ignored; a later item of a kind wins);
//   gradient_outline = first colour, second colour, width [, "false" | "0"
//     switches the gradient off] (fewer than three: ignored);
//   text_shadow = colour, dx, dy (fewer than three: ignored);
//   line_spacing = a real number.
// Colours are names of the text-colour map (or "#AARRGGBB"); a name the map
// lacks gives transparent.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include <memory>

#include "platform/ui/box.h"
#include "platform/ui/control.h"
#include "platform/ui/text_effect.h"
#include "platform/ui/text_style.h"

namespace ui {

template <typename Base>
class LabelTemplate : public Base {
 public:
  LabelTemplate();

  std::wstring_view GetType() const override {
    if constexpr (std::is_same_v<Base, Box>) return L"LabelBox";
    else return L"Label";
  }

  // The text shown: the text when set, else the text id's text now.
  virtual std::wstring GetText() const;
  virtual void SetText(std::wstring_view text);
  const std::wstring& GetTextId() const { return textId_; }
  virtual void SetTextId(std::wstring_view id);
  const std::wstring& GetFont() const { return fontId_; }
  void SetFont(std::wstring_view fontId);
  const std::wstring& GetStateTextColor(ControlState state) const {
    return textColors_[static_cast<int>(state)];
  }
  void SetStateTextColor(ControlState state, std::wstring color);
  const Insets& GetTextPadding() const { return textPadding_; }
  void SetTextPadding(const Insets& padding, bool scale = true);
  uint32_t GetTextStyle() const { return textStyle_; }
  void SetTextStyle(uint32_t style);
  // The kTextSingleLine bit of the style, which `singleline` and the
  // `align` words set and clear.
  bool IsSingleLine() const { return (textStyle_ & kTextSingleLine) != 0; }
  void SetSingleLine(bool singleLine);

  void ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) override;
  Size EstimateSize(Size available) override;
  // The text's size plus padding for the auto dimensions.
  virtual Size EstimateText(Size available);

  // The effect settings. Each but SetEffectCharSpacing makes the effect
  // when the label has none; SetEffectCharSpacing does nothing without one.
  // Colour names go through the text-colour map (0 for a name it lacks);
  // an empty third colour name means none.
  virtual void SetEffectOutline(std::wstring_view first, std::wstring_view second, int width, bool gradient);
  virtual void SetEffectTextGradient(std::wstring_view first, std::wstring_view second, double a, double b,
                                     int direction, std::wstring_view third, double angle);
  virtual void SetEffectShadow(std::wstring_view color, int dx, int dy);
  virtual void SetEffectCharSpacing(int spacing);
  virtual void SetEffectLineSpacing(double spacing);
  // Null until an effect attribute or setter made one.
  TextEffect* GetEffect() const { return effect_.get(); }

  // Also drops the effect text's kept pixels.
  void ClearImageCache() override;

 protected:
  void PaintText(RenderContext& ctx) override;
  // The colour name the text is drawn in for the current state.
  virtual std::wstring CurrentTextColor() const;

  std::wstring text_;
  std::wstring textId_;
  std::wstring fontId_;
  std::wstring textColors_[4];
  Insets textPadding_;
  uint32_t textStyle_;

 private:
  TextEffect& Effect();
  std::unique_ptr<TextEffect> effect_;
};

extern template class LabelTemplate<Control>;
extern template class LabelTemplate<Box>;

using Label = LabelTemplate<Control>;
using LabelBox = LabelTemplate<Box>;

}  // namespace ui
