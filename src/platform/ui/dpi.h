// The process-wide DPI scale of the kit: a percentage (100 at 96 DPI) that
// every design-pixel value of the skin markup is multiplied by, and the
// rounding multiply-divide the scaling uses.
//
//   ui::SetDpiScale(ui::MulDiv(144, 100, 96));   // 150 %
//   int px = ui::ScaleValue(14);                  // 21
//
// Thread rules: the scale is set on thread 0 at UI start-up, before the
// first window is built, and read afterwards from any thread (it is atomic).
#pragma once

#include "platform/ui/geometry.h"

namespace ui {

// number * numerator / denominator in 64 bits, rounded to the nearest
// integer with halves away from zero; -1 when the denominator is 0 or the
// result does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);

// REQUIRES: percent > 0 (other values are ignored).
void SetDpiScale(int percent);
int GetDpiScale();

// value scaled by the DPI scale; unchanged at 100 %.
int ScaleValue(int value);
Insets ScaleInsets(const Insets& in);
Size ScaleSize(const Size& size);
// Left and top scaled; the right and bottom edges keep the scaled width and
// height: {l', t', l' + scale(r - l), t' + scale(b - t)}.
Rect ScaleRect(const Rect& rect);

}  // namespace ui
