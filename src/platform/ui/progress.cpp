/*
 * Keeps a value within a range and paints the share it has reached over what the label paints
 * first. The setters clamp and invalidate, and painting takes its area from GetProgressRect, so
 * colour and image cover the same fill. Markup attributes go through the same setters, in the
 * order they arrive.
 */
#include "platform/ui/progress.h"

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/render_context.h"

namespace ui {

void Progress::SetHorizontal(bool horizontal) {
  NBASE_CHECK_THREAD(0);
  horizontal_ = horizontal;
  Invalidate();
}

void Progress::SetMinValue(int v) {
  NBASE_CHECK_THREAD(0);
  min_ = v;
  SetValue(value_);
  Invalidate();
}

void Progress::SetMaxValue(int v) {
  NBASE_CHECK_THREAD(0);
  max_ = v;
  SetValue(value_);
  Invalidate();
}

void Progress::SetValue(double value) {
  NBASE_CHECK_THREAD(0);
  // std::clamp needs its low bound first, and min_ may be above max_ while the two are being set
  // one by one.
  double lo = std::min(min_, max_);
  double hi = std::max(min_, max_);
  value_ = std::clamp(value, lo, hi);
  Invalidate();
}

Rect Progress::GetProgressRect() const {
  NBASE_CHECK_THREAD(0);
  Rect rc = GetPos();
  // An empty range has no share to compute; returning a zero-width fill also avoids dividing by 0.
  if (max_ <= min_) return Rect{rc.left, rc.top, rc.left, rc.bottom};
  // Widened before the subtraction, so a wide int range cannot overflow. The fill is cut down to
  // whole pixels: value 25 of 0..100 on a width of 50 gives 12.5, so 12.
  double share = (value_ - min_) / (static_cast<double>(max_) - min_);
  if (horizontal_) {
    rc.right = rc.left + static_cast<int>(rc.width() * share);
  } else {
    rc.top = rc.bottom - static_cast<int>(rc.height() * share);
  }
  return rc;
}

void Progress::ApplyMarkupAttribute(std::wstring_view name, std::wstring_view value) {
  NBASE_CHECK_THREAD(0);
  if (name == L"hor") {
    SetHorizontal(ParseBool(value));
  } else if (name == L"min") {
    SetMinValue(ParseInt(value));
  } else if (name == L"max") {
    SetMaxValue(ParseInt(value));
  } else if (name == L"value") {
    // Clamped to the range in force now: with the default maximum of 100, a value of 150 read
    // before max becomes 100, so min and max belong first.
    SetValue(ParseReal(value));
  } else if (name == L"progresscolor") {
    progressColor_ = std::wstring(value);
    Invalidate();
  } else if (name == L"progressimage") {
    progressImage_.Set(value);
    Invalidate();
  } else if (name == L"isstretchfore") {
    stretchFore_ = ParseBool(value);
  } else {
    LabelTemplate<Control>::ApplyMarkupAttribute(name, value);
  }
}

void Progress::ClearImageCache() {
  NBASE_CHECK_THREAD(0);
  LabelTemplate<Control>::ClearImageCache();
  progressImage_.Drop();
}

void Progress::PaintStateImages(RenderContext& ctx) {
  NBASE_CHECK_THREAD(0);
  LabelTemplate<Control>::PaintStateImages(ctx);
  Rect fill = GetProgressRect();
  if (fill.IsEmpty()) return;
  if (std::optional<uint32_t> c = ResolveColor(progressColor_)) ctx.FillRect(fill, *c);
  if (progressImage_.empty()) return;
  if (stretchFore_) {
    DrawImageIn(ctx, progressImage_, fill);
  } else {
    // The image at full size, only its filled part shown.
    RenderContext::ScopedClip clip(ctx, fill);
    DrawImage(ctx, progressImage_);
  }
}

}  // namespace ui
