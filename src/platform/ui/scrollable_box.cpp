/*
 * Shows part of a set of children laid out at full length and shifted by pos_. SetPos does the
 * layout: it measures the content, decides which bars are needed, derives range_ and view_, clamps
 * pos_, places the children and updates the bars. Scrolling by code, bar or wheel goes through
 * MoveTo, which stores the position, runs SetPos again and then fires kScrollChange. SetScrollPos
 * stops a running animation first, while the animation's timer steps call MoveTo directly.
 * Requests are clamped to the range of the last layout.
 */
#include "platform/ui/scrollable_box.h"

#include <algorithm>
#include <cmath>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/render_context.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// OnTimer knows the animation by this id alone, so no other timer of the control may use it.
constexpr int kScrollAnimationTimer = -300;

// Ease-out: fast at first, settling on the end.
int Eased(int from, int to, int step) {
  const double t = static_cast<double>(step) / kScrollAnimationSteps;
  // Step 5 of 15 gives t = 1/3 and k = 1 - 8/27 = 0.70, so a glide from 0 to 120 is already at 84.
  const double k = 1 - (1 - t) * (1 - t) * (1 - t);
  return from + static_cast<int>(std::lround((to - from) * k));
}

}  // namespace

ScrollableBox::ScrollableBox(std::unique_ptr<Layout> layout)
    : Box(std::move(layout)), vscrollUnit_(ScaleValue(30)), hscrollUnit_(ScaleValue(30)) {
  NBASE_CHECK_THREAD(0);
}

ScrollableBox::~ScrollableBox() {
  NBASE_CHECK_THREAD(0);
  // The bars go before the window pointer of this box does.
  vbar_.reset();
  hbar_.reset();
}

void ScrollableBox::EnableScrollBar(bool vertical, bool horizontal) {
  NBASE_CHECK_THREAD(0);
  auto make = [this](bool hor, std::unique_ptr<ScrollBar>& bar, const std::wstring& style) {
    bar = std::make_unique<ScrollBar>(hor);
    bar->SetOwner(this);
    bar->SetWindow(GetWindow(), this);
    // The class goes first and the style after it, so that the style's values win.
    bar->SetClass(hor ? L"hscrollbar" : L"vscrollbar");
    if (!style.empty()) bar->ApplyAttributeList(style);
  };
  if (vertical && !vbar_) make(false, vbar_, vbarStyle_);
  if (!vertical) vbar_.reset();
  if (horizontal && !hbar_) make(true, hbar_, hbarStyle_);
  if (!horizontal) hbar_.reset();
  Arrange();
}

void ScrollableBox::SetScrollBarShown(bool horizontal, bool shown) {
  NBASE_CHECK_THREAD(0);
  (horizontal ? hbarShown_ : vbarShown_) = shown;
  Arrange();
}

void ScrollableBox::SetScrollPos(Size pos) {
  NBASE_CHECK_THREAD(0);
  if (animating_) {
    // Otherwise the next timer step would pull the box back towards animTo_.
    animating_ = false;
    KillTimer(kScrollAnimationTimer);
  }
  MoveTo(pos);
}

void ScrollableBox::ScrollTo(Size pos, bool animate) {
  NBASE_CHECK_THREAD(0);
  pos.cx = std::clamp(pos.cx, 0, range_.cx);
  pos.cy = std::clamp(pos.cy, 0, range_.cy);
  // The timer is asked for last, only when there is a distance to glide; without one the box
  // jumps. A call during a glide starts a new one from the present position.
  if (!animate || pos == pos_ || !SetTimer(kScrollAnimationTimer, kScrollAnimationIntervalMs)) {
    SetScrollPos(pos);
    return;
  }
  animating_ = true;
  animStep_ = 0;
  animFrom_ = pos_;
  animTo_ = pos;
}

void ScrollableBox::OnTimer(int id) {
  NBASE_CHECK_THREAD(0);
  if (id != kScrollAnimationTimer) {
    Box::OnTimer(id);
    return;
  }
  if (!animating_) {
    KillTimer(id);
    return;
  }
  ++animStep_;
  if (animStep_ >= kScrollAnimationSteps) {
    // Cleared before MoveTo, whose kScrollChange handler may start a new animation that must not
    // be ended here.
    animating_ = false;
    KillTimer(id);
    MoveTo(animTo_);
    return;
  }
  MoveTo(Size{Eased(animFrom_.cx, animTo_.cx, animStep_), Eased(animFrom_.cy, animTo_.cy, animStep_)});
}

