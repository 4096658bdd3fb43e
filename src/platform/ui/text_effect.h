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
  void SetTextGradient(uint32_t first, uint32_t second, float horizontalFactor, float verticalFactor,
                       int direction, bool thirdOn, uint32_t third, float angle);
  // Builds the outline's colours, one per pixel of width: with `gradient`
  // the pixels of a horizontal gradient from first to second across width
  // pixels (each made opaque), else width / 2 of the first colour followed
  // by the rest of the second. A width of 0 or less draws no outline.
  void SetOutline(uint32_t first, uint32_t second, int width, bool gradient);
  void SetShadow(uint32_t color, int dx, int dy);
  // Extra pixels after each unit; the unit layout is used when above 0.
  void SetCharSpacing(int spacing) {
    charSpacing_ = spacing;
    ++settingsGeneration_;
  }
  int GetCharSpacing() const { return charSpacing_; }
  // Stores the factor (a negative one as 0) and returns what was stored.
  float SetLineSpacing(float factor);

  // Draws `text` into rc with cr; returns cr's status afterwards.
  int DrawText(cairo_t* cr, const Rect& rc, std::wstring_view text, uint32_t argb, const Font& font,
               uint32_t style);

  // Forgets the drawings kept as pixels (a skin reload: the fonts may have
  // changed under the same names).
  void DropRasters() { rasters_.clear(); }

  // What the setters stored, for tests.
  bool outline_on() const { return outlineOn_; }
  const std::vector<uint32_t>& outline_colors() const { return outlineColors_; }
  bool gradient_on() const { return gradientOn_; }
  uint32_t gradient_first() const { return gradientFirst_; }
  uint32_t gradient_second() const { return gradientSecond_; }
  bool gradient_third_on() const { return gradientThirdOn_; }
  uint32_t gradient_third() const { return gradientThird_; }
  float horizontal_factor() const { return horizontalFactor_; }
  float vertical_factor() const { return verticalFactor_; }
  int direction() const { return direction_; }
  float angle() const { return angle_; }
  bool shadow_on() const { return shadowOn_; }
  uint32_t shadow_color() const { return shadowColor_; }
  int shadow_dx() const { return shadowDx_; }
  int shadow_dy() const { return shadowDy_; }
  float line_spacing() const { return lineSpacing_; }
  int space_width() const { return spaceWidth_; }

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
  uint64_t settingsGeneration_ = 0;

  bool outlineOn_ = false;
  std::vector<uint32_t> outlineColors_;

  bool gradientOn_ = false;
  uint32_t gradientFirst_ = 0;
  uint32_t gradientSecond_ = 0;
  bool gradientThirdOn_ = false;
  uint32_t gradientThird_ = 0;
  float horizontalFactor_ = 0.3f;
  float verticalFactor_ = 0.3f;
  int direction_ = kDiagonal;
  float angle_ = 0;

  bool shadowOn_ = false;
  uint32_t shadowColor_ = 0;
  int shadowDx_ = 0;
  int shadowDy_ = 0;

  int spaceWidth_ = -1;        // -1: not measured for spaceFont_ yet
  std::string spaceFont_;      // the font the space width was measured with
  int charSpacing_ = 0;
  float lineSpacing_ = 1.0f;

  std::wstring layoutText_;    // the text `layout_` was made from
  EffectTextLayout layout_;
};

std::unique_ptr<TextEffect> CreateTextEffect();

// The width of a blank between two units: "a a" less "aa" measured with
// the font, at least 1, truncated to whole pixels.
int MeasureEffectText(const PangoFontDescription* font);

}  // namespace ui
