#include "platform/ui/label.h"

#include <algorithm>

#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/render_context.h"
#include "platform/ui/text_style.h"

namespace ui {

namespace {
constexpr std::wstring_view kTextColorNames[4] = {L"normaltextcolor", L"hottextcolor", L"pushedtextcolor",
                                                   L"disabledtextcolor"};
}  // namespace

template <typename Base>
LabelTemplate<Base>::LabelTemplate() : text_style_(kTextLeft | kTextTop | kTextSingleLine | kTextEndEllipsis) {}

template <typename Base>
std::wstring LabelTemplate<Base>::GetText() const {
  if (!text_.empty()) return text_;
  if (!text_id_.empty()) return LookupText(text_id_);
  return std::wstring();
}

template <typename Base>
void LabelTemplate<Base>::SetText(std::wstring_view text) {
  if (text_ == text) return;
  text_ = std::wstring(text);
  if (this->GetFixedWidth() == kSizeAuto || this->GetFixedHeight() == kSizeAuto) this->Arrange();
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetTextId(std::wstring_view id) {
  text_id_ = std::wstring(id);
  if (this->GetFixedWidth() == kSizeAuto || this->GetFixedHeight() == kSizeAuto) this->Arrange();
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetFont(std::wstring_view font_id) {
  font_id_ = std::wstring(font_id);
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetStateTextColor(ControlState state, std::wstring color) {
  if (state == ControlState::kHot) this->EnableHotFade(true);
  text_colors_[static_cast<int>(state)] = std::move(color);
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetTextPadding(const Insets& padding, bool scale) {
  text_padding_ = scale ? ScaleInsets(padding) : padding;
  this->Arrange();
}

template <typename Base>
void LabelTemplate<Base>::SetTextStyle(uint32_t style) {
  text_style_ = style;
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetSingleLine(bool single_line) {
  SetTextStyle(single_line ? (text_style_ | kTextSingleLine) : (text_style_ & ~kTextSingleLine));
}

template <typename Base>
void LabelTemplate<Base>::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  for (int s = 0; s < 4; ++s) {
    if (name == kTextColorNames[s]) {
      SetStateTextColor(static_cast<ControlState>(s), std::wstring(value));
      return;
    }
  }
  if (name == L"text") {
    SetText(value);
  } else if (name == L"textid") {
    SetTextId(value);
  } else if (name == L"font") {
    SetFont(value);
  } else if (name == L"textcolor") {
    SetStateTextColor(ControlState::kNormal, std::wstring(value));
  } else if (name == L"textpadding") {
    SetTextPadding(ParseInsets(value));
  } else if (name == L"align") {
    SetTextStyle(ApplyAlignWords(text_style_, value));
  } else if (name == L"singleline") {
    SetSingleLine(ParseBool(value));
  } else if (name == L"endellipsis") {
    SetTextStyle(ParseBool(value) ? (text_style_ | kTextEndEllipsis) : (text_style_ & ~kTextEndEllipsis));
  } else {
    // "linelimit" and the launcher's effect attributes ("gradient_text",
    // "gradient_outline", "text_shadow", "line_spacing") are kept by the base.
    Base::ApplyMarkupAttribute(name, value);
  }
}

template <typename Base>
Size LabelTemplate<Base>::EstimateText(Size available) {
  std::wstring text = GetText();
  if (text.empty()) return Size{};
  uint32_t style = text_style_;
  const Insets& p = text_padding_;
  std::shared_ptr<const Font> font = GetFontOrDefault(font_id_);
  int limit = 0;
  if (this->GetFixedWidth() >= 0) limit = std::max(1, this->GetFixedWidth() - p.left - p.right);
  Size measured = RenderContext::MeasureText(text, *font, style & ~kTextEndEllipsis, limit);
  if (this->GetFixedWidth() == kSizeAuto && !IsSingleLine() && available.cx > 0 &&
      measured.cx > available.cx - p.left - p.right) {
    measured = RenderContext::MeasureText(text, *font, style, std::max(1, available.cx - p.left - p.right));
  }
  return Size{measured.cx + p.left + p.right, measured.cy + p.top + p.bottom};
}

template <typename Base>
Size LabelTemplate<Base>::EstimateSize(Size available) {
  Size sz = Base::EstimateSize(available);
  bool auto_w = this->GetFixedWidth() == kSizeAuto;
  bool auto_h = this->GetFixedHeight() == kSizeAuto;
  if (auto_w || auto_h) {
    Size t = EstimateText(available);
    if (auto_w) sz.cx = std::max(sz.cx, t.cx);
    if (auto_h) sz.cy = std::max(sz.cy, t.cy);
  }
  return sz;
}

template <typename Base>
std::wstring LabelTemplate<Base>::CurrentTextColor() const {
  const std::wstring* c = &text_colors_[0];
  switch (this->GetState()) {
    case ControlState::kPushed:
      c = !text_colors_[2].empty() ? &text_colors_[2] : &text_colors_[1];
      break;
    case ControlState::kHot:
      c = &text_colors_[1];
      break;
    case ControlState::kDisabled:
      c = &text_colors_[3];
      break;
    default:
      break;
  }
  if (c->empty()) c = &text_colors_[0];
  if (c->empty()) return GetGlobalColors().default_font_color;
  return *c;
}

template <typename Base>
void LabelTemplate<Base>::PaintText(RenderContext& ctx) {
  std::wstring text = GetText();
  if (text.empty()) return;
  Rect rc = this->GetPos();
  rc.Deflate(text_padding_);
  uint32_t style = text_style_;
  std::shared_ptr<const Font> font = GetFontOrDefault(font_id_);
  auto draw = [&](const std::wstring& color_name, int alpha) {
    std::optional<uint32_t> argb = ResolveColor(color_name);
    if (!argb && color_name.empty()) argb = 0xFF000000;  // no colour anywhere: black
    if (!argb) return;  // a name the map lacks draws nothing
    ctx.DrawText(rc, text, *argb, *font, style, alpha);
  };
  ControlState state = this->GetState();
  int hot_alpha = this->GetHotAlpha();
  bool fade = this->IsHotFadeEnabled() && !text_colors_[1].empty() &&
              (state == ControlState::kNormal || state == ControlState::kHot);
  if (fade && hot_alpha < 255) {
    std::wstring normal = text_colors_[0].empty() ? GetGlobalColors().default_font_color : text_colors_[0];
    draw(normal, 255);
    if (hot_alpha > 0) draw(text_colors_[1], hot_alpha);
  } else if (fade) {
    draw(text_colors_[1], 255);
  } else {
    draw(CurrentTextColor(), 255);
  }
}

template class LabelTemplate<Control>;
template class LabelTemplate<Box>;

}  // namespace ui