void ScrollableBox::MoveTo(Size pos) {
  pos.cx = std::clamp(pos.cx, 0, range_.cx);
  pos.cy = std::clamp(pos.cy, 0, range_.cy);
  if (pos == pos_) return;
  // Stored before the bars are set: they call OnScrollBarMoved, which must find the position
  // equal, or it would end the animation.
  pos_ = pos;
  if (vbar_) vbar_->SetScrollPos(pos_.cy);
  if (hbar_) hbar_->SetScrollPos(pos_.cx);
  SetPos(rect_);
  if (GetWindow()) GetWindow()->Invalidate(rect_);
  FireEvent(EventType::kScrollChange, pos_.cx, pos_.cy);
}

void ScrollableBox::LineUp() {
  NBASE_CHECK_THREAD(0);
  SetScrollPos(Size{pos_.cx, pos_.cy - vscrollUnit_});
}
void ScrollableBox::LineDown() {
  NBASE_CHECK_THREAD(0);
  SetScrollPos(Size{pos_.cx, pos_.cy + vscrollUnit_});
}
void ScrollableBox::PageUp() {
  NBASE_CHECK_THREAD(0);
  SetScrollPos(Size{pos_.cx, pos_.cy - view_.height()});
}
void ScrollableBox::PageDown() {
  NBASE_CHECK_THREAD(0);
  SetScrollPos(Size{pos_.cx, pos_.cy + view_.height()});
}

void ScrollableBox::EnsureVisible(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  Size pos = pos_;
  // Downwards the smaller shift wins: in a view from 100 to 300, a rect from 280 to 340 moves 40,
  // while one from 250 to 600 moves 150, not 300, so that its top stays in sight.
  if (rc.top < view_.top) pos.cy -= view_.top - rc.top;
  else if (rc.bottom > view_.bottom) pos.cy += std::min(rc.bottom - view_.bottom, rc.top - view_.top);
  if (rc.left < view_.left) pos.cx -= view_.left - rc.left;
  else if (rc.right > view_.right) pos.cx += std::min(rc.right - view_.right, rc.left - view_.left);
  SetScrollPos(pos);
}

void ScrollableBox::OnScrollBarMoved(ScrollBar* bar, int pos) {
  NBASE_CHECK_THREAD(0);
  // A bar only following the box (MoveTo sets it) changes nothing.
  if (bar == vbar_.get() && pos != pos_.cy) SetScrollPos(Size{pos_.cx, pos});
  else if (bar == hbar_.get() && pos != pos_.cx) SetScrollPos(Size{pos, pos_.cy});
}

void ScrollableBox::SetWindow(Window* window, Box* parent) {
  NBASE_CHECK_THREAD(0);
  Box::SetWindow(window, parent);
  // The bars are not among the box's children, so calls that go down the tree are passed to them
  // by hand.
  if (vbar_) vbar_->SetWindow(window, this);
  if (hbar_) hbar_->SetWindow(window, this);
}

void ScrollableBox::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  if (name == L"vscrollbar") {
    EnableScrollBar(ParseBool(value), hbar_ != nullptr);
  } else if (name == L"hscrollbar") {
    EnableScrollBar(vbar_ != nullptr, ParseBool(value));
  } else if (name == L"vscrollbarstyle") {
    // Kept for a bar made later, so the style may come before or after the attribute that makes
    // the bar.
    vbarStyle_ = std::wstring(value);
    if (vbar_) vbar_->ApplyAttributeList(value);
  } else if (name == L"hscrollbarstyle") {
    hbarStyle_ = std::wstring(value);
    if (hbar_) hbar_->ApplyAttributeList(value);
  } else if (name == L"scrollbarpadding") {
    barPadding_ = ScaleInsets(ParseInsets(value));
  } else if (name == L"vscrollunit") {
    vscrollUnit_ = ScaleValue(ParsePixels(value));
  } else if (name == L"hscrollunit") {
    hscrollUnit_ = ScaleValue(ParsePixels(value));
  } else if (name == L"scrollbarfloat") {
    barFloat_ = ParseBool(value);
  } else if (name == L"holdend") {
    holdEnd_ = ParseBool(value);
  } else if (name == L"defaultdisplayscrollbar") {
    Control::ApplyMarkupAttribute(name, value);  // kept
  } else {
    Box::ApplyMarkupAttribute(name, value);
    return;
  }
  Arrange();
}

