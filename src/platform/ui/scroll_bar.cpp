/*
 * Keeps a scroll position between 0 and a range, draws it as a thumb on a track, and turns presses
 * and drags back into positions. Painting and hit testing compute the thumb from the same fields,
 * so what is drawn is what can be grabbed. A press or drag goes through SetScrollPos, which tells
 * the owning box; the box sets the same value back on the bar, and the equality test there ends
 * the round trip.
 */
#include "platform/ui/scroll_bar.h"

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/scrollable_box.h"
#include "platform/ui/window.h"

namespace ui {

namespace {
// The index is the slot in each image array and must match the ControlState values, which
// PaintStateImages uses as an index.
constexpr std::wstring_view kStates[4] = {L"normal", L"hot", L"pushed", L"disabled"};

// "thumbhotimage" -> (thumb_images, 1)
bool MatchStateImage(std::wstring_view name, std::wstring_view prefix, int* state) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::wstring_view rest = name.substr(prefix.size());
  for (int s = 0; s < 4; ++s) {
    // The 5 is the length of "image". For "thumbhotimage" the rest is "hotimage", 3 + 5 letters,
    // so the state is 1; the exact length keeps longer names from matching.
    if (rest.size() == kStates[s].size() + 5 && rest.substr(0, kStates[s].size()) == kStates[s] &&
        rest.substr(kStates[s].size()) == L"image") {
      *state = s;
      return true;
    }
  }
  return false;
}
}  // namespace

ScrollBar::ScrollBar(bool horizontal) : horizontal_(horizontal) {
  NBASE_CHECK_THREAD(0);
  lineSize_ = ScaleValue(30);
  if (horizontal) SetFixedHeight(14);
  else SetFixedWidth(14);
}

void ScrollBar::SetScrollRange(int range) {
  NBASE_CHECK_THREAD(0);
  range_ = std::max(0, range);
  // The owner is not told of this cut; the box's SetPos settles its own position first and sets it
  // here right after.
  pos_ = std::clamp(pos_, 0, range_);
  Invalidate();
}

void ScrollBar::SetScrollPos(int pos) {
  NBASE_CHECK_THREAD(0);
  pos = std::clamp(pos, 0, range_);
  if (pos == pos_) return;
  pos_ = pos;
  Invalidate();
  if (owner_) owner_->OnScrollBarMoved(this, pos_);
}

// Each arrow button is as long as the bar is thick: a bar 14 wide and 200 high with both buttons
// leaves a track of 172.
Rect ScrollBar::TrackRect() const {
  Rect r = rect_;
  int thickness = horizontal_ ? r.height() : r.width();
  if (horizontal_) {
    if (showButton1_) r.left += thickness;
    if (showButton2_) r.right -= thickness;
  } else {
    if (showButton1_) r.top += thickness;
    if (showButton2_) r.bottom -= thickness;
  }
  return r;
}

Rect ScrollBar::GetThumbRect() const {
  NBASE_CHECK_THREAD(0);
  Rect track = TrackRect();
  int len = horizontal_ ? track.width() : track.height();
  // Also keeps a range of 0 out of the division below.
  if (len <= 0 || range_ <= 0) return Rect{};
  int page = pageSize_ > 0 ? pageSize_ : len;
  int thickness = horizontal_ ? track.height() : track.width();
  // The thumb takes page / (page + range) of the track: 172 * 200 / 600 = 57 for a page of 200 and
  // a range of 400. It is at least as long as the bar is thick, unless the track is shorter. The
  // products are 64-bit because they can pass the int limit.
  int thumb = std::max(std::min(len, thickness), static_cast<int>(static_cast<int64_t>(len) * page / (page + range_)));
  // Only the free length is spread over the range, so the thumb meets the track's end at pos_ ==
  // range_. Position 120 of 400 gives 115 * 120 / 400 = 34.
  int offset = static_cast<int>(static_cast<int64_t>(len - thumb) * pos_ / range_);
  if (horizontal_) return Rect{track.left + offset, track.top, track.left + offset + thumb, track.bottom};
  return Rect{track.left, track.top + offset, track.right, track.top + offset + thumb};
}

void ScrollBar::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  int state = 0;
  if (MatchStateImage(name, L"thumb", &state)) {
    thumbImages_[state].Set(value);
  } else if (MatchStateImage(name, L"bk", &state)) {
    bkImages_[state].Set(value);
  } else if (MatchStateImage(name, L"button1", &state)) {
    button1Images_[state].Set(value);
  } else if (MatchStateImage(name, L"button2", &state)) {
    button2Images_[state].Set(value);
  } else if (name == L"hor") {
    horizontal_ = ParseBool(value);
  } else if (name == L"linesize") {
    lineSize_ = ScaleValue(ParsePixels(value));
  } else if (name == L"range") {
    SetScrollRange(ParseInt(value));
  } else if (name == L"value") {
    // Clamped to the range known so far, so "range" must come before "value" in the markup.
    SetScrollPos(ParseInt(value));
  } else if (name == L"showbutton1") {
    showButton1_ = ParseBool(value);
  } else if (name == L"showbutton2") {
    showButton2_ = ParseBool(value);
  } else {
    // "railnormalimage" and the other rail images, "autohidescroll" and
    // "fadealpha" are kept.
    Control::ApplyMarkupAttribute(name, value);
  }
  Invalidate();
}

