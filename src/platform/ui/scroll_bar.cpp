#include "platform/ui/scroll_bar.h"

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/scrollable_box.h"
#include "platform/ui/window.h"

namespace ui {

namespace {
constexpr std::wstring_view kStates[4] = {L"normal", L"hot", L"pushed", L"disabled"};

// "thumbhotimage" -> (thumb_images, 1)
bool MatchStateImage(std::wstring_view name, std::wstring_view prefix, int* state) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::wstring_view rest = name.substr(prefix.size());
  for (int s = 0; s < 4; ++s) {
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
  line_size_ = ScaleValue(30);
  if (horizontal) SetFixedHeight(14);
  else SetFixedWidth(14);
}

void ScrollBar::SetScrollRange(int range) {
  NBASE_CHECK_THREAD(0);
  range_ = std::max(0, range);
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

Rect ScrollBar::TrackRect() const {
  Rect r = rect_;
  int thickness = horizontal_ ? r.height() : r.width();
  if (horizontal_) {
    if (show_button1_) r.left += thickness;
    if (show_button2_) r.right -= thickness;
  } else {
    if (show_button1_) r.top += thickness;
    if (show_button2_) r.bottom -= thickness;
  }
  return r;
}

Rect ScrollBar::GetThumbRect() const {
  NBASE_CHECK_THREAD(0);
  Rect track = TrackRect();
  int len = horizontal_ ? track.width() : track.height();
  if (len <= 0 || range_ <= 0) return Rect{};
  int page = page_size_ > 0 ? page_size_ : len;
  int thickness = horizontal_ ? track.height() : track.width();
  int thumb = std::max(std::min(len, thickness), static_cast<int>(static_cast<int64_t>(len) * page / (page + range_)));
  int offset = static_cast<int>(static_cast<int64_t>(len - thumb) * pos_ / range_);
  if (horizontal_) return Rect{track.left + offset, track.top, track.left + offset + thumb, track.bottom};
  return Rect{track.left, track.top + offset, track.right, track.top + offset + thumb};
}

void ScrollBar::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  int state = 0;
  if (MatchStateImage(name, L"thumb", &state)) {
    thumb_images_[state].Set(value);
  } else if (MatchStateImage(name, L"bk", &state)) {
    bk_images_[state].Set(value);
  } else if (MatchStateImage(name, L"button1", &state)) {
    button1_images_[state].Set(value);
  } else if (MatchStateImage(name, L"button2", &state)) {
    button2_images_[state].Set(value);
  } else if (name == L"hor") {
    horizontal_ = ParseBool(value);
  } else if (name == L"linesize") {
    line_size_ = ScaleValue(ParsePixels(value));
  } else if (name == L"range") {
    SetScrollRange(ParseInt(value));
  } else if (name == L"value") {
    SetScrollPos(ParseInt(value));
  } else if (name == L"showbutton1") {
    show_button1_ = ParseBool(value);
  } else if (name == L"showbutton2") {
    show_button2_ = ParseBool(value);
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
  for (ImageSlot* set : {thumb_images_, bk_images_, button1_images_, button2_images_}) {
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
        drag_start_ = args.pt;
        drag_start_pos_ = pos_;
        if (window) window->SetCapture(this);
      } else if (track.Contains(args.pt)) {
        int page = page_size_ > 0 ? page_size_ : (horizontal_ ? track.width() : track.height());
        SetScrollPos(along(args.pt) < along(Point{thumb.left, thumb.top}) ? pos_ - page : pos_ + page);
      } else if (along(args.pt) < along(Point{track.left, track.top})) {
        SetScrollPos(pos_ - line_size_);
      } else {
        SetScrollPos(pos_ + line_size_);
      }
      SetState(ControlState::kPushed);
      break;
    }
    case EventType::kButtonUp:
      dragging_ = false;
      if (window && window->GetCaptureControl() == this) window->ReleaseCapture();
      SetState(rect_.Contains(args.pt) ? ControlState::kHot : ControlState::kNormal);
      break;
    case EventType::kMouseMove:
      if (dragging_) {
        Rect track = TrackRect();
        Rect thumb = GetThumbRect();
        int free_len = (horizontal_ ? track.width() - thumb.width() : track.height() - thumb.height());
        if (free_len > 0) {
          int moved = along(args.pt) - along(drag_start_);
          SetScrollPos(drag_start_pos_ + static_cast<int>(static_cast<int64_t>(moved) * range_ / free_len));
        }
      } else {
        bool hot = GetThumbRect().Contains(args.pt);
        if (hot != thumb_hot_) {
          thumb_hot_ = hot;
          Invalidate();
        }
      }
      break;
    case EventType::kMouseWheel:
      if (owner_) static_cast<Control*>(owner_)->SendInput(args);
      break;
    case EventType::kMouseLeave:
      thumb_hot_ = false;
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
  auto draw_state = [&](ImageSlot* set, int s, const Rect& rc) {
    if (!DrawImageIn(ctx, set[s], rc) && s != 0) DrawImageIn(ctx, set[0], rc);
  };
  draw_state(bk_images_, state, rect_);
  int thickness = horizontal_ ? rect_.height() : rect_.width();
  if (show_button1_) {
    Rect b = horizontal_ ? Rect{rect_.left, rect_.top, rect_.left + thickness, rect_.bottom}
                         : Rect{rect_.left, rect_.top, rect_.right, rect_.top + thickness};
    draw_state(button1_images_, 0, b);
  }
  if (show_button2_) {
    Rect b = horizontal_ ? Rect{rect_.right - thickness, rect_.top, rect_.right, rect_.bottom}
                         : Rect{rect_.left, rect_.bottom - thickness, rect_.right, rect_.bottom};
    draw_state(button2_images_, 0, b);
  }
  Rect thumb = GetThumbRect();
  if (!thumb.IsEmpty()) {
    int ts = dragging_ ? 2 : (thumb_hot_ || state == 1) ? 1 : IsEnabled() ? 0 : 3;
    draw_state(thumb_images_, ts, thumb);
  }
}

}  // namespace ui
