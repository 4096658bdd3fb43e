/*
 * Picks the one rectangle of a painted frame that has to be opaque, then forces full alpha on its
 * pixels; the two steps share no state, so the caller carries the region across.
 */
#include "platform/ui/layered_alpha.h"

#include <cstring>

namespace ui {

std::optional<Rect> LayeredAlphaRegion(const LayeredAlphaInput& in) {
  if (in.shadowAttached) return std::nullopt;
  const Rect& f = in.alphaFix;
  if (f.left > 0 || f.top > 0 || f.right > 0 || f.bottom > 0) {
    Rect r = in.rootInner;
    r.Deflate(Insets{f.left, f.top, f.right, f.bottom});
    return r;
  }
  if (in.preExpansion.cx > 0 && in.preExpansion.cy > 0) {
    const Insets& s = in.shadow;
    // The shadow's insets come off once: the window less its shadow is the
    // area the card is centred in.
    int cx = (in.window.cx - s.left - s.right) / 2;
    int cy = (in.window.cy - s.top - s.bottom) / 2;
    // Both halves round down, so an odd size loses a pixel: a 505 wide card in a 1341 wide window
    // gives 670 - 252 = 418 to 922.
    int halfW = in.preExpansion.cx / 2;
    int halfH = in.preExpansion.cy / 2;
    return Rect{cx - halfW + in.edging.left, cy - halfH + in.edging.top, cx + halfW - in.edging.right,
                cy + halfH - in.edging.bottom};
  }
  return std::nullopt;
}

void RestoreAlpha(uint8_t* data, int stride, Size surface, const Rect& region) {
  // Clipping comes first because a negative coordinate would wrap in the size_t casts below.
  Rect r = region.Intersect(Rect{0, 0, surface.cx, surface.cy});
  if (r.IsEmpty() || data == nullptr) return;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = r.left; x < r.right; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
      pixel |= 0xFF000000u;
      std::memcpy(row + static_cast<size_t>(x) * 4, &pixel, 4);
    }
  }
}

}  // namespace ui
