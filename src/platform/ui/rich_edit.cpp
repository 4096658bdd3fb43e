/*
 * Keeps one line of text with a caret and an anchor, both indices into the text, and turns mouse,
 * key, character and clipboard input into changes of those three. Typed and pasted text goes
 * through ReplaceSel, which filters it, applies the length limit and raises the change event.
 * Painting and hit testing share TextOriginX, which also updates the horizontal scroll so that the
 * caret stays visible. Methods that change the text must leave caret and anchor within it, since
 * GetSel's range is passed straight to substr and erase.
 */
#include "platform/ui/rich_edit.h"

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/render_context.h"
#include "platform/ui/text_style.h"
#include "platform/ui/window.h"
#include "platform/ui/window_host.h"

namespace ui {

namespace {
constexpr int kCaretTimer = -200;
constexpr int kCaretBlinkMs = 500;
// ARGB with alpha 0x80, so about half opaque. PaintText fills it before it draws the text.
constexpr uint32_t kSelectionColor = 0x803399FF;
}  // namespace

RichEdit::RichEdit() {
  NBASE_CHECK_THREAD(0);
  SetCursorType(CursorType::kIBeam);
}

// Cuts the text to the limit: with limit 3, "hello" becomes "hel" and the caret goes to 3. The
// digit and control character filters of ReplaceSel do not run here.
void RichEdit::SetText(std::wstring_view text) {
  NBASE_CHECK_THREAD(0);
  text_ = std::wstring(text);
  if (limit_ > 0 && text_.size() > limit_) text_.resize(limit_);
  caret_ = anchor_ = text_.size();
  scrollX_ = 0;
  Invalidate();
}

// The caret may lie before the anchor after a selection to the left, so the two are ordered here.
// Neither pointer may be null.
void RichEdit::GetSel(size_t* start, size_t* end) const {
  NBASE_CHECK_THREAD(0);
  *start = std::min(caret_, anchor_);
  *end = std::max(caret_, anchor_);
}

// The end argument becomes the caret, even when it is the smaller one. In "hello", SetSel(4, 1)
// puts the anchor at 4 and the caret at 1, and GetSel reports 1 to 4. Indices past the text are
// cut to its length.
void RichEdit::SetSel(size_t start, size_t end) {
  NBASE_CHECK_THREAD(0);
  anchor_ = std::min(start, text_.size());
  caret_ = std::min(end, text_.size());
  Invalidate();
}

std::wstring RichEdit::GetSelText() const {
  NBASE_CHECK_THREAD(0);
  size_t s, e;
  GetSel(&s, &e);
  return text_.substr(s, e - s);
}

void RichEdit::SetPassword(bool password) {
  NBASE_CHECK_THREAD(0);
  password_ = password;
  Invalidate();
}

// Changes only the text and the indices. Callers repaint and raise the change event themselves, so
// that ReplaceSel can delete and insert as one change.
void RichEdit::DeleteSelection() {
  size_t s, e;
  GetSel(&s, &e);
  text_.erase(s, e - s);
  caret_ = anchor_ = s;
}

void RichEdit::ReplaceSel(std::wstring_view text, bool triggerEvent) {
  NBASE_CHECK_THREAD(0);
  std::wstring insert;
  for (wchar_t c : text) {
    // Drops tabs, line breaks and other control characters, which keeps the text on one line: a
    // pasted "a\nb" becomes "ab".
    if (c < 0x20 || c == 0x7F) continue;
    if (numberOnly_ && (c < L'0' || c > L'9')) continue;
    insert.push_back(c);
  }
  size_t s, e;
  GetSel(&s, &e);
  if (limit_ > 0) {
    // The selected characters are about to go, so they count as free room. With limit 6 and
    // "help!" unselected, room is 1 and "xyz" is cut to "x". The inner min gives room 0 when the
    // text is already over the limit; the unsigned subtraction would wrap otherwise.
    size_t room = limit_ - std::min(limit_, text_.size() - (e - s));
    if (insert.size() > room) insert.resize(room);
  }
  // Without a selection, empty or fully refused input ends here, with no repaint and no event.
  if (insert.empty() && s == e) return;
  DeleteSelection();
  text_.insert(caret_, insert);
  caret_ = anchor_ = caret_ + insert.size();
  Invalidate();
  if (triggerEvent) NotifyChange();
}

void RichEdit::NotifyChange() { FireEvent(EventType::kTextChange); }

// Clamps the index, so callers may pass caret_ + 1 at the end of the text. Leaving the anchor in
// place is what extends a selection. The caret is switched on so that it shows at once after a
// move, whatever the blink phase.
void RichEdit::MoveCaret(size_t index, bool extend) {
  caret_ = std::min(index, text_.size());
  if (!extend) anchor_ = caret_;
  caretOn_ = true;
  Invalidate();
}

// A password shows one bullet per character of text_, so an index means the same place in both
// strings and can be used for measuring and hit testing.
std::wstring RichEdit::DisplayText() const {
  return password_ ? std::wstring(text_.size(), L'\u25CF') : text_;
}

Rect RichEdit::TextRect() const {
  Rect rc = rect_;
  rc.Deflate(GetLayout()->padding());
  rc.Deflate(textPadding_);
  return rc;
}

// Text that fits is aligned and not scrolled. Longer text scrolls just far enough to show the
// caret: with a field 100 wide, text 250 wide and the caret at 180, scrollX_ goes from 0 to 81,
// which puts the caret in the last column, 99.
int RichEdit::TextOriginX() {
  Rect rc = TextRect();
  std::wstring shown = DisplayText();
  std::shared_ptr<const Font> font = GetFontOrDefault(fontId_);
  int width = RenderContext::MeasureText(shown, *font, kTextSingleLine, 0).cx;
  if (width <= rc.width()) {
    scrollX_ = 0;
    if (halign_ == 1) return rc.left + (rc.width() - width) / 2;
    if (halign_ == 2) return rc.right - width;
    return rc.left;
  }
  int caretX = RenderContext::TextOffsetAt(shown, *font, caret_);
  if (caretX - scrollX_ > rc.width() - 1) scrollX_ = caretX - rc.width() + 1;
  if (caretX < scrollX_) scrollX_ = caretX;
  // The limit shrinks when text is deleted, so an old scroll value is pulled back here. The extra
  // 1 leaves a column for a caret at the end of the text.
  scrollX_ = std::clamp(scrollX_, 0, std::max(0, width - rc.width() + 1));
  return rc.left - scrollX_;
}

size_t RichEdit::IndexAtX(int x) {
  int origin = TextOriginX();
  return RenderContext::TextIndexAt(DisplayText(), *GetFontOrDefault(fontId_), x - origin);
}

void RichEdit::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  if (name == L"text") {
    SetText(value);
  } else if (name == L"textid") {
    SetText(LookupText(value));
  } else if (name == L"number") {
    numberOnly_ = ParseBool(value);
  } else if (name == L"readonly") {
    readOnly_ = ParseBool(value);
  } else if (name == L"password") {
    SetPassword(ParseBool(value));
  } else if (name == L"wantreturnmsg") {
    wantReturn_ = ParseBool(value);
  } else if (name == L"limittext" || name == L"maxchar") {
    // A negative value becomes 0, which means no limit.
    limit_ = static_cast<size_t>(std::max(0, ParseInt(value)));
  } else if (name == L"font") {
    fontId_ = std::wstring(value);
  } else if (name == L"normaltextcolor" || name == L"textcolor") {
    textColor_ = std::wstring(value);
  } else if (name == L"disabledtextcolor") {
    disabledTextColor_ = std::wstring(value);
  } else if (name == L"caretcolor") {
    caretColor_ = std::wstring(value);
  } else if (name == L"prompttext") {
    promptText_ = std::wstring(value);
  } else if (name == L"prompttextid") {
    promptTextId_ = std::wstring(value);
  } else if (name == L"promptcolor") {
    promptColor_ = std::wstring(value);
  } else if (name == L"textpadding") {
    textPadding_ = ScaleInsets(ParseInsets(value));
  } else if (name == L"focusedimage") {
    focusedImage_.Set(value);
  } else if (name == L"align") {
    // The value is searched for words, so one string can set both directions: "right vcenter"
    // gives halign_ 2 and valign_ 1. A direction that is not named keeps its setting.
    if (value.find(L"left") != std::wstring_view::npos) halign_ = 0;
    if (value.find(L"hcenter") != std::wstring_view::npos) halign_ = 1;
    if (value.find(L"right") != std::wstring_view::npos) halign_ = 2;
    if (value.find(L"top") != std::wstring_view::npos) valign_ = 0;
    if (value.find(L"vcenter") != std::wstring_view::npos) valign_ = 1;
    if (value.find(L"bottom") != std::wstring_view::npos) valign_ = 2;
  } else if (name == L"multiline" || name == L"rich" || name == L"autovscroll" || name == L"autohscroll" ||
             name == L"linespace" || name == L"promptmode" || name == L"wanttab" ||
             name == L"returnmsgwantctrl") {
    // One line of plain text always; these are kept.
    Control::ApplyMarkupAttribute(name, value);
  } else {
    ScrollableBox::ApplyMarkupAttribute(name, value);
    return;
  }
  Invalidate();
}

