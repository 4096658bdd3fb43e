/*
 * Turns a string, a font and style flags into a Pango layout, then works out where to put it. Both
 * factories run on thread 0 and end in the same preparation step, so drawn and measured text
 * follow the same line rules; only the source of the Pango context differs. Extents are read back
 * from the finished layout, and the origin calculation builds on them. Each TextLayout owns one
 * reference to its Pango layout and drops it on destruction.
 */
#include "platform/ui/text_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/text_style.h"

namespace ui {

namespace {

void ApplyContextSettings(PangoContext* context) {
  // Pango turns point sizes into pixels with this resolution: a scale of 100 gives 96 dpi, 150
  // gives 144.
  pango_cairo_context_set_resolution(context, 96.0 * GetDpiScale() / 100.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, IsTextAntialias() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_DEFAULT);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

// Sets text, font and the line rules of `style` on a layout.
void PrepareLayout(PangoLayout* layout, std::wstring_view text, const PangoFontDescription* font, bool underline,
                   uint32_t style, int widthLimit) {
  std::string utf8 = os::WideToUtf8(text);
  pango_layout_set_font_description(layout, font);
  // Paragraphs run left to right (right-to-left runs inside them still
  // read right to left), so "right" puts Arabic text at the right edge too:
  // Pango would otherwise swap left and right for a right-to-left paragraph.
  pango_layout_set_auto_dir(layout, FALSE);
  PangoAttrList* attrs = pango_attr_list_new();
  // The list takes over the attribute, which by default covers the whole text.
  if (underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(layout, attrs);
  // The layout holds its own reference to the list, so the local one is released here.
  pango_attr_list_unref(attrs);
  bool single = (style & kTextSingleLine) != 0;
  pango_layout_set_single_paragraph_mode(layout, single);
  if (single) {
    // Ellipsizing needs a width to cut at. A single line without the flag or a positive limit gets
    // no width and runs on at its natural length.
    if ((style & kTextEndEllipsis) && widthLimit > 0) {
      pango_layout_set_width(layout, widthLimit * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  } else if (widthLimit > 0) {
    pango_layout_set_width(layout, widthLimit * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Centre wins when both flags are set, the same precedence OriginIn uses for single lines.
    PangoAlignment a = (style & kTextCenter) ? PANGO_ALIGN_CENTER
                       : (style & kTextRight) ? PANGO_ALIGN_RIGHT
                                              : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, a);
  }
  // Pango copies the bytes, so utf8 may go out of scope on return.
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
}

}  // namespace

PangoContext* TextLayout::MeasuringContext() {
  NBASE_CHECK_THREAD(0);
  static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  // The context is created once, but its settings are reapplied on every call so that a changed
  // DPI scale or anti-alias switch reaches the next measurement.
  ApplyContextSettings(context);
  return context;
}

TextLayout TextLayout::ForDrawing(cairo_t* cr, std::wstring_view text, const PangoFontDescription* font,
                                  bool underline, uint32_t style, int widthLimit) {
  NBASE_CHECK_THREAD(0);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  ApplyContextSettings(pango_layout_get_context(layout));
  // The context was altered after the layout was created from it, so the layout must be told to
  // discard anything computed from the old settings.
  pango_layout_context_changed(layout);
  PrepareLayout(layout, text, font, underline, style, widthLimit);
  return TextLayout(layout);
}

TextLayout TextLayout::ForMeasuring(std::wstring_view text, const PangoFontDescription* font, bool underline,
                                    uint32_t style, int widthLimit) {
  NBASE_CHECK_THREAD(0);
  PangoLayout* layout = pango_layout_new(MeasuringContext());
  PrepareLayout(layout, text, font, underline, style, widthLimit);
  return TextLayout(layout);
}

TextLayout::TextLayout(TextLayout&& other) noexcept : layout_(other.layout_) {
  NBASE_CHECK_THREAD(0);
  // Leaves the source empty so that its destructor skips the unref and the reference is dropped
  // once.
  other.layout_ = nullptr;
}

TextLayout::~TextLayout() {
  NBASE_CHECK_THREAD(0);
  if (layout_) g_object_unref(layout_);
}

Rect TextLayout::LogicalPixels() const {
  NBASE_CHECK_THREAD(0);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  return Rect{logical.x, logical.y, logical.x + logical.width, logical.y + logical.height};
}

double TextLayout::LogicalWidth() const {
  NBASE_CHECK_THREAD(0);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  // Pango reports extents in units of 1/PANGO_SCALE pixel.
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

TextLayout::Point TextLayout::OriginIn(const Rect& rc, uint32_t style) const {
  NBASE_CHECK_THREAD(0);
  return OriginIn(rc.left, rc.top, rc.width(), rc.height(), style);
}

TextLayout::Point TextLayout::OriginIn(double left, double top, double width, double height, uint32_t style) const {
  NBASE_CHECK_THREAD(0);
  Rect logical = LogicalPixels();
  double x = left;
  double y = top;
  // Wrapped lines keep x at the left edge, because Pango has already aligned them within the
  // layout width; shifting them here would align them twice.
  if (style & kTextSingleLine) {
    // With left 10, width 200 and text 61 wide, x is 10 + 139 / 2 = 79.5, which rounds to 80
    // below. Text wider than the rectangle gives a negative offset and overhangs both sides
    // equally.
    if (style & kTextCenter) x = left + (width - logical.width()) / 2.0;
    else if (style & kTextRight) x = left + width - logical.width();
    x -= logical.left;
  }
  if (style & kTextVCenter) y = top + (height - logical.height()) / 2.0;
  else if (style & kTextBottom) y = top + height - logical.height();
  return Point{std::round(x), std::round(y)};
}

}  // namespace ui
