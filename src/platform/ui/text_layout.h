// A Pango layout of one of the kit's texts: the font, the underline and the
// line rules of a text style (one line, or wrapping at a width with the
// alignment of the wrapped lines; the end ellipsis), and the point where
// the layout goes so that it sits in a rectangle as the style says. Both
// the plain text drawing and the effect text use it.
//
//   ui::TextLayout layout = ui::TextLayout::ForDrawing(cr, L"START", font.description, false,
//                                                      ui::kTextCenter | ui::kTextSingleLine, rc.width());
//   ui::TextLayout::Point at = layout.OriginIn(rc, style);
//   cairo_move_to(cr, at.x, at.y);
//   pango_cairo_show_layout(cr, layout.get());
//
// Thread rules: Runs on thread 0 (the measuring context is shared).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

class TextLayout {
 public:
  struct Point {
    double x = 0;
    double y = 0;
  };

  // A layout whose font options (resolution by the DPI scale, the
  // anti-alias switch) are those of drawing into cr. widthLimit <= 0 means
  // none.
  static TextLayout ForDrawing(cairo_t* cr, std::wstring_view text, const PangoFontDescription* font,
                               bool underline, uint32_t style, int widthLimit);
  // The same on the shared measuring context (sizes only).
  static TextLayout ForMeasuring(std::wstring_view text, const PangoFontDescription* font, bool underline,
                                 uint32_t style, int widthLimit);
  // The shared measuring context, its settings brought up to date.
  static PangoContext* MeasuringContext();

  TextLayout(TextLayout&& other) noexcept;
  TextLayout& operator=(TextLayout&&) = delete;
  TextLayout(const TextLayout&) = delete;
  ~TextLayout();

  PangoLayout* get() const { return layout_; }
  // The logical extents in whole pixels (Pango's rounding).
  Rect LogicalPixels() const;
  // The logical width in pixels, unrounded.
  double LogicalWidth() const;
  // Where the layout's origin goes so that its text sits in rc: one line
  // is placed left, centred or right by the style, wrapped lines by the
  // layout's own alignment; vertically top, centred or bottom. Rounded to
  // whole pixels.
  Point OriginIn(const Rect& rc, uint32_t style) const;
  // The same in a rectangle of real coordinates.
  Point OriginIn(double left, double top, double width, double height, uint32_t style) const;

 private:
  explicit TextLayout(PangoLayout* layout) : layout_(layout) {}
  PangoLayout* layout_;
};

}  // namespace ui
