/*
 * Adds text to a base control. Setters and markup fill in the text or its id, the style bits, the
 * padding, a colour name per state and an optional effect; EstimateText measures from these and
 * PaintText draws from them. State colours are kept as names and resolved at paint, while effect
 * colours are resolved when they are set. effect_ stays null until Effect creates it, and from
 * then on PaintText draws through DrawEffectText.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/render_context.h"
#include "platform/ui/text_style.h"

namespace ui {

namespace {

// Indexed by ControlState value: ApplyMarkupAttribute casts the position to the state, so the
// order here and in the enum must agree.
constexpr std::wstring_view kTextColorNames[4] = {L"normaltextcolor", L"hottextcolor", L"pushedtextcolor",
                                                   L"disabledtextcolor"};

// The items of an effect attribute: split at ",", runs of commas count as
// one, empty items dropped, blanks kept.
std::vector<std::wstring_view> EffectItems(std::wstring_view value) {
  // ",a,, b" gives "a" and " b". A slot left empty therefore shifts the later items down instead
  // of keeping its place. The views point into value and last only as long as its characters.
  std::vector<std::wstring_view> items;
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(L',', start);
    size_t end = comma == std::wstring_view::npos ? value.size() : comma;
    if (end > start) items.push_back(value.substr(start, end - start));
    if (comma == std::wstring_view::npos) break;
    start = comma + 1;
  }
  return items;
}

uint32_t EffectColor(std::wstring_view name) { return ResolveColor(name).value_or(0); }

}  // namespace

template <typename Base>
LabelTemplate<Base>::LabelTemplate() : textStyle_(kTextLeft | kTextTop | kTextSingleLine | kTextEndEllipsis) {}

// Literal text wins over the id, and the id is looked up afresh at each call.
template <typename Base>
std::wstring LabelTemplate<Base>::GetText() const {
  if (!text_.empty()) return text_;
  if (!textId_.empty()) return LookupText(textId_);
  return std::wstring();
}

template <typename Base>
void LabelTemplate<Base>::SetText(std::wstring_view text) {
  if (text_ == text) return;
  text_ = std::wstring(text);
  // The text's size matters to the layout only when a side is automatic; with fixed sides a
  // repaint is enough.
  if (this->GetFixedWidth() == kSizeAuto || this->GetFixedHeight() == kSizeAuto) this->Arrange();
  this->Invalidate();
}

// The id shows only while text_ is empty, so a label given both keeps its literal text.
template <typename Base>
void LabelTemplate<Base>::SetTextId(std::wstring_view id) {
  textId_ = std::wstring(id);
  if (this->GetFixedWidth() == kSizeAuto || this->GetFixedHeight() == kSizeAuto) this->Arrange();
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetFont(std::wstring_view fontId) {
  fontId_ = std::wstring(fontId);
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetStateTextColor(ControlState state, std::wstring color) {
  // The hot colour is what PaintText fades to, so setting it turns the fade on.
  if (state == ControlState::kHot) this->EnableHotFade(true);
  textColors_[static_cast<int>(state)] = std::move(color);
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetTextPadding(const Insets& padding, bool scale) {
  textPadding_ = scale ? ScaleInsets(padding) : padding;
  this->Arrange();
}

template <typename Base>
void LabelTemplate<Base>::SetTextStyle(uint32_t style) {
  textStyle_ = style;
  this->Invalidate();
}

template <typename Base>
void LabelTemplate<Base>::SetSingleLine(bool singleLine) {
  SetTextStyle(singleLine ? (textStyle_ | kTextSingleLine) : (textStyle_ & ~kTextSingleLine));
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
    SetTextStyle(ApplyAlignWords(textStyle_, value));
  } else if (name == L"singleline") {
    SetSingleLine(ParseBool(value));
  } else if (name == L"endellipsis") {
    SetTextStyle(ParseBool(value) ? (textStyle_ | kTextEndEllipsis) : (textStyle_ & ~kTextEndEllipsis));
  } else if (name == L"gradient_text") {
    std::vector<std::wstring_view> items = EffectItems(value);
    // Two colours and two numbers are required; with fewer, the effect is left as it was.
    if (items.size() < 4) return;
    int direction = TextEffect::kDiagonal;
    double angle = 0;
    std::wstring_view third;
    std::optional<int> spacing;
    // The optional items may come in any order, the last of a kind winning: after the first four,
    // "45deg,3,green" sets the angle, the spacing and the third colour.
    for (size_t i = 4; i < items.size(); ++i) {
      std::wstring_view item = items[i];
      if (item == L"vertical") {
        direction = TextEffect::kVertical;
      } else if (item == L"horizontal") {
        direction = TextEffect::kHorizontal;
      } else if (item == L"diagonal") {
        direction = TextEffect::kDiagonal;
      } else if (item.size() >= 4 && item.ends_with(L"deg")) {
        direction = TextEffect::kAngle;
        angle = ParseReal(item);
      } else if (item[0] == L'-' || (item[0] >= L'0' && item[0] <= L'9')) {
        // Whatever starts with a digit or a minus and is not an angle lands here, so a third
        // colour's name cannot begin that way. item[0] exists because EffectItems drops empty
        // items.
        spacing = ParseInt(item);
      } else {
        third = item;
      }
    }
    SetEffectTextGradient(items[0], items[1], ParseReal(items[2]), ParseReal(items[3]), direction, third, angle);
    // Must come after the gradient call, which creates effect_: without one, SetEffectCharSpacing
    // does nothing.
    if (spacing) SetEffectCharSpacing(*spacing);
  } else if (name == L"gradient_outline") {
    std::vector<std::wstring_view> items = EffectItems(value);
    if (items.size() < 3) return;
    bool gradient = !(items.size() > 3 && (items[3] == L"false" || items[3] == L"0"));
    SetEffectOutline(items[0], items[1], ParseInt(items[2]), gradient);
  } else if (name == L"text_shadow") {
    std::vector<std::wstring_view> items = EffectItems(value);
    if (items.size() < 3) return;
    SetEffectShadow(items[0], ParseInt(items[1]), ParseInt(items[2]));
  } else if (name == L"line_spacing") {
    SetEffectLineSpacing(ParseReal(value));
  } else {
    // "linelimit" is kept by the base.
    Base::ApplyMarkupAttribute(name, value);
  }
}

template <typename Base>
void LabelTemplate<Base>::ClearImageCache() {
  Base::ClearImageCache();
  if (effect_) effect_->DropRasters();
}

// Creates the effect on first use and asks for a repaint at each call, so the setters need no
// Invalidate of their own. Code that only reads uses effect_ directly; painting through this
// method would ask for another paint.
template <typename Base>
TextEffect& LabelTemplate<Base>::Effect() {
  if (!effect_) {
    effect_ = CreateTextEffect();
    if (this->GetFixedWidth() == kSizeAuto || this->GetFixedHeight() == kSizeAuto) this->Arrange();
  }
  this->Invalidate();
  return *effect_;
}

template <typename Base>
void LabelTemplate<Base>::SetEffectOutline(std::wstring_view first, std::wstring_view second, int width,
                                           bool gradient) {
  Effect().SetOutline(EffectColor(first), EffectColor(second), width, gradient);
}

template <typename Base>
void LabelTemplate<Base>::SetEffectTextGradient(std::wstring_view first, std::wstring_view second, double a,
                                                double b, int direction, std::wstring_view third, double angle) {
  Effect().SetTextGradient(EffectColor(first), EffectColor(second), static_cast<float>(a), static_cast<float>(b),
                           direction, !third.empty(), third.empty() ? 0 : EffectColor(third),
                           static_cast<float>(angle));
}

template <typename Base>
void LabelTemplate<Base>::SetEffectShadow(std::wstring_view color, int dx, int dy) {
  Effect().SetShadow(EffectColor(color), dx, dy);
}

template <typename Base>
void LabelTemplate<Base>::SetEffectCharSpacing(int spacing) {
  if (!effect_) return;
  Effect().SetCharSpacing(spacing);
  if (this->GetFixedWidth() == kSizeAuto) this->Arrange();
}

template <typename Base>
void LabelTemplate<Base>::SetEffectLineSpacing(double spacing) {
  Effect().SetLineSpacing(static_cast<float>(spacing));
}

template <typename Base>
Size LabelTemplate<Base>::EstimateText(Size available) {
  std::wstring text = GetText();
  if (text.empty()) return Size{};
  uint32_t style = textStyle_;
  const Insets& p = textPadding_;
  std::shared_ptr<const Font> font = GetFontOrDefault(fontId_);
  int limit = 0;
  // Held at 1 or more, so padding wider than the control cannot yield the 0 that is passed when no
  // width is fixed. Width 100 with 10 on each side gives 80.
  if (this->GetFixedWidth() >= 0) limit = std::max(1, this->GetFixedWidth() - p.left - p.right);
  Size measured = RenderContext::MeasureText(text, *font, style & ~kTextEndEllipsis, limit);
  // Second pass for automatic width on several lines: text wider than the space offered is
  // measured again within it. With 200 available and 5 on each side, anything over 190 is
  // remeasured at 190.
  if (this->GetFixedWidth() == kSizeAuto && !IsSingleLine() && available.cx > 0 &&
      measured.cx > available.cx - p.left - p.right) {
    measured = RenderContext::MeasureText(text, *font, style, std::max(1, available.cx - p.left - p.right));
  }
  if (effect_) {
    // The spacing after each character, of the longest line when there are
    // several (lines at LF).
    size_t count = text.size();
    if (!IsSingleLine()) {
      count = 0;
      size_t start = 0;
      while (start <= text.size()) {
        size_t lf = text.find(L'\n', start);
        size_t end = lf == std::wstring::npos ? text.size() : lf;
        count = std::max(count, end - start);
        if (lf == std::wstring::npos) break;
        start = lf + 1;
      }
    }
    // With spacing 2, a line "ab" followed by a line "abcd" adds 4 * 2 = 8. The cap of 1048576
    // characters keeps the cast to int in range.
    measured.cx += effect_->GetCharSpacing() * static_cast<int>(std::min<size_t>(count, 1u << 20));
  }
  return Size{measured.cx + p.left + p.right, measured.cy + p.top + p.bottom};
}

template <typename Base>
Size LabelTemplate<Base>::EstimateSize(Size available) {
  Size sz = Base::EstimateSize(available);
  bool autoW = this->GetFixedWidth() == kSizeAuto;
  bool autoH = this->GetFixedHeight() == kSizeAuto;
  if (autoW || autoH) {
    Size t = EstimateText(available);
    // The text can only enlarge what the base asked for, and only on automatic sides.
    if (autoW) sz.cx = std::max(sz.cx, t.cx);
    if (autoH) sz.cy = std::max(sz.cy, t.cy);
  }
  return sz;
}

// An empty name falls back: pushed to hot, then any state to normal, then to the global default.
template <typename Base>
std::wstring LabelTemplate<Base>::CurrentTextColor() const {
  const std::wstring* c = &textColors_[0];
  switch (this->GetState()) {
    case ControlState::kPushed:
      c = !textColors_[2].empty() ? &textColors_[2] : &textColors_[1];
      break;
    case ControlState::kHot:
      c = &textColors_[1];
      break;
    case ControlState::kDisabled:
      c = &textColors_[3];
      break;
    default:
      break;
  }
  if (c->empty()) c = &textColors_[0];
  if (c->empty()) return GetGlobalColors().defaultFontColor;
  return *c;
}

template <typename Base>
void LabelTemplate<Base>::PaintText(RenderContext& ctx) {
  std::wstring text = GetText();
  if (text.empty()) return;
  Rect rc = this->GetPos();
  rc.Deflate(textPadding_);
  uint32_t style = textStyle_;
  auto draw = [&](const std::wstring& colorName, int alpha) {
    // No colour anywhere: black; a name the map lacks: transparent.
    uint32_t argb = colorName.empty() ? 0xFF000000u : ResolveColor(colorName).value_or(0);
    if (effect_) ctx.DrawEffectText(rc, text, argb, fontId_, style, *effect_);
    else ctx.DrawPlainText(rc, text, argb, fontId_, style, alpha);
  };
  ControlState state = this->GetState();
  int hotAlpha = this->GetHotAlpha();
  // Pushed and disabled are left out, so they switch colour at once. Normal is included because
  // the hot colour may still be fading out in that state.
  bool fade = this->IsHotFadeEnabled() && !textColors_[1].empty() &&
              (state == ControlState::kNormal || state == ControlState::kHot);
  if (fade && hotAlpha < 255) {
    // Cross-fade: the normal colour is drawn first and the hot one over it. At hotAlpha 100 both
    // are drawn, at 0 only the normal, at 255 only the hot. CurrentTextColor is not used, as in
    // the hot state it would already give the hot colour.
    std::wstring normal = textColors_[0].empty() ? GetGlobalColors().defaultFontColor : textColors_[0];
    draw(normal, 255);
    if (hotAlpha > 0) draw(textColors_[1], hotAlpha);
  } else if (fade) {
    draw(textColors_[1], 255);
  } else {
    draw(CurrentTextColor(), 255);
  }
}

// The member bodies live in this source file, so a label on another base needs its own line here,
// or it will not link.
template class LabelTemplate<Control>;
template class LabelTemplate<Box>;

}  // namespace ui
