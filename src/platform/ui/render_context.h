// Painting for the kit's controls: fills, borders, round corners, images
// with the skin's dest/source/corner/tile rules, and text with Pango, on a
// Cairo context (an image surface in the headless host, the window's
// surface in the GTK host). Colours are 32-bit ARGB, not premultiplied.
//
//   ui::RenderContext ctx(cr);
//   ctx.FillRect(rc, 0xFF1E1E1E);
//   ctx.DrawImage(*img, rc, ui::Rect{0, 0, img->width(), img->height()}, {8, 8, 8, 8}, 255, false, false);
//   ctx.DrawText(rc, L"START", 0xFFFFFFFF, *font, ui::kTextCenter | ui::kTextVCenter | ui::kTextSingleLine);
//
// Text: one line unless kTextSingleLine is absent (then it wraps at the
// rectangle's width); kTextEndEllipsis shortens text that does not fit
// with "…"; text is not clipped to the rectangle.
//
// Thread rules: Runs on thread 0 (the measuring context is shared).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace ui {

class Image;
class TextEffect;
struct Font;

class RenderContext {
 public:
  // Does not take `cr`; REQUIRES: cr outlives the context.
  explicit RenderContext(cairo_t* cr);
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  cairo_t* cairo() const { return cr_; }

  void FillRect(const Rect& rc, uint32_t argb, int alpha = 255);
  // Round corners: `round` is the width and height of the corner ellipse.
  void FillRoundRect(const Rect& rc, Size round, uint32_t argb, int alpha = 255);
  // A border inside rc, each side its own width.
  void DrawBorder(const Rect& rc, const Insets& widths, uint32_t argb);
  void DrawRoundBorder(const Rect& rc, int width, Size round, uint32_t argb);

  // Draws `source` of the image (the whole image when empty) into `dest`,
  // the nine-grid `corner` parts unstretched; the middle parts tiled
  // instead of stretched when asked.
  void DrawImage(const Image& image, const Rect& dest, const Rect& source, const Insets& corner, int alpha,
                 bool xtiled, bool ytiled) {
    DrawImage(image, dest, source, corner, corner, alpha, xtiled, ytiled);
  }
  // The same with the corners' size in dest given apart from their size in
  // the image (the corners of a skin image scale with the DPI scale).
  void DrawImage(const Image& image, const Rect& dest, const Rect& source, const Insets& corner,
                 const Insets& destCorner, int alpha, bool xtiled, bool ytiled);

  void DrawText(const Rect& rc, std::wstring_view text, uint32_t argb, const Font& font, uint32_t style,
                int alpha = 255);
  // The labels' two ways of drawing text, with the font of `fontId` (the
  // default font when the id has none); nothing for an empty text. Plain:
  // a solid fill whose alpha is trunc(colour alpha / 255 * fade alpha),
  // drawn as 254 where that gives 255. Effect: the effect draws it, the
  // colour as given.
  void DrawPlainText(const Rect& rc, std::wstring_view text, uint32_t argb, std::wstring_view fontId,
                     uint32_t style, int fadeAlpha);
  void DrawEffectText(const Rect& rc, std::wstring_view text, uint32_t argb, std::wstring_view fontId,
                      uint32_t style, TextEffect& effect);
  // The alpha DrawPlainText draws with.
  static int PlainTextAlpha(uint32_t argb, int fadeAlpha);

  // The text's size in pixels; widthLimit > 0 wraps multi-line text at it
  // (and ellipsizes single-line text with kTextEndEllipsis).
  static Size MeasureText(std::wstring_view text, const Font& font, uint32_t style, int widthLimit);
  // Caret positions of one line of text: the x offset of the boundary before
  // character `index`, and the boundary nearest to `x`.
  static int TextOffsetAt(std::wstring_view text, const Font& font, size_t index);
  static size_t TextIndexAt(std::wstring_view text, const Font& font, int x);

  // Restricts painting to rc (intersected with the clip in force) for the
  // scope's lifetime.
  class ScopedClip {
   public:
    ScopedClip(RenderContext& ctx, const Rect& rc);
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;
    ~ScopedClip();

   private:
    cairo_t* cr_;
  };

 private:
  cairo_t* cr_;
};

}  // namespace ui