Size RichEdit::EstimateSize(Size available) {
  NBASE_CHECK_THREAD(0);
  Size sz = ScrollableBox::EstimateSize(available);
  // An automatic height comes from a sample string, not from the content, so an empty field is as
  // high as a filled one. A line of 17 with padding 4 above and below gives 25.
  if (GetFixedHeight() == kSizeAuto) {
    Size line = RenderContext::MeasureText(L"Ag", *GetFontOrDefault(fontId_), kTextSingleLine, 0);
    sz.cy = line.cy + textPadding_.top + textPadding_.bottom;
  }
  return sz;
}

void RichEdit::ClearImageCache() {
  NBASE_CHECK_THREAD(0);
  ScrollableBox::ClearImageCache();
  focusedImage_.Drop();
}

// A disabled field leaves all events to the base class. In an enabled one, the cases below end the
// handling, and key presses without a case of their own stop here too.
void RichEdit::HandleEvent(const EventArgs& args) {
  NBASE_CHECK_THREAD(0);
  if (!IsEnabled()) {
    ScrollableBox::HandleEvent(args);
    return;
  }
  Window* window = GetWindow();
  bool shift = (args.modifiers & kModShift) != 0;
  switch (args.type) {
    case EventType::kButtonDown:
      MoveCaret(IndexAtX(args.pt.x), shift);
      selecting_ = true;
      // With the capture, a drag that leaves the field still reaches kMouseMove and kButtonUp, so
      // selecting_ is reset.
      if (window) window->SetCapture(this);
      return;
    case EventType::kDoubleClick:
      SetSelAll();
      return;
    case EventType::kMouseMove:
      if (selecting_) MoveCaret(IndexAtX(args.pt.x), true);
      return;
    case EventType::kButtonUp:
      selecting_ = false;
      if (window && window->GetCaptureControl() == this) window->ReleaseCapture();
      return;
    case EventType::kSetFocus:
      caretOn_ = true;
      SetTimer(kCaretTimer, kCaretBlinkMs);
      Invalidate();
      return;
    case EventType::kKillFocus:
      caretOn_ = false;
      KillTimer(kCaretTimer);
      Invalidate();
      return;
    case EventType::kChar:
      if (!readOnly_) ReplaceSel(std::wstring(1, static_cast<wchar_t>(args.key)));
      return;
    case EventType::kKeyDown: {
      size_t s, e;
      GetSel(&s, &e);
      bool ctrl = (args.modifiers & kModControl) != 0;
      switch (args.key) {
        case kKeyLeft:
          // Without Shift, a selection collapses to its edge instead of moving by one: with 2 to 4
          // selected, Left goes to 2 and Right to 4.
          MoveCaret(!shift && s != e ? s : (caret_ > 0 ? caret_ - 1 : 0), shift);
          return;
        case kKeyRight:
          MoveCaret(!shift && s != e ? e : caret_ + 1, shift);
          return;
        case kKeyHome:
          MoveCaret(0, shift);
          return;
        case kKeyEnd:
          MoveCaret(text_.size(), shift);
          return;
        case kKeyBack:
        case kKeyDelete:
          if (readOnly_) return;
          // With no selection, one character is selected by moving the anchor, and the deletion
          // below is shared. In "hello" with the caret at 5, Backspace sets the anchor to 4 and
          // leaves "hell". At either end of the text nothing is left to delete, so no event is
          // raised.
          if (s == e) {
            if (args.key == kKeyBack && s > 0) anchor_ = s - 1;
            else if (args.key == kKeyDelete && e < text_.size()) anchor_ = e + 1;
            else return;
          }
          DeleteSelection();
          Invalidate();
          NotifyChange();
          return;
        case kKeyReturn:
          if (wantReturn_) FireEvent(EventType::kReturn);
          return;
        case kKeyA:
          if (ctrl) SetSelAll();
          return;
        case kKeyC:
        case kKeyX:
          // Returning before the clipboard call keeps a password out of it for both keys. In a
          // read-only field Ctrl+X only copies.
          if (!ctrl || s == e || password_) return;
          GetHostPlatform().SetClipboardText(GetSelText());
          if (args.key == kKeyX && !readOnly_) {
            DeleteSelection();
            Invalidate();
            NotifyChange();
          }
          return;
        case kKeyV:
          if (!ctrl || readOnly_) return;
          // As typed: a number field keeps the digits only.
          GetHostPlatform().RequestClipboardText(ToWeakCallback([this](std::wstring text) {
            // The clipboard text can arrive after the key was handled, and the field may have been
            // disabled or made read-only by then, so both are checked again.
            if (IsEnabled() && !readOnly_) ReplaceSel(text);
          }));
          return;
        default:
          return;
      }
    }
    default:
      ScrollableBox::HandleEvent(args);
      return;
  }
}