void ScrollableBox::SetPos(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  Control::SetPos(rc);
  Rect inner = rc;
  inner.Deflate(GetLayout()->padding());
  std::vector<Control*> items = VisibleItems();
  Size content = GetLayout()->EstimateContent(items, Size{inner.width(), inner.height()});
  bool needV = vbar_ && content.cy > inner.height();
  bool needH = hbar_ && content.cx > inner.width();
  Rect view = inner;
  // A hidden bar takes no room.
  int vbarW = vbar_ && vbarShown_ ? vbar_->GetFixedWidth() : 0;
  int hbarH = hbar_ && hbarShown_ ? hbar_->GetFixedHeight() : 0;
  if (needV && !barFloat_) view.right -= vbarW;
  if (needH && !barFloat_) view.bottom -= hbarH;
  // Read before range_ changes. With "holdend", a box at 400 of 400 whose content grows by 50 goes
  // to 450; this fires no kScrollChange.
  bool wasAtEnd = range_.cy > 0 && pos_.cy == range_.cy;
  range_ = Size{needH ? std::max(0, content.cx - view.width()) : 0,
                needV ? std::max(0, content.cy - view.height()) : 0};
  if (holdEnd_ && wasAtEnd) pos_.cy = range_.cy;
  pos_.cx = std::clamp(pos_.cx, 0, range_.cx);
  pos_.cy = std::clamp(pos_.cy, 0, range_.cy);
  view_ = view;
  // The area starts pos_ before the view and is at least as large as it: view top 100, height 200,
  // content 600 and position 120 give -20 to 580.
  Rect area{view.left - pos_.cx, view.top - pos_.cy, view.left - pos_.cx + std::max(view.width(), needH ? content.cx : 0),
            view.top - pos_.cy + std::max(view.height(), needV ? content.cy : 0)};
  GetLayout()->ArrangeChildren(items, area);
  if (vbar_) {
    vbar_->SetVisible(needV && vbarShown_);
    vbar_->SetPageSize(view.height());
    // The range goes before the position, which the bar clamps to it. That position equals pos_,
    // so the bar's callback does not start another layout.
    vbar_->SetScrollRange(range_.cy);
    vbar_->SetScrollPos(pos_.cy);
    // Ends above the horizontal bar, which in turn stops short of this one, so the corner stays
    // free.
    vbar_->SetPos(Rect{inner.right - vbarW - barPadding_.right, inner.top + barPadding_.top,
                       inner.right - barPadding_.right, inner.bottom - barPadding_.bottom - (needH ? hbarH : 0)});
  }
  if (hbar_) {
    hbar_->SetVisible(needH && hbarShown_);
    hbar_->SetPageSize(view.width());
    hbar_->SetScrollRange(range_.cx);
    hbar_->SetScrollPos(pos_.cx);
    hbar_->SetPos(Rect{inner.left + barPadding_.left, inner.bottom - hbarH - barPadding_.bottom,
                       inner.right - barPadding_.right - (needV ? vbarW : 0), inner.bottom - barPadding_.bottom});
  }
}

Control* ScrollableBox::FindControlAt(Point pt) {
  NBASE_CHECK_THREAD(0);
  if (!IsVisible() || !rect_.Contains(pt)) return nullptr;
  // Asked before the children, since a floating bar lies over them.
  for (ScrollBar* bar : {vbar_.get(), hbar_.get()}) {
    if (bar && bar->IsVisible()) {
      if (Control* hit = bar->FindControlAt(pt)) return hit;
    }
  }
  return Box::FindControlAt(pt);
}

void ScrollableBox::ClearImageCache() {
  NBASE_CHECK_THREAD(0);
  Box::ClearImageCache();
  if (vbar_) vbar_->ClearImageCache();
  if (hbar_) hbar_->ClearImageCache();
}

void ScrollableBox::HandleEvent(const EventArgs& args) {
  NBASE_CHECK_THREAD(0);
  if (args.type == EventType::kMouseWheel && wheelScroll_ && (range_.cy > 0 || range_.cx > 0)) {
    int lines = args.wheelDelta / 120;
    // A delta of 240 is 2 lines; one smaller than 120 divides to 0 and still counts as one line,
    // by its sign.
    if (lines == 0) lines = args.wheelDelta > 0 ? 1 : -1;
    // The horizontal direction gets the wheel only when the vertical one has no range.
    if (range_.cy > 0) SetScrollPos(Size{pos_.cx, pos_.cy - lines * vscrollUnit_});
    else SetScrollPos(Size{pos_.cx - lines * hscrollUnit_, pos_.cy});
    return;
  }
  Box::HandleEvent(args);
}

void ScrollableBox::PaintChildrenHook(RenderContext& ctx, const Rect& dirty) {
  NBASE_CHECK_THREAD(0);
  Box::PaintChildrenHook(ctx, dirty);
  for (ScrollBar* bar : {vbar_.get(), hbar_.get()}) {
    if (bar && bar->IsPainted()) bar->Paint(ctx, dirty);
  }
}

}  // namespace ui