void ScrollBar::ClearImageCache() {
  NBASE_CHECK_THREAD(0);
  Control::ClearImageCache();
  for (ImageSlot* set : {thumbImages_, bkImages_, button1Images_, button2Images_}) {
    for (int s = 0; s < 4; ++s) set[s].Drop();
  }
}

void ScrollBar::HandleEvent(const EventArgs& args) {
  NBASE_CHECK_THREAD(0);
  if (!IsEnabled()) return;
  Window* window = GetWindow();
  auto along = [&](Point p) { return horizontal_ ? p.x : p.y; };
  switch (args.type) {
    case EventType::kButtonDown:
    case EventType::kDoubleClick: {
      Rect thumb = GetThumbRect();
      Rect track = TrackRect();
      if (thumb.Contains(args.pt)) {
        dragging_ = true;
        // Moves are measured from this start, not from the last event, so rounding does not add up
        // over a drag.
        dragStart_ = args.pt;
        dragStartPos_ = pos_;
        if (window) window->SetCapture(this);
      } else if (track.Contains(args.pt)) {
        int page = pageSize_ > 0 ? pageSize_ : (horizontal_ ? track.width() : track.height());
        SetScrollPos(along(args.pt) < along(Point{thumb.left, thumb.top}) ? pos_ - page : pos_ + page);
      } else if (along(args.pt) < along(Point{track.left, track.top})) {
        SetScrollPos(pos_ - lineSize_);
      } else {
        SetScrollPos(pos_ + lineSize_);
      }
      SetState(ControlState::kPushed);
      break;
    }
    case EventType::kButtonUp:
      dragging_ = false;
      // Only a press on the thumb takes the capture, so the bar may not hold it here.
      if (window && window->GetCaptureControl() == this) window->ReleaseCapture();
      SetState(rect_.Contains(args.pt) ? ControlState::kHot : ControlState::kNormal);
      break;
    case EventType::kMouseMove:
      if (dragging_) {
        Rect track = TrackRect();
        Rect thumb = GetThumbRect();
        int freeLen = (horizontal_ ? track.width() - thumb.width() : track.height() - thumb.height());
        // A thumb that fills its track cannot move, and freeLen is the divisor. Otherwise a drag
        // of 23 pixels with 115 free moves 23 * 400 / 115 = 80 units.
        if (freeLen > 0) {
          int moved = along(args.pt) - along(dragStart_);
          SetScrollPos(dragStartPos_ + static_cast<int>(static_cast<int64_t>(moved) * range_ / freeLen));
        }
      } else {
        bool hot = GetThumbRect().Contains(args.pt);
        if (hot != thumbHot_) {
          thumbHot_ = hot;
          Invalidate();
        }
      }
      break;
    case EventType::kMouseWheel:
      // The box scrolls by its own unit, not by lineSize_.
      if (owner_) static_cast<Control*>(owner_)->SendInput(args);
      break;
    case EventType::kMouseLeave:
      thumbHot_ = false;
      Control::HandleEvent(args);
      break;
    default:
      Control::HandleEvent(args);
      break;
  }
}

void ScrollBar::PaintStateImages(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  int state = static_cast<int>(GetState());
  auto drawState = [&](ImageSlot* set, int s, const Rect& rc) {
    if (!DrawImageIn(ctx, set[s], rc) && s != 0) DrawImageIn(ctx, set[0], rc);
  };
  drawState(bkImages_, state, rect_);
  int thickness = horizontal_ ? rect_.height() : rect_.width();
  if (showButton1_) {
    Rect b = horizontal_ ? Rect{rect_.left, rect_.top, rect_.left + thickness, rect_.bottom}
                         : Rect{rect_.left, rect_.top, rect_.right, rect_.top + thickness};
    drawState(button1Images_, 0, b);
  }
  if (showButton2_) {
    Rect b = horizontal_ ? Rect{rect_.right - thickness, rect_.top, rect_.right, rect_.bottom}
                         : Rect{rect_.left, rect_.bottom - thickness, rect_.right, rect_.bottom};
    drawState(button2Images_, 0, b);
  }
  Rect thumb = GetThumbRect();
  if (!thumb.IsEmpty()) {
    // A drag comes first, so the thumb stays pushed when the pointer slides off it.
    int ts = dragging_ ? 2 : (thumbHot_ || state == 1) ? 1 : IsEnabled() ? 0 : 3;
    drawState(thumbImages_, ts, thumb);
  }
}

}  // namespace ui
