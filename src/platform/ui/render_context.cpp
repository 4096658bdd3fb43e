/*
 * Draws shapes, images and text on a borrowed Cairo context and answers text measurements. Fills
 * and plain text set their colour through SetColor, which multiplies the colour's alpha with a
 * separate one. Text goes through a Pango layout, either bound to the context for drawing or made
 * for measuring alone. The shape and image methods leave the context's clip and matrix as they
 * found them, while ScopedClip holds a clip for a whole scope.
 */
#include "platform/ui/render_context.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/image.h"
#include "platform/ui/text_effect.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_style.h"

namespace ui {

namespace {

void SetColor(cairo_t* cr, uint32_t argb, int alpha) {
  double a = ((argb >> 24) & 0xFF) / 255.0 * std::clamp(alpha, 0, 255) / 255.0;
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, a);
}

void RoundRectPath(cairo_t* cr, const Rect& rc, Size round) {
  // A radius stops at half the side: a round of 40 by 40 on a rectangle 20 high gives ry 10, so
  // the corners meet without overlapping.
  double rx = std::min(round.cx / 2.0, rc.width() / 2.0);
  double ry = std::min(round.cy / 2.0, rc.height() / 2.0);
  // Cairo cannot scale by 0, so a missing radius must take the plain rectangle.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, rc.left, rc.top, rc.width(), rc.height());
    return;
  }
  auto corner = [&](double cx, double cy, double a0, double a1) {
    // The scale turns a unit circle into the corner's ellipse. Restoring drops the scale but keeps
    // the path, so a later stroke has an even width.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
  };
  // Without a new sub-path the first arc would be joined by a line to any earlier current point.
  cairo_new_sub_path(cr);
  corner(rc.right - rx, rc.top + ry, -M_PI / 2, 0);
  corner(rc.right - rx, rc.bottom - ry, 0, M_PI / 2);
  corner(rc.left + rx, rc.bottom - ry, M_PI / 2, M_PI);
  corner(rc.left + rx, rc.top + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

TextLayout MeasuringLayout(std::wstring_view text, const Font& font, uint32_t style, int widthLimit) {
  return TextLayout::ForMeasuring(text, font.description, font.underline, style, widthLimit);
}

// Byte offset in UTF-8 of wide character `index`.
int ByteOffset(std::wstring_view text, size_t index) {
  // Pango counts in UTF-8 bytes, so the index after a single "é" becomes 2. An index past the end
  // is held to the text's length.
  return static_cast<int>(os::WideToUtf8(text.substr(0, std::min(index, text.size()))).size());
}

}  // namespace

RenderContext::RenderContext(cairo_t* cr) : cr_(cr) {
  NBASE_CHECK_THREAD(0);
}

void RenderContext::FillRect(const Rect& rc, uint32_t argb, int alpha) {
  NBASE_CHECK_THREAD(0);
  if (rc.IsEmpty()) return;
  SetColor(cr_, argb, alpha);
  cairo_rectangle(cr_, rc.left, rc.top, rc.width(), rc.height());
  cairo_fill(cr_);
}

void RenderContext::FillRoundRect(const Rect& rc, Size round, uint32_t argb, int alpha) {
  NBASE_CHECK_THREAD(0);
  if (rc.IsEmpty()) return;
  SetColor(cr_, argb, alpha);
  RoundRectPath(cr_, rc, round);
  cairo_fill(cr_);
}

void RenderContext::DrawBorder(const Rect& rc, const Insets& w, uint32_t argb) {
  NBASE_CHECK_THREAD(0);
  FillRect(Rect{rc.left, rc.top, rc.right, rc.top + w.top}, argb);
  FillRect(Rect{rc.left, rc.bottom - w.bottom, rc.right, rc.bottom}, argb);
  // The sides stop short of the top and bottom strips, so a translucent colour is not laid twice
  // in the corners.
  FillRect(Rect{rc.left, rc.top + w.top, rc.left + w.left, rc.bottom - w.bottom}, argb);
  FillRect(Rect{rc.right - w.right, rc.top + w.top, rc.right, rc.bottom - w.bottom}, argb);
}

void RenderContext::DrawRoundBorder(const Rect& rc, int width, Size round, uint32_t argb) {
  NBASE_CHECK_THREAD(0);
  if (rc.IsEmpty() || width <= 0) return;
  SetColor(cr_, argb, 255);
  double half = width / 2.0;
  cairo_save(cr_);
  // A stroke lies half on each side of its path. With width 2 on 0..10 the path runs 1..9, and the
  // stroke fills 0..10.
  cairo_translate(cr_, half, half);
  RoundRectPath(cr_, Rect{rc.left, rc.top, rc.right - width, rc.bottom - width}, round);
  cairo_restore(cr_);
  cairo_set_line_width(cr_, width);
  cairo_stroke(cr_);
}

void RenderContext::DrawImage(const Image& image, const Rect& dest, const Rect& sourceIn, const Insets& c,
                              const Insets& dc, int alpha, bool xtiled, bool ytiled) {
  NBASE_CHECK_THREAD(0);
  if (dest.IsEmpty() || alpha <= 0) return;
  Rect bounds{0, 0, image.width(), image.height()};
  Rect source = sourceIn.IsEmpty() ? bounds : sourceIn.Intersect(bounds);
  if (source.IsEmpty()) return;
  auto part = [&](const Rect& d, const Rect& s, bool tileX, bool tileY) {
    if (d.IsEmpty() || s.IsEmpty()) return;
    // A surface cut to the part keeps padding, repeating and filtering from picking up pixels of
    // the neighbouring parts.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(image.surface(), s.left, s.top, s.width(), s.height());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(sub);
    double sx = tileX ? 1.0 : static_cast<double>(s.width()) / d.width();
    double sy = tileY ? 1.0 : static_cast<double>(s.height()) / d.height();
    cairo_matrix_t m;
    // The pattern matrix maps from the target to the image, hence source size over dest size: a
    // part 10 wide drawn 20 wide has a scale of 0.5, and the point at d.left + 20 reads 10.
    cairo_matrix_init_scale(&m, sx, sy);
    cairo_matrix_translate(&m, -d.left, -d.top);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, (tileX || tileY) ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, (sx == 1.0 && sy == 1.0) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_save(cr_);
    cairo_rectangle(cr_, d.left, d.top, d.width(), d.height());
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(sub);
  };
  if (c.IsZero()) {
    part(dest, source, xtiled, ytiled);
    return;
  }
  // Cut lines of the nine parts. A source 24 wide with corners of 8 is cut at 0, 8, 16, 24; drawn
  // 100 wide with corners of 12, it lands on 0, 12, 88, 100.
  int dx[4] = {dest.left, dest.left + dc.left, dest.right - dc.right, dest.right};
  int dy[4] = {dest.top, dest.top + dc.top, dest.bottom - dc.bottom, dest.bottom};
  int sx[4] = {source.left, source.left + c.left, source.right - c.right, source.right};
  int sy[4] = {source.top, source.top + c.top, source.bottom - c.bottom, source.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Corners are never tiled; an edge tiles along its length alone, and the centre can tile
      // both ways.
      part(Rect{dx[col], dy[row], dx[col + 1], dy[row + 1]}, Rect{sx[col], sy[row], sx[col + 1], sy[row + 1]},
           col == 1 && xtiled, row == 1 && ytiled);
    }
  }
}

