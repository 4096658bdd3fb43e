/*
 * Scales lengths by one process-wide percentage: the inset, size and rectangle versions all go
 * through ScaleValue, which reads the atomic once and leaves the rounding to MulDiv.
 */
#include "platform/ui/dpi.h"

#include "platform/base/thread_check.h"

#include <atomic>
#include <cstdint>

namespace ui {

namespace {
std::atomic<int> g_scale{100};
}  // namespace

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t n = number;
  int64_t d = denominator;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  int64_t product = n * numerator;
  // Division truncates toward zero, so half the divisor is first added away from zero: 15 at 150 %
  // gives (2250 + 50) / 100 = 23, and -15 gives -23.
  int64_t result = product >= 0 ? (product + d / 2) / d : (product - d / 2) / d;
  if (result > INT32_MAX || result < -INT32_MAX) return -1;
  return static_cast<int>(result);
}

void SetDpiScale(int percent) {
  NBASE_CHECK_THREAD(0);
  if (percent > 0) g_scale.store(percent, std::memory_order_relaxed);
}

int GetDpiScale() { return g_scale.load(std::memory_order_relaxed); }

int ScaleValue(int value) {
  int scale = GetDpiScale();
  return scale == 100 ? value : MulDiv(value, scale, 100);
}

Insets ScaleInsets(const Insets& in) {
  return Insets{ScaleValue(in.left), ScaleValue(in.top), ScaleValue(in.right), ScaleValue(in.bottom)};
}

Size ScaleSize(const Size& size) { return Size{ScaleValue(size.cx), ScaleValue(size.cy)}; }

Rect ScaleRect(const Rect& rect) {
  // Scaling the width keeps equal widths equal at every position: at 150 %, edges 1 and 2 become 2
  // and 4.
  int left = ScaleValue(rect.left);
  int top = ScaleValue(rect.top);
  return Rect{left, top, left + ScaleValue(rect.right - rect.left), top + ScaleValue(rect.bottom - rect.top)};
}

}  // namespace ui
