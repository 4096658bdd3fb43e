/*
 * Turns a string into one Cairo path and paints up to three kinds of layer from it: shadow,
 * outline and fill. DrawText is the entry; with an identity matrix it looks for finished pixels in
 * rasters_ and has Rasterize make them when the key is new, otherwise it runs BuildPath and
 * PaintLayers on the caller's context directly. BuildPath picks one of three layouts from the
 * spacing settings. The setters raise settingsGeneration_, which is part of the key, so a changed
 * setting leaves old pixels unmatched without clearing them.
 */
#include "platform/ui/text_effect.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_style.h"

namespace ui {

namespace {

constexpr double kPi = 3.1415927;

void SetSource(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

void AddStop(cairo_pattern_t* p, double offset, uint32_t argb) {
  cairo_pattern_add_color_stop_rgba(p, offset, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                                    (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// The text's font as the path uses it: its own style when the family has a
// face of it, else the family's bold.
struct PathFont {
  PangoFontDescription* description;
  bool underline;
  explicit PathFont(const Font& font)
      : description(pango_font_description_copy(font.description)), underline(font.underline) {
    // The description is a private copy, so changing it here leaves the shared Font as it was. An
    // italic font of a family without an italic face ends up bold, upright and without its
    // underline.
    if (!IsFontStyleAvailable(font.family, font.bold, font.italic)) {
      pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
      pango_font_description_set_style(description, PANGO_STYLE_NORMAL);
      underline = false;
    }
  }
  PathFont(const PathFont&) = delete;
  PathFont& operator=(const PathFont&) = delete;
  ~PathFont() { pango_font_description_free(description); }
};

// Adds a layout's outlines to the path with its origin at (x, y).
void AddLayout(cairo_t* cr, const TextLayout& layout, double x, double y) {
  // Pango puts the layout's top-left corner at the current point, so the move has to come first.
  cairo_move_to(cr, x, y);
  pango_cairo_layout_path(cr, layout.get());
}

// The DPI scale is added so that a scale change makes the same description count as a different
// font, both for the blank's width and for kept pixels.
std::string FontKey(const PangoFontDescription* font) {
  char* text = pango_font_description_to_string(font);
  std::string key = text ? text : "";
  g_free(text);
  return key + "@" + std::to_string(GetDpiScale());
}

}  // namespace

std::unique_ptr<TextEffect> CreateTextEffect() {
  NBASE_CHECK_THREAD(0);
  return std::make_unique<TextEffect>();
}

int MeasureEffectText(const PangoFontDescription* font) {
  double spaced = TextLayout::ForMeasuring(L"a a", font, false, kTextSingleLine, 0).LogicalWidth();
  double joined = TextLayout::ForMeasuring(L"aa", font, false, kTextSingleLine, 0).LogicalWidth();
  // Held to at least 1, the result can't be mistaken for the -1 that marks spaceWidth_ as
  // unmeasured. 40.6 less 36.0 gives 4, a difference of 0.3 gives 1.
  return static_cast<int>(std::max(1.0, spaced - joined));
}

// The direction is stored as it comes: Fill draws a value other than kVertical, kHorizontal and
// kAngle as the diagonal. The factors have no effect with kAngle, and the angle has none without
// it.
void TextEffect::SetTextGradient(uint32_t first, uint32_t second, float horizontalFactor, float verticalFactor,
                                 int direction, bool thirdOn, uint32_t third, float angle) {
  NBASE_CHECK_THREAD(0);
  ++settingsGeneration_;
  gradientFirst_ = first;
  gradientSecond_ = second;
  horizontalFactor_ = horizontalFactor;
  verticalFactor_ = verticalFactor;
  direction_ = direction;
  gradientThirdOn_ = thirdOn;
  gradientThird_ = third;
  angle_ = angle;
  gradientOn_ = true;
}

void TextEffect::SetOutline(uint32_t first, uint32_t second, int width, bool gradient) {
  NBASE_CHECK_THREAD(0);
  ++settingsGeneration_;
  // Starting from an empty list, a width of 0 or less leaves no pens, so PaintLayers strokes
  // nothing although outlineOn_ is set.
  outlineColors_.clear();
  width = std::min(width, kMaxOutlineWidth);
  if (width > 0 && gradient) {
    // The pixels of a gradient across a width x 1 bitmap, as they come out.
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, 1);
    cairo_t* cr = cairo_create(strip);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, width, 0);
    AddStop(p, 0, first);
    AddStop(p, 1, second);
    cairo_set_source(cr, p);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_flush(strip);
    const unsigned char* data = cairo_image_surface_get_data(strip);
    for (int x = 0; x < width && data; ++x) {
      uint32_t px;
      std::memcpy(&px, data + static_cast<size_t>(x) * 4, 4);
      uint32_t a = px >> 24;
      // ARGB32 pixels are premultiplied, so each channel is divided by alpha again, rounding to
      // nearest: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 has no colour to
      // recover and would divide by zero.
      auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
      outlineColors_.push_back(0xFF000000u | (un((px >> 16) & 0xFF) << 16) | (un((px >> 8) & 0xFF) << 8) |
                                un(px & 0xFF));
    }
    cairo_surface_destroy(strip);
  } else if (width > 0) {
    outlineColors_.assign(static_cast<size_t>(width / 2), first);
    outlineColors_.insert(outlineColors_.end(), static_cast<size_t>(width - width / 2), second);
  }
  outlineOn_ = true;
}

void TextEffect::SetShadow(uint32_t color, int dx, int dy) {
  NBASE_CHECK_THREAD(0);
  ++settingsGeneration_;
  shadowColor_ = color;
  shadowDx_ = dx;
  shadowDy_ = dy;
  shadowOn_ = true;
}

float TextEffect::SetLineSpacing(float factor) {
  NBASE_CHECK_THREAD(0);
  ++settingsGeneration_;
  lineSpacing_ = factor < 0 ? 0.0f : factor;
  return lineSpacing_;
}

// Works in two passes: the first shapes and measures the units, the second places them, because
// centring needs a line's full run and vertical alignment needs the height of the whole block.
// Outlines are added to cr's current path; nothing is painted here.
void TextEffect::AddUnits(cairo_t* cr, const Rect& rc, std::wstring_view text, const PangoFontDescription* font,
                          bool underline, uint32_t style) {
  const int s = charSpacing_;
  // The blank's width belongs to a font: measured again when it changes.
  std::string key = FontKey(font);
  if (key != spaceFont_) {
    spaceFont_ = key;
    spaceWidth_ = -1;
  }
  if (spaceWidth_ == -1) spaceWidth_ = MeasureEffectText(font);
  // layoutText_ is cleared before the attempt, so a failed layout leaves it empty and the same
  // text is tried again on the next draw; DrawText has already turned empty text away.
  if (text != layoutText_) {
    layout_.clear();
    layoutText_.clear();
    if (LayoutEffectText(text, layout_)) layoutText_ = std::wstring(text);
  }

  // Every unit measured first, so that each line can be placed as one run
  // and the lines as one block by the alignment.
  struct Unit {
    const std::wstring* text;
    std::unique_ptr<TextLayout> layout;  // null for a blank
    double width = 0;
    int advance = 0;
  };
  std::vector<std::vector<Unit>> lines;
  std::vector<int> lineTops;
  int y = 0;
  int tallest = 0;  // the largest unit height so far in this draw
  for (const EffectTextLine& line : layout_) {
    std::vector<Unit>& units = lines.emplace_back();
    for (const std::wstring& u : line) {
      Unit unit{&u, nullptr, 0, 0};
      if (u == L" ") {
        unit.advance = spaceWidth_ + s;
      } else {
        unit.layout = std::make_unique<TextLayout>(TextLayout::ForDrawing(cr, u, font, underline, kTextSingleLine, 0));
        PangoRectangle logical;
        pango_layout_get_extents(unit.layout->get(), nullptr, &logical);
        unit.width = static_cast<double>(logical.width) / PANGO_SCALE;
        // The advance drops the fraction, while width keeps it for right alignment: 17.8 with a
        // spacing of 2 advances 19.
        unit.advance = static_cast<int>(unit.width) + s;
        tallest = std::max(tallest, static_cast<int>(static_cast<double>(logical.height) / PANGO_SCALE));
      }
      units.push_back(std::move(unit));
    }
    lineTops.push_back(y);
    // tallest carries over from line to line, so the step does not shrink: heights 20, 30 and 20
    // give tops 0, 20 and 50 and a block of 80. An empty line takes the tallest height so far.
    y += tallest;
  }
  const int blockHeight = y;
  int top = rc.top;
  // Vertical centring wins over bottom alignment. In a 100 pixel rectangle a 60 pixel block starts
  // 20 down; a 120 pixel block starts 10 above the rectangle.
  if (style & kTextVCenter) top = rc.top + (rc.height() - blockHeight) / 2;
  else if (style & kTextBottom) top = rc.bottom - blockHeight;

  for (size_t l = 0; l < lines.size(); ++l) {
    const std::vector<Unit>& units = lines[l];
    const double lineY = top + lineTops[l];
    if ((style & kTextRight) && !(style & kTextCenter)) {
      // From the right edge leftwards, each unit ending at x.
      double x = rc.right;
      for (auto it = units.rbegin(); it != units.rend(); ++it) {
        // Subtracting the exact width makes the last unit end right at rc.right, with the spacing
        // falling between units: right 290, width 36.4 and spacing 2 start it at 253.6, and the
        // next one to the left ends at 252.
        if (it->layout) AddLayout(cr, *it->layout, x - it->width, lineY);
        x -= it->advance;
      }
      continue;
    }
    double x = rc.left;
    if (style & kTextCenter) {
      int run = 0;
      for (const Unit& u : units) run += u.advance;
      if (!units.empty()) run -= s;  // no spacing after the last unit
      x = rc.left + (rc.width() - run) / 2;
    }
    for (const Unit& u : units) {
      if (u.layout) AddLayout(cr, *u.layout, x, lineY);
      x += u.advance;
    }
  }
}

// Returns false before touching the path when the font gives no usable metrics, so BuildPath can
// lay the whole text out instead. The block starts at rc.top; the style is applied to a line
// within its own band of height h.
bool TextEffect::AddSpacedLines(cairo_t* cr, const Rect& rc, std::wstring_view text,
                                const PangoFontDescription* font, bool underline, uint32_t style) {
  PangoFont* loaded = pango_context_load_font(TextLayout::MeasuringContext(), font);
  double h = 0;
  double t = 0;
  if (loaded) {
    PangoFontMetrics* m = pango_font_get_metrics(loaded, nullptr);
    h = static_cast<double>(pango_font_metrics_get_height(m)) / PANGO_SCALE;
    t = static_cast<double>(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    g_object_unref(loaded);
  }
  if (h <= 0 || t <= 0) return false;
  // The factor scales the gap the font leaves beyond ascent plus descent. With h 70 and t 60, a
  // factor of 0 steps 60, 1 steps 70 and 2 steps 80.
  const double step = std::max(h - t, 0.0) * lineSpacing_ + t;
  double y = rc.top;
  size_t start = 0;
  // start may equal the size: after a trailing newline that is one last empty line, and substr
  // still accepts it.
  while (start <= text.size()) {
    size_t lf = text.find(L'\n', start);
    std::wstring line(text.substr(start, lf == std::wstring_view::npos ? std::wstring_view::npos : lf - start));
    // Splitting looks for line feeds alone, so the carriage returns of CRLF text are removed here.
    // A line left empty draws nothing but still moves y down.
    std::erase(line, L'\r');
    if (!line.empty()) {
      TextLayout layout = TextLayout::ForDrawing(cr, line, font, underline, style, rc.width());
      TextLayout::Point at = layout.OriginIn(rc.left, y, rc.width(), h, style);
      AddLayout(cr, layout, at.x, at.y);
    }
    y += step;
    if (lf == std::wstring_view::npos) break;
    start = lf + 1;
  }
  return true;
}

// Fills and thereby clears cr's current path. With the gradient on, argb is ignored, its alpha
// included.
void TextEffect::Fill(cairo_t* cr, const Rect& rc, uint32_t argb) {
  if (!gradientOn_) {
    SetSource(cr, argb);
    cairo_fill(cr);
    return;
  }
  double x1, y1, x2, y2;
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  double bx = x1, by = y1, bw = x2 - x1, bh = y2 - y1;
  if (bw < 1 || bh < 1) {
    bx = rc.left;
    by = rc.top;
    bw = rc.width();
    bh = rc.height();
  }
  cairo_pattern_t* p = nullptr;
  if (direction_ == kAngle) {
    const double r = angle_ * kPi / 180;
    const double cx = bx + bw / 2;
    const double cy = by + bh / 2;
    // Half the box's extent along the gradient's direction, so the first and last colours fall on
    // the outermost corners. A 100 x 40 box gives 50 at angle 0, 20 at 90 and about 49.5 at 45.
    const double e = (std::fabs(std::sin(r) * bh) + std::fabs(std::cos(r) * bw)) * 0.5;
    p = cairo_pattern_create_linear(cx - e * std::cos(r), cy - e * std::sin(r), cx + e * std::cos(r),
                                    cy + e * std::sin(r));
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  } else {
    // The floor of 1 keeps a factor of 0 from dividing by zero below. A box 200 wide with factor
    // 0.3 has its gradient run over the first 60 pixels.
    const double gw = std::max(1.0, bw * horizontalFactor_);
    const double gh = std::max(1.0, bh * verticalFactor_);
    if (direction_ == kVertical) {
      p = cairo_pattern_create_linear(0, 0, 0, 1);
    } else if (direction_ == kHorizontal) {
      p = cairo_pattern_create_linear(0, 0, 1, 0);
    } else {
      // Forward diagonal: the colour changes from the top-left corner to
      // the bottom-right one, constant along lines parallel to the other
      // diagonal, whatever the rectangle's shape.
      p = cairo_pattern_create_linear(0, 0, 1, 1);
    }
    // Pattern space is the gradient rectangle as a unit square.
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, 1 / gw, 1 / gh);
    // The pattern matrix maps drawing coordinates to pattern ones, with this translation applied
    // before the scale: for bx 30 and gw 60, x 30 becomes 0, 60 becomes 0.5 and 90 becomes 1.
    cairo_matrix_translate(&m, -bx, -by);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  }
  AddStop(p, 0, gradientFirst_);
  if (gradientThirdOn_) AddStop(p, 0.5, gradientThird_);
  AddStop(p, 1, gradientSecond_);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

cairo_path_t* TextEffect::BuildPath(cairo_t* cr, const Rect& rc, std::wstring_view text, const Font& font,
                                    uint32_t style) {
  PathFont pathFont(font);
  cairo_new_path(cr);
  bool added = false;
  if (charSpacing_ > 0) {
    AddUnits(cr, rc, text, pathFont.description, pathFont.underline, style);
    added = true;
  } else if (lineSpacing_ != 1.0f && text.find(L'\n') != std::wstring_view::npos) {
    // A font without line metrics: the whole text as below.
    added = AddSpacedLines(cr, rc, text, pathFont.description, pathFont.underline, style);
  }
  if (!added) {
    TextLayout layout =
        TextLayout::ForDrawing(cr, text, pathFont.description, pathFont.underline, style, rc.width());
    TextLayout::Point at = layout.OriginIn(rc, style);
    AddLayout(cr, layout, at.x, at.y);
  }
  // The copy lets PaintLayers append the same outlines again for each layer, since a fill or
  // stroke uses the path up. cr is then emptied so the first layer does not meet a second copy.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  return path;
}

void TextEffect::PaintLayers(cairo_t* cr, const cairo_path_t* path, const Rect& rc, uint32_t argb) {
  cairo_set_antialias(cr, IsTextAntialias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (shadowOn_) {
    cairo_save(cr);
    // The path holds user coordinates, so appending it after the translation moves it. The restore
    // undoes both the offset and the even-odd rule.
    cairo_translate(cr, shadowDx_, shadowDy_);
    cairo_append_path(cr, path);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetSource(cr, shadowColor_);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  if (outlineOn_) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Going from wide to narrow lets a thinner pen cover the middle of the wider ones, so a ring
    // of each colour stays visible. A pen straddles the glyph's edge; its inner half goes under
    // the fill.
    for (size_t i = outlineColors_.size(); i-- > 0;) {
      cairo_append_path(cr, path);
      cairo_set_line_width(cr, static_cast<double>(i + 1));
      SetSource(cr, outlineColors_[i]);
      cairo_stroke(cr);
    }
  }
  cairo_append_path(cr, path);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  Fill(cr, rc, argb);
}

std::shared_ptr<cairo_surface_t> TextEffect::Rasterize(const Rect& rc, std::wstring_view text, uint32_t argb,
                                                       const Font& font, uint32_t style, Point* origin) {
  // The path is made on an image surface's context, as the kit's frames are.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* sc = cairo_create(scratch);
  cairo_path_t* path = BuildPath(sc, rc, text, font, style);
  // BuildPath leaves the context empty, so the copy is put back to be measured. Path extents do
  // not depend on the surface's size, so 1 x 1 is enough.
  cairo_append_path(sc, path);
  double x1, y1, x2, y2;
  cairo_path_extents(sc, &x1, &y1, &x2, &y2);
  cairo_new_path(sc);
  cairo_destroy(sc);
  cairo_surface_destroy(scratch);
  // What the layers can cover: the outline's widest pen half outside the
  // path, the shadow moved, and a pixel for anti-aliasing.
  const double pad = (outlineOn_ ? static_cast<double>(outlineColors_.size()) / 2 : 0) + 1;
  double left = x1 - pad, top = y1 - pad, right = x2 + pad, bottom = y2 + pad;
  if (shadowOn_) {
    left = std::min(left, x1 + shadowDx_ - 1);
    top = std::min(top, y1 + shadowDy_ - 1);
    right = std::max(right, x2 + shadowDx_ + 1);
    bottom = std::max(bottom, y2 + shadowDy_ + 1);
  }
  // Rounded outwards to whole pixels, which keeps the later copy on the pixel grid. With 3 outline
  // colours pad is 2.5: ink from 10.2 to 50.4 covers 7.7 to 52.9, giving ix 7 and w 46.
  const int ix = static_cast<int>(std::floor(left));
  const int iy = static_cast<int>(std::floor(top));
  const int w = static_cast<int>(std::ceil(right)) - ix;
  const int h = static_cast<int>(std::ceil(bottom)) - iy;
  std::shared_ptr<cairo_surface_t> raster;
  // Text without ink has empty extents and gets no surface. The product is taken in 64 bits
  // because w * h could overflow an int.
  if (x2 > x1 && y2 > y1 && w > 0 && h > 0 && static_cast<int64_t>(w) * h <= kMaxRasterPixels) {
    raster.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    cairo_t* cr = cairo_create(raster.get());
    cairo_translate(cr, -ix, -iy);
    PaintLayers(cr, path, rc, argb);
    cairo_destroy(cr);
    cairo_surface_flush(raster.get());
    *origin = Point{ix, iy};
  }
  cairo_path_destroy(path);
  return raster;
}

int TextEffect::DrawText(cairo_t* cr, const Rect& rc, std::wstring_view text, uint32_t argb, const Font& font,
                         uint32_t style) {
  NBASE_CHECK_THREAD(0);
  if (text.empty()) return cairo_status(cr);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Kept pixels are made at scale 1 with no offset, so they fit an untransformed context; on a
  // scaled, rotated or moved one the text is drawn from the path.
  const bool plainMatrix = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0;
  if (plainMatrix) {
    // A repaint of the same drawing copies its pixels: the path, the
    // strokes and the fills are made once per change.
    std::string key = RasterKey(rc, text, argb, font, style);
    auto it = std::find_if(rasters_.begin(), rasters_.end(), [&](const Raster& r) { return r.key == key; });
    if (it == rasters_.end()) {
      Raster made;
      made.key = std::move(key);
      made.surface = Rasterize(rc, text, argb, font, style, &made.origin);
      // Drops the entry added first; a hit does not change the order.
      if (rasters_.size() >= kRasterEntries) rasters_.erase(rasters_.begin());
      rasters_.push_back(std::move(made));
      it = std::prev(rasters_.end());
    }
    if (it->surface) {
      cairo_save(cr);
      cairo_set_source_surface(cr, it->surface.get(), it->origin.x, it->origin.y);
      cairo_rectangle(cr, it->origin.x, it->origin.y, cairo_image_surface_get_width(it->surface.get()),
                      cairo_image_surface_get_height(it->surface.get()));
      cairo_fill(cr);
      cairo_restore(cr);
    }
    return cairo_status(cr);
  }
  cairo_save(cr);
  cairo_path_t* path = BuildPath(cr, rc, text, font, style);
  PaintLayers(cr, path, rc, argb);
  cairo_path_destroy(path);
  int status = cairo_status(cr);
  cairo_restore(cr);
  return status;
}

// Lists what the pixels depend on. The generation stands for the effect's settings, so setting the
// same values again also makes a new key; the font map's serial changes when Pango's fonts do.
std::string TextEffect::RasterKey(const Rect& rc, std::wstring_view text, uint32_t argb, const Font& font,
                                  uint32_t style) const {
  std::string key = std::to_string(settingsGeneration_) + "|" + std::to_string(rc.left) + "," +
                    std::to_string(rc.top) + "," + std::to_string(rc.right) + "," + std::to_string(rc.bottom) + "|" +
                    std::to_string(argb) + "|" + std::to_string(style) + "|" + (IsTextAntialias() ? "a" : "-") +
                    (font.underline ? "u" : "-") + "|" + FontKey(font.description) + "|" +
                    std::to_string(pango_font_map_get_serial(pango_cairo_font_map_get_default())) + "|";
  // The text comes last because it may itself contain the separator.
  key += os::WideToUtf8(text);
  return key;
}

}  // namespace ui