void RenderContext::DrawText(const Rect& rc, std::wstring_view text, uint32_t argb, const Font& font,
                             uint32_t style, int alpha) {
  NBASE_CHECK_THREAD(0);
  if (text.empty() || rc.IsEmpty()) return;
  TextLayout layout = TextLayout::ForDrawing(cr_, text, font.description, font.underline, style, rc.width());
  TextLayout::Point at = layout.OriginIn(rc, style);
  SetColor(cr_, argb, alpha);
  cairo_move_to(cr_, at.x, at.y);
  pango_cairo_show_layout(cr_, layout.get());
}

int RenderContext::PlainTextAlpha(uint32_t argb, int fadeAlpha) {
  NBASE_CHECK_THREAD(0);
  int alpha = static_cast<int>(static_cast<double>((argb >> 24) & 0xFF) / 255.0 * std::clamp(fadeAlpha, 0, 255));
  return alpha == 255 ? 254 : alpha;
}

void RenderContext::DrawPlainText(const Rect& rc, std::wstring_view text, uint32_t argb, std::wstring_view fontId,
                                  uint32_t style, int fadeAlpha) {
  NBASE_CHECK_THREAD(0);
  if (text.empty()) return;
  // The fade goes into the colour's alpha here, so DrawText gets 255 and does not apply it again.
  uint32_t color = (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(PlainTextAlpha(argb, fadeAlpha)) << 24);
  DrawText(rc, text, color, *GetFontOrDefault(fontId), style, 255);
}

void RenderContext::DrawEffectText(const Rect& rc, std::wstring_view text, uint32_t argb,
                                   std::wstring_view fontId, uint32_t style, TextEffect& effect) {
  NBASE_CHECK_THREAD(0);
  if (text.empty()) return;
  effect.DrawText(cr_, rc, text, argb, *GetFontOrDefault(fontId), style);
}

Size RenderContext::MeasureText(std::wstring_view text, const Font& font, uint32_t style, int widthLimit) {
  NBASE_CHECK_THREAD(0);
  if (text.empty()) return Size{};
  Rect logical = MeasuringLayout(text, font, style, widthLimit).LogicalPixels();
  return Size{logical.width(), logical.height()};
}

int RenderContext::TextOffsetAt(std::wstring_view text, const Font& font, size_t index) {
  NBASE_CHECK_THREAD(0);
  if (text.empty() || index == 0) return 0;
  TextLayout layout = MeasuringLayout(text, font, kTextSingleLine, 0);
  PangoRectangle pos;
  pango_layout_index_to_pos(layout.get(), ByteOffset(text, index), &pos);
  return PANGO_PIXELS(pos.x);
}

size_t RenderContext::TextIndexAt(std::wstring_view text, const Font& font, int x) {
  NBASE_CHECK_THREAD(0);
  if (text.empty() || x <= 0) return 0;
  TextLayout layout = MeasuringLayout(text, font, kTextSingleLine, 0);
  int byteIndex = 0;
  int trailing = 0;
  pango_layout_xy_to_index(layout.get(), x * PANGO_SCALE, 0, &byteIndex, &trailing);
  std::string utf8 = os::WideToUtf8(text);
  // Pango returns the byte where the hit character starts, so the bytes before it are turned back
  // into wide characters to count them. trailing adds the characters to step over when x is nearer
  // the far edge, and the result cannot pass the text's end.
  size_t index = os::Utf8ToWide(std::string_view(utf8).substr(0, static_cast<size_t>(byteIndex))).size();
  return std::min(text.size(), index + static_cast<size_t>(trailing));
}

RenderContext::ScopedClip::ScopedClip(RenderContext& ctx, const Rect& rc) : cr_(ctx.cairo()) {
  // The destructor restores the state saved here, so scopes must end in reverse order and while
  // the Cairo context is still alive. A negative size becomes 0, which clips everything out.
  cairo_save(cr_);
  cairo_rectangle(cr_, rc.left, rc.top, std::max(0, rc.width()), std::max(0, rc.height()));
  cairo_clip(cr_);
}

RenderContext::ScopedClip::~ScopedClip() { cairo_restore(cr_); }

}  // namespace ui