void RichEdit::OnTimer(int id) {
  NBASE_CHECK_THREAD(0);
  if (id == kCaretTimer) {
    caretOn_ = !caretOn_;
    Invalidate();
    return;
  }
  ScrollableBox::OnTimer(id);
}

void RichEdit::PaintStateImages(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  // If the focused image can't be drawn, the normal state image is painted instead.
  if (IsFocused() && !focusedImage_.empty() && DrawImage(ctx, focusedImage_)) return;
  ScrollableBox::PaintStateImages(ctx);
}

void RichEdit::PaintText(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  Rect rc = TextRect();
  if (rc.IsEmpty()) return;
  std::shared_ptr<const Font> font = GetFontOrDefault(fontId_);
  // Scrolled text starts left of the field and can run past its right side, so drawing is clipped
  // to the text area.
  RenderContext::ScopedClip clip(ctx, rc);
  int lineH = RenderContext::MeasureText(L"Ag", *font, kTextSingleLine, 0).cy;
  int top = valign_ == 0 ? rc.top : valign_ == 2 ? rc.bottom - lineH : rc.top + (rc.height() - lineH) / 2;
  Rect line{rc.left, top, rc.right, top + lineH};
  bool focused = IsFocused();
  if (text_.empty()) {
    // A literal prompt wins over a prompt id.
    std::wstring prompt = !promptText_.empty() ? promptText_ : LookupText(promptTextId_);
    if (!focused && !prompt.empty()) {
      if (std::optional<uint32_t> c = ResolveColor(promptColor_.empty() ? L"#FF999999" : promptColor_)) {
        ctx.DrawText(line, prompt, *c, *font, kTextSingleLine | (halign_ == 1 ? kTextCenter : halign_ == 2 ? kTextRight : kTextLeft));
      }
    }
  }
  std::wstring shown = DisplayText();
  // Taken once and used for selection, text and caret, so the three line up. The call may also
  // change scrollX_.
  int origin = TextOriginX();
  size_t s, e;
  GetSel(&s, &e);
  if (focused && s != e) {
    int x1 = origin + RenderContext::TextOffsetAt(shown, *font, s);
    int x2 = origin + RenderContext::TextOffsetAt(shown, *font, e);
    ctx.FillRect(Rect{x1, line.top, x2, line.bottom}, kSelectionColor);
  }
  if (!shown.empty()) {
    // A disabled field uses its own colour if one is set, then the text colour, then the kit's
    // default. If all are empty the text is black, but a name that can't be resolved leaves the
    // text undrawn.
    const std::wstring& name = !IsEnabled() && !disabledTextColor_.empty() ? disabledTextColor_
                               : !textColor_.empty()                        ? textColor_
                                                                             : GetGlobalColors().defaultFontColor;
    std::optional<uint32_t> argb = name.empty() ? std::optional<uint32_t>(0xFF000000) : ResolveColor(name);
    int width = RenderContext::MeasureText(shown, *font, kTextSingleLine, 0).cx;
    if (argb) ctx.DrawText(Rect{origin, line.top, origin + width + 1, line.bottom}, shown, *argb, *font, kTextSingleLine);
  }
  if (focused && caretOn_) {
    int x = origin + RenderContext::TextOffsetAt(shown, *font, caret_);
    uint32_t c = ResolveColor(caretColor_).value_or(0xFF000000);
    // At least one pixel wide, so scaling can't make the caret vanish.
    ctx.FillRect(Rect{x, line.top, x + std::max(1, ScaleValue(1)), line.bottom}, c);
  }
}

}  // namespace ui
