// The alpha repair of a layered window's frame: after the controls are
// painted into the window's premultiplied ARGB surface and before it is
// shown, one rule (the first that applies) makes a region of it opaque.
//
//   ui::LayeredAlphaInput in;
//   in.window = {1340, 750};
//   in.pre_expansion = {504, 320};
//   in.edging = {20, 20, 20, 20};
//   std::optional<ui::Rect> r = ui::LayeredAlphaRegion(in);   // {438, 235, 902, 515}
//   if (r) ui::RestoreAlpha(data, stride, {1340, 750}, r->Intersect(dirty));
//
// The rules:
//  1. the shadow is attached: the kit's own shadow rule. Here every part
//     of the frame is drawn by Cairo with its true alpha, so nothing needs
//     repair (the region is none);
//  2. an inset of the alpha-fix rectangle (`custom_shadow`,
//     `alphafixcorner`) is above 0: the root's area less its padding,
//     shrunk by those insets;
//  3. both values of the pre-expansion size are above 0 (a dialog that
//     `expand`s over its owner): the card of that size centred in the
//     window less its shadow insets, shrunk by the `edging` insets.
// Otherwise none. Right and bottom edges are exclusive.
//
// Thread rules: pure functions.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/geometry.h"

namespace ui {

struct LayeredAlphaInput {
  Size window;               // the window's size in pixels
  bool shadowAttached = false;
  Insets shadow;             // the shadow's insets (zero when not attached)
  Rect rootInner;           // the root control's rectangle less its padding
  Rect alphaFix;            // insets left, top, right, bottom
  Size preExpansion;
  Insets edging;
};

// The region the rules make opaque, in window pixels; nullopt for none.
std::optional<Rect> LayeredAlphaRegion(const LayeredAlphaInput& in);

// Sets the alpha byte of every pixel of `region` (clipped to the surface)
// to 255 and keeps its colour bytes. `data` is a Cairo ARGB32 surface's
// pixels (premultiplied, native-endian 32-bit words) with `stride` bytes
// per row; the caller marks the surface dirty afterwards.
void RestoreAlpha(uint8_t* data, int stride, Size surface, const Rect& region);

}  // namespace ui
