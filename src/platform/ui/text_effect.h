// ui::TextEffect: a label's text drawn as glyph outlines (a Cairo path made
// by Pango, shaped by HarfBuzz) with a gradient fill, a gradient outline,
// an offset shadow, a line-spacing factor and extra pixels between
// characters. A label that received one of the effect attributes owns one
// and paints through RenderContext::DrawEffectText.
//
//   std::unique_ptr<ui::TextEffect> effect = ui::CreateTextEffect();
//   effect->SetOutline(0xFF000000, 0xFF808080, 3, true);
//   effect->SetShadow(0x80000000, 2, 1);
//   effect->DrawText(cr, rc, L"START", 0xFFFFFFFF, *font, ui::kTextCenter | ui::kTextSingleLine);
//
// DrawText builds the text's path, then draws in this order: the shadow
// (the path moved by dx, dy, filled even-odd), the outline (one round-joined
// pen per colour of the outline list, the widest and last colour first, so
// the first colour lies next to the glyphs), the fill (the given colour, or
// the text gradient: linear over the path's bounds scaled by the two
// factors, vertical, horizontal or diagonal, the end colours continuing
// past it; or by angle from the first colour to the second across the
// bounds; an optional third colour in the middle). With a character
// spacing above 0 the text is cut into units (ui::LayoutEffectText) placed
// one by one, each line as one run by the alignment; else with a line
// spacing other than 1 and several lines, each line placed a line step
// below the last; else the whole text as the plain drawing lays it out.
// When the font's family has no face of the font's style the path uses the
// family's bold. Anti-aliased only while the text anti-alias switch is on.
// The last two drawings are kept as pixels, so a repaint that draws the
// same text in the same place with the same settings copies them.
//
// Nothing switches an effect off again.
//
// Thread rules: Runs on thread 0 (drawing and its caches are not locked).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/effect_text_layout.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct cairo_path cairo_path_t;
typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

struct Font;

// Outline widths are held to this many pixels (one pen per pixel).
inline constexpr int kMaxOutlineWidth = 64;

class TextEffect {
 public:
  enum Direction { kDiagonal = 0, kVertical = 1, kHorizontal = 2, kAngle = 3 };

  TextEffect() = default;
  TextEffect(const TextEffect&) = delete;
  TextEffect& operator=(const TextEffect&) = delete;
  ~TextEffect() = default;

  // Colours are 32-bit ARGB, not premultiplied. Switches the gradient fill on.
  void SetTextGradient(uint32_t first, uint32_t second, float horizontal_factor, float vertical_factor,
                       int direction, bool third_on, uint32_t third, float angle);
  // Builds the outline's colours, one per pixel of width: with `gradient`
  // the pixels of a horizontal gradient from first to second across width
  // pixels (each made opaque), else width / 2 of the first colour followed
  // by the rest of the second. A width of 0 or less draws no outline.
  void SetOutline(uint32_t first, uint32_t second, int width, bool gradient);
  void SetShadow(uint32_t color, int dx, int dy);
  // Extra pixels after each unit; the unit layout is used when above 0.
  void SetCharSpacing(int spacing) {
    char_spacing_ = spacing;
    ++settings_generation_;
  }
  int GetCharSpacing() const { return char_spacing_; }
  // Stores the factor (a negative one as 0) and returns what was stored.
  float SetLineSpacing(float factor);

  // Draws `text` into rc with cr; returns cr's status afterwards.
  int DrawText(cairo_t* cr, const Rect& rc, std::wstring_view text, uint32_t argb, const Font& font,
               uint32_t style);

  // Forgets the drawings kept as pixels (a skin reload: the fonts may have
  // changed under the same names).
  void DropRasters() { rasters_.clear(); }

  // What the setters stored, for tests.
  bool outline_on() const { return outline_on_; }
  const std::vector<uint32_t>& outline_colors() const { return outline_colors_; }
  bool gradient_on() const { return gradient_on_; }
  uint32_t gradient_first() const { return gradient_first_; }
  uint32_t gradient_second() const { return gradient_second_; }
  bool gradient_third_on() const { return gradient_third_on_; }
  uint32_t gradient_third() const { return gradient_third_; }
  float horizontal_factor() const { return horizontal_factor_; }
  float vertical_factor() const { return vertical_factor_; }
  int direction() const { return direction_; }
  float angle() const { return angle_; }
  bool shadow_on() const { return shadow_on_; }
  uint32_t shadow_color() const { return shadow_color_; }
  int shadow_dx() const { return shadow_dx_; }
  int shadow_dy() const { return shadow_dy_; }
  float line_spacing() const { return line_spacing_; }
  int space_width() const { return space_width_; }

 private:
  // Adds the text's outlines to cr's path; each unit-layout way and the
  // line-spacing way as the header says.
  void AddUnits(cairo_t* cr, const Rect& rc, std::wstring_view text, const PangoFontDescription* font,
                bool underline, uint32_t style);
  bool AddSpacedLines(cairo_t* cr, const Rect& rc, std::wstring_view text, const PangoFontDescription* font,
                      bool underline, uint32_t style);
  void Fill(cairo_t* cr, const Rect& rc, uint32_t argb);
  // The text's path (steps 1 to 3); the caller destroys it.
  cairo_path_t* BuildPath(cairo_t* cr, const Rect& rc, std::wstring_view text, const Font& font, uint32_t style);
  // Shadow, outline and fill of the path, in that order.
  void PaintLayers(cairo_t* cr, const cairo_path_t* path, const Rect& rc, uint32_t argb);
  // The drawing as pixels, with the point its top-left pixel goes to; null
  // when it covers nothing or too much to keep.
  std::shared_ptr<cairo_surface_t> Rasterize(const Rect& rc, std::wstring_view text, uint32_t argb,
                                             const Font& font, uint32_t style, Point* origin);
  std::string RasterKey(const Rect& rc, std::wstring_view text, uint32_t argb, const Font& font,
                        uint32_t style) const;

  // The last drawings kept as pixels (two: the hot fade draws a label in
  // two colours), each under everything it depends on.
  struct Raster {
    std::string key;
    Point origin;
    std::shared_ptr<cairo_surface_t> surface;
  };
  static constexpr size_t kRasterEntries = 2;
  static constexpr int64_t kMaxRasterPixels = 4 << 20;
  std::vector<Raster> rasters_;
  uint64_t settings_generation_ = 0;

  bool outline_on_ = false;
  std::vector<uint32_t> outline_colors_;

  bool gradient_on_ = false;
  uint32_t gradient_first_ = 0;
  uint32_t gradient_second_ = 0;
  bool gradient_third_on_ = false;
  uint32_t gradient_third_ = 0;
  float horizontal_factor_ = 0.3f;
  float vertical_factor_ = 0.3f;
  int direction_ = kDiagonal;
  float angle_ = 0;

  bool shadow_on_ = false;
  uint32_t shadow_color_ = 0;
  int shadow_dx_ = 0;
  int shadow_dy_ = 0;

  int space_width_ = -1;        // -1: not measured for space_font_ yet
  std::string space_font_;      // the font the space width was measured with
  int char_spacing_ = 0;
  float line_spacing_ = 1.0f;

  std::wstring layout_text_;    // the text `layout_` was made from
  EffectTextLayout layout_;
};

std::unique_ptr<TextEffect> CreateTextEffect();

// The width of a blank between two units: "a a" less "aa" measured with
// the font, at least 1, truncated to whole pixels.
int MeasureEffectText(const PangoFontDescription* font);

}  // namespace ui
