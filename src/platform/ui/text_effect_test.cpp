/*
 * Draws text with an effect into in-memory surfaces and judges the result by its pixels: the box
 * of inked pixels, single probes, runs along a row or column, or a comparison of whole surfaces.
 * The helper Draw uses a fresh surface with a plain matrix and so takes DrawText's kept-pixels
 * way; one test draws on a moved context to reach the other way. The full block character has
 * straight edges, which lets distances be checked to about a pixel. Results depend on the
 * installed fonts, and several tests leave PNG pictures for viewing.
 */
#include "platform/ui/text_effect.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "platform/os/wide_text.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/label.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_style.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

// Pure colours with one channel full, so testing a channel or two tells which layer a pixel came
// from.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr wchar_t kBlock[] = L"\u2588";  // a full block: its ink is its box

std::string ScreenshotPath(const std::string& name) {
  return std::string(LAUNCHER_BINARY_DIR) + "/screenshots/" + name + ".png";
}

// A surface with the effect's drawing of `text` in rc.
SurfacePtr Draw(TextEffect& effect, Size size, const Rect& rc, std::wstring_view text, uint32_t argb,
                const Font& font, uint32_t style) {
  // The surface starts transparent, so a pixel of 0 later means nothing was drawn there.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy));
  cairo_t* cr = cairo_create(surface.get());
  EXPECT_EQ(effect.DrawText(cr, rc, text, argb, font, style), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return surface;
}

void Save(cairo_surface_t* s, const std::string& name) {
  std::filesystem::create_directories(std::filesystem::path(ScreenshotPath(name)).parent_path());
  EXPECT_EQ(cairo_surface_write_to_png(s, ScreenshotPath(name).c_str()), CAIRO_STATUS_SUCCESS);
}

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// The box of pixels whose colour `pick` accepts.
Rect InkBox(cairo_surface_t* s, const std::function<bool(uint32_t)>& pick) {
  // An inside-out start lets the first accepted pixel set all four sides. Right and bottom are
  // exclusive: a lone pixel at 5, 7 gives 5, 7, 6, 8. With no match the box stays inside out, so
  // check IsEmpty before doing sums on it.
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
      if (!pick(PixelAt(s, x, y))) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

// Anti-aliased edge pixels covered less than half are left out, which keeps the ink box within
// about a pixel of the real edge. An alpha of exactly 128 does not count.
bool Opaque(uint32_t p) { return (p >> 24) > 128; }

class TextEffectTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    SetTextAntialias(true);
    font_ = RegisterFont(L"big", L"DejaVu Sans", 60, false, false, false, true);
    ASSERT_TRUE(font_);
  }
  std::shared_ptr<const Font> font_;
};

TEST_F(TextEffectTest, OutlineColourLists) {
  constexpr uint32_t kA = 0xFF102030;
  constexpr uint32_t kB = 0xFF405060;
  struct Case {
    int width;
    std::vector<uint32_t> colors;
  } cases[] = {
      {1, {kB}},                // one pen, width 1, the second colour
      {4, {kA, kA, kB, kB}},    // pens 4 and 3 in the second colour, then 2 and 1 in the first
      {5, {kA, kA, kB, kB, kB}},
      {0, {}},
      {-2, {}},
  };
  for (const Case& c : cases) {
    TextEffect e;
    e.SetOutline(kA, kB, c.width, false);
    // The outline counts as on even for widths 0 and -2; the empty list is what keeps it from
    // drawing.
    EXPECT_TRUE(e.outline_on());
    EXPECT_EQ(e.outline_colors(), c.colors) << c.width;
  }
  // A gradient: the pixels of a black-to-red strip of 3 pixels, each made
  // opaque even from translucent colours.
  TextEffect g;
  g.SetOutline(0xFF000000, 0xFFFF0000, 3, true);
  ASSERT_EQ(g.outline_colors().size(), 3u);
  int expectedRed[] = {43, 128, 213};  // the pixel centres at 1/6, 1/2, 5/6
  for (int i = 0; i < 3; ++i) {
    // 255 times 1/6, 1/2 and 5/6 is 42.5, 127.5 and 212.5, so one step either way allows for
    // rounding.
    EXPECT_NEAR(static_cast<int>(Channel(g.outline_colors()[i], 16)), expectedRed[i], 1) << i;
    EXPECT_EQ(g.outline_colors()[i] >> 24, 0xFFu);
  }
  TextEffect t;
  t.SetOutline(0x80FF0000, 0x800000FF, 2, true);
  EXPECT_EQ(t.outline_colors()[0] >> 24, 0xFFu);
  // The first of two pixels has its centre a quarter of the way along, so red still outweighs blue
  // there.
  EXPECT_GT(Channel(t.outline_colors()[0], 16), Channel(t.outline_colors()[0], 0));
  TextEffect huge;
  // Without the limit this width would ask for a strip of over a billion pixels and as many pens.
  huge.SetOutline(kA, kB, 1 << 30, true);
  EXPECT_EQ(huge.outline_colors().size(), static_cast<size_t>(kMaxOutlineWidth));
}

TEST_F(TextEffectTest, LineSpacingIsHeldToZeroOrMore) {
  TextEffect e;
  EXPECT_EQ(e.line_spacing(), 1.0f);
  EXPECT_EQ(e.SetLineSpacing(-2.5f), 0.0f);
  EXPECT_EQ(e.SetLineSpacing(1.75f), 1.75f);
}

TEST_F(TextEffectTest, AGradientOutlineRunsFromTheGlyphOutwards) {
  TextEffect e;
  // Eight colours make pens 1 to 8 wide, centred on the glyph's edge, so the widest reaches 4
  // pixels out.
  e.SetOutline(kRed, kBlue, 8, true);
  SurfacePtr s = Draw(e, {160, 120}, Rect{30, 10, 130, 110}, kBlock, kGreen, *font_, kTextSingleLine);
  Save(s.get(), "effect_gradient_outline");
  // Along a row through the block: blue outside, red next to the glyph,
  // the green fill inside.
  const int y = 60;
  int fillLeft = -1;
  for (int x = 0; x < 160 && fillLeft < 0; ++x) {
    uint32_t p = PixelAt(s.get(), x, y);
    if (Channel(p, 8) > 200 && Channel(p, 16) < 60) fillLeft = x;
  }
  ASSERT_GT(fillLeft, 5);
  // The pixel next to the fill is topped by the thinnest, reddest pens; the one 4 out is reached
  // by the widest, bluest ones, and 7 out lies past them all.
  uint32_t inner = PixelAt(s.get(), fillLeft - 1, y);
  uint32_t outer = PixelAt(s.get(), fillLeft - 4, y);
  EXPECT_GT(Channel(inner, 16), Channel(inner, 0)) << std::hex << inner;  // red side
  EXPECT_GT(Channel(outer, 0), Channel(outer, 16)) << std::hex << outer;  // blue side
  EXPECT_TRUE(Opaque(outer));
  EXPECT_EQ(PixelAt(s.get(), fillLeft - 7, y), 0u);  // nothing beyond the widest pen
}

TEST_F(TextEffectTest, TheShadowLiesAtItsOffset) {
  TextEffect e;
  e.SetShadow(kBlue, 6, 4);
  SurfacePtr s = Draw(e, {160, 120}, Rect{30, 10, 130, 110}, kBlock, kRed, *font_, kTextSingleLine);
  Save(s.get(), "effect_shadow");
  Rect red = InkBox(s.get(), [](uint32_t p) { return Opaque(p) && Channel(p, 16) > 200; });
  // The red fill covers part of the shadow, but a strip along the right and one along the bottom
  // stay visible. Together they still reach all four sides of the shadow's box: the bottom strip
  // starts at its left edge, the right strip at its top.
  Rect blue = InkBox(s.get(), [](uint32_t p) { return Opaque(p) && Channel(p, 0) > 200; });
  ASSERT_FALSE(red.IsEmpty());
  EXPECT_NEAR(blue.left, red.left + 6, 1);
  EXPECT_NEAR(blue.top, red.top + 4, 1);
  EXPECT_NEAR(blue.right, red.right + 6, 1);
  EXPECT_NEAR(blue.bottom, red.bottom + 4, 1);
}

TEST_F(TextEffectTest, GradientFillsRunFromTheFirstColourToTheSecond) {
  struct Case {
    const char* what;
    int direction;
    float angle;
    Point firstAt;   // offsets from the ink box's corners: left/top side
    Point secondAt;  // right/bottom side
  } cases[] = {
      {"angle 0: left to right", TextEffect::kAngle, 0, {2, 0}, {-3, 0}},
      {"angle 90: top to bottom", TextEffect::kAngle, 90, {0, 2}, {0, -3}},
      {"horizontal", TextEffect::kHorizontal, 0, {2, 0}, {-3, 0}},
      {"vertical", TextEffect::kVertical, 0, {0, 2}, {0, -3}},
  };
  for (const Case& c : cases) {
    TextEffect e;
    e.SetTextGradient(kRed, kBlue, 1, 1, c.direction, false, 0, c.angle);
    // The text colour passed is 0, fully transparent, so ink appears here because the gradient
    // replaces it.
    SurfacePtr s = Draw(e, {160, 120}, Rect{30, 10, 130, 110}, kBlock, 0, *font_, kTextSingleLine);
    if (c.direction == TextEffect::kAngle && c.angle == 0) Save(s.get(), "effect_angle_gradient");
    Rect ink = InkBox(s.get(), Opaque);
    ASSERT_FALSE(ink.IsEmpty()) << c.what;
    int cx = (ink.left + ink.right) / 2;
    int cy = (ink.top + ink.bottom) / 2;
    // A 0 offset means the middle, a positive one counts from the left or top, a negative one back
    // from the exclusive right or bottom. So 2 and -3 both name the third pixel from their edge.
    auto probe = [&](Point offset, bool secondSide) {
      int x = offset.x == 0 ? cx : (offset.x > 0 ? ink.left + offset.x : ink.right + offset.x);
      int y = offset.y == 0 ? cy : (offset.y > 0 ? ink.top + offset.y : ink.bottom + offset.y);
      (void)secondSide;
      return PixelAt(s.get(), x, y);
    };
    uint32_t first = probe(c.firstAt, false);
    uint32_t second = probe(c.secondAt, true);
    uint32_t middle = PixelAt(s.get(), cx, cy);
    EXPECT_GT(Channel(first, 16), 200u) << c.what << std::hex << " " << first;
    EXPECT_LT(Channel(first, 0), 60u) << c.what;
    EXPECT_GT(Channel(second, 0), 200u) << c.what << std::hex << " " << second;
    EXPECT_LT(Channel(second, 16), 60u) << c.what;
    // Halfway between full red and full blue is a red of about 128; the margin allows for the
    // middle pixel not lying exactly at the centre.
    EXPECT_NEAR(static_cast<int>(Channel(middle, 16)), 128, 24) << c.what;
  }
  // A third colour lies in the middle.
  TextEffect three;
  // Factors of 1 stretch the gradient over the whole ink, which puts the 0.5 stop at the centre;
  // with 0.3 it would sit 15 percent in.
  three.SetTextGradient(kRed, kBlue, 1, 1, TextEffect::kHorizontal, true, kGreen, 0);
  SurfacePtr s = Draw(three, {160, 120}, Rect{30, 10, 130, 110}, kBlock, 0, *font_, kTextSingleLine);
  Rect ink = InkBox(s.get(), Opaque);
  EXPECT_GT(Channel(PixelAt(s.get(), (ink.left + ink.right) / 2, 60), 8), 200u);
}

TEST_F(TextEffectTest, RightAlignedTextEndsAtTheRightEdge) {
  const Rect rc{10, 10, 290, 110};
  // With spacing (units from the last to the first) and without.
  TextEffect spaced;
  spaced.SetCharSpacing(2);
  TextEffect whole;
  // With no character spacing this effect lays the text out whole; its shadow is transparent and
  // adds no visible ink.
  whole.SetShadow(0, 0, 0);
  std::wstring two = std::wstring(kBlock) + kBlock;
  for (TextEffect* e : {&spaced, &whole}) {
    SurfacePtr s = Draw(*e, {300, 120}, rc, two, kRed, *font_, kTextRight | kTextSingleLine);
    if (e == &spaced) Save(s.get(), "effect_right_aligned");
    Rect ink = InkBox(s.get(), Opaque);
    EXPECT_GE(ink.right, rc.right - 1) << (e == &spaced ? "spaced" : "whole");
    EXPECT_LE(ink.right, rc.right + 1) << (e == &spaced ? "spaced" : "whole");  // the block's ink overhangs a little
  }
  // The two units 2 pixels apart: a gap of about 2 columns in the ink.
  SurfacePtr s = Draw(spaced, {300, 120}, rc, two, kRed, *font_, kTextRight | kTextSingleLine);
  Rect ink = InkBox(s.get(), Opaque);
  int gap = 0;
  // Counts the columns without ink between the two blocks on one row. AddUnits drops the fraction
  // of a unit's width from its advance, so the gap is 2 less up to one pixel, and soft edges shift
  // it a little more.
  for (int x = ink.left; x < ink.right; ++x) gap += !Opaque(PixelAt(s.get(), x, 60));
  EXPECT_GE(gap, 1);
  EXPECT_LE(gap, 3);
}

TEST_F(TextEffectTest, ACentredSpacedLabelIsCentredAsOneRun) {
  TextEffect e;
  e.SetCharSpacing(10);
  std::wstring three = std::wstring(kBlock) + kBlock + kBlock;
  const Rect rc{0, 0, 400, 120};
  SurfacePtr s = Draw(e, {400, 120}, rc, three, kRed, *font_, kTextCenter | kTextVCenter | kTextSingleLine);
  Save(s.get(), "effect_centred_spaced");
  Rect ink = InkBox(s.get(), Opaque);
  ASSERT_FALSE(ink.IsEmpty());
  // Equal margins show that no spacing is counted after the last block: counting it would shift
  // the run 5 pixels left and make the margins differ by 10.
  EXPECT_NEAR(ink.left - rc.left, rc.right - ink.right, 2);
  EXPECT_NEAR(ink.top - rc.top, rc.bottom - ink.bottom, 24);  // the block of lines, centred by its line height
  EXPECT_GT(ink.top, 0);
}

TEST_F(TextEffectTest, TheSpaceWidthIsMeasuredAgainWhenTheFontChanges) {
  std::shared_ptr<const Font> small = RegisterFont(L"small", L"DejaVu Sans", 12, false, false, false, false);
  TextEffect e;
  e.SetCharSpacing(1);
  // A spacing above 0 is needed here, since the blank is measured in the unit layout alone.
  Draw(e, {200, 100}, Rect{0, 0, 200, 100}, L"a b", kRed, *small, kTextSingleLine);
  int smallSpace = e.space_width();
  EXPECT_EQ(smallSpace, MeasureEffectText(small->description));
  Draw(e, {200, 100}, Rect{0, 0, 200, 100}, L"a b", kRed, *font_, kTextSingleLine);
  EXPECT_EQ(e.space_width(), MeasureEffectText(font_->description));
  EXPECT_GT(e.space_width(), smallSpace * 3);
}

TEST_F(TextEffectTest, LineSpacingSetsTheStepBetweenLines) {
  // Line tops of "█\r\n█" for factors 0, 2: the step is
  // max(line height - (ascent + descent), 0) * factor + (ascent + descent).
  // This family's line height has a gap above its text height.
  std::shared_ptr<const Font> font = RegisterFont(L"gap", L"DejaVu Math TeX Gyre", 60, false, false, false, false);
  ASSERT_EQ(font->family, "DejaVu Math TeX Gyre");
  PangoFont* loaded = pango_context_load_font(TextLayout::MeasuringContext(), font->description);
  ASSERT_TRUE(loaded);
  PangoFontMetrics* m = pango_font_get_metrics(loaded, nullptr);
  double h = pango_font_metrics_get_height(m) / static_cast<double>(PANGO_SCALE);
  double t = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / static_cast<double>(PANGO_SCALE);
  pango_font_metrics_unref(m);
  g_object_unref(loaded);
  // Without a gap the factor would have nothing to scale, and both factors would give the same
  // step.
  ASSERT_GT(h, t + 2);
  std::wstring two = std::wstring(kBlock) + L"\r\n" + kBlock;
  // Each run of ink down a column through both blocks: its top and height.
  auto runs = [&](float factor) {
    TextEffect e;
    e.SetLineSpacing(factor);
    SurfacePtr s = Draw(e, {120, 300}, Rect{10, 10, 110, 290}, two, kRed, *font, 0);
    Save(s.get(), factor == 0 ? "effect_line_spacing_0" : "effect_line_spacing_2");
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < 300; ++y) {
      if (!Opaque(PixelAt(s.get(), 30, y))) continue;
      // A run is a first row and a length, so first plus length is the row that would continue it:
      // after {20, 5}, row 25 extends the run and row 27 opens a new one.
      if (found.empty() || found.back().first + found.back().second != y) found.push_back({y, 0});
      ++found.back().second;
    }
    return found;
  };
  // Factor 2: two blocks, one step apart.
  std::vector<std::pair<int, int>> spaced = runs(2.0f);
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_NEAR(spaced[1].first - spaced[0].first, std::max(h - t, 0.0) * 2 + t, 1.5);
  // Factor 0 (what -2.5 stores): each line right under the last one's
  // ascent plus descent, so the blocks touch.
  std::vector<std::pair<int, int>> tight = runs(0.0f);
  ASSERT_EQ(tight.size(), 1u);
  EXPECT_EQ(tight[0].first, spaced[0].first);
  // The second block starts t below the first, so the joined run is t plus one block's height.
  EXPECT_NEAR(tight[0].second, t + spaced[1].second, 1.5);
}


// Glyphs Pango found no font for (drawn as boxes with the code in them).
int CountMissingGlyphs(std::wstring_view text, const PangoFontDescription* font, std::vector<std::string>* families) {
  TextLayout layout = TextLayout::ForMeasuring(text, font, false, kTextSingleLine, 0);
  PangoLayoutIter* it = pango_layout_get_iter(layout.get());
  int missing = 0;
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    // Pango returns a null run at the end of a line. In a do loop, continue goes to the condition,
    // so the iterator still moves on.
    if (!run) continue;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
      // Pango sets this bit in a glyph's number when no font covers the character.
      if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++missing;
    }
    if (families && run->item->analysis.font) {
      // pango_font_describe hands over a new description: the family name is copied into the list
      // before it is freed. A family used by several runs is listed several times.
      PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
      families->push_back(pango_font_description_get_family(d));
      pango_font_description_free(d);
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  return missing;
}

// The launcher's family name when fontconfig has it, else the family of
// the same faces that Debian's packages install.
std::wstring Family(const char* launchers, const char* debians) {
  return os::Utf8ToWide(IsFontFamilyAvailable(launchers) ? launchers : debians);
}

TEST_F(TextEffectTest, EveryScriptDrawsWithoutMissingGlyphs) {
  struct Line {
    const char* language;
    std::wstring family;
    const wchar_t* text;
    const char* expectFamily;  // the family of the script's own run
  } lines[] = {
      {"ar", Family("思源黑体 CN Regular", "Noto Sans CJK SC"), L"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", "DejaVu Sans"},
      {"th", L"Loma", L"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01 \u0E01\u0E34\u0E48", "Loma"},
      {"vi", Family("思源黑体 CN Regular", "Noto Sans CJK SC"), L"Ti\u1EBFng Vi\u1EC7t c\u00F3 d\u1EA5u: Xin ch\u00E0o th\u1EBF gi\u1EDBi", nullptr},
      {"ja", Family("思源黑体 CN Regular", "Noto Sans CJK SC"), L"\u3053\u3093\u306B\u3061\u306F\u3001\u4E16\u754C\u3002\u65E5\u672C\u8A9E", nullptr},
      {"zh_CN", Family("Noto Sans S Chinese", "Noto Sans CJK SC"), L"\u4F60\u597D\uFF0C\u4E16\u754C\u3002\u7B80\u4F53\u4E2D\u6587", nullptr},
  };
  // The count does find a box: no font has this private-use character.
  std::shared_ptr<const Font> any = RegisterFont(L"any", L"DejaVu Sans", 20, false, false, false, false);
  EXPECT_GT(CountMissingGlyphs(L"a\U0010FFFDb", any->description, nullptr), 0);

  const int kRow = 56;
  // Two rows per language, whole and spaced: 5 entries make 10 rows of 56, or 560 pixels.
  SurfacePtr sheet(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, kRow * 2 * static_cast<int>(std::size(lines))));
  cairo_t* cr = cairo_create(sheet.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  int row = 0;
  for (const Line& line : lines) {
    std::shared_ptr<const Font> font =
        RegisterFont(os::Utf8ToWide(line.language), line.family, 30, false, false, false, false);
    ASSERT_TRUE(font);
    std::vector<std::string> families;
    EXPECT_EQ(CountMissingGlyphs(line.text, font->description, &families), 0) << line.language;
    if (line.expectFamily) {
      // One text can be split over several fonts, so the expected family has to appear among the
      // runs, not in all of them.
      EXPECT_NE(std::find(families.begin(), families.end(), line.expectFamily), families.end()) << line.language;
    }
    // The units the spaced drawing shapes one by one have every glyph too.
    EffectTextLayout units;
    ASSERT_TRUE(LayoutEffectText(line.text, units));
    for (const std::wstring& unit : units[0]) {
      EXPECT_EQ(CountMissingGlyphs(unit, font->description, nullptr), 0) << line.language << " unit";
    }
    // Drawn whole with a gradient and an outline, then spaced apart.
    TextEffect whole;
    // Without character spacing the text is shaped whole, so letters that join, as in Arabic, can
    // do so.
    whole.SetTextGradient(0xFF1565C0, 0xFFE53935, 1, 1, TextEffect::kHorizontal, false, 0, 0);
    whole.SetOutline(0xFFFFFFFF, 0xFF000000, 2, false);
    EXPECT_EQ(whole.DrawText(cr, Rect{10, row * kRow, 890, (row + 1) * kRow}, line.text, 0, *font,
                             kTextVCenter | kTextSingleLine),
              CAIRO_STATUS_SUCCESS);
    ++row;
    TextEffect spaced;
    // Spacing sends the same text through AddUnits, where a unit is shaped without its neighbours.
    spaced.SetCharSpacing(3);
    EXPECT_EQ(spaced.DrawText(cr, Rect{10, row * kRow, 890, (row + 1) * kRow}, line.text, 0xFF202020, *font,
                              kTextVCenter | kTextSingleLine),
              CAIRO_STATUS_SUCCESS);
    ++row;
  }
  cairo_destroy(cr);
  Save(sheet.get(), "effect_scripts");
}

TEST_F(TextEffectTest, AStyleTheFamilyLacksIsDrawnBold) {
  EXPECT_TRUE(IsFontStyleAvailable("DejaVu Sans", false, false));
  EXPECT_TRUE(IsFontStyleAvailable("DejaVu Sans", false, true));  // DejaVu Sans Oblique
  EXPECT_TRUE(IsFontStyleAvailable("Loma", true, true));
  EXPECT_TRUE(IsFontStyleAvailable("Noto Sans CJK SC", true, false));
  EXPECT_FALSE(IsFontStyleAvailable("Noto Sans CJK SC", false, true));  // no italic face
  EXPECT_TRUE(IsFontStyleAvailable("sans-serif", false, false));        // a generic name resolves
  // An italic font of a family without italic draws its text as the bold
  // one does; one whose family has it draws it slanted.
  auto render = [&](const wchar_t* id, const wchar_t* face, bool bold, bool italic) {
    std::shared_ptr<const Font> f = RegisterFont(id, face, 40, bold, false, italic, false);
    TextEffect e;
    e.SetShadow(0, 0, 0);
    return Draw(e, {300, 80}, Rect{0, 0, 300, 80}, L"\u4E16\u754C Ab", 0xFF000000, *f, kTextSingleLine);
  };
  auto same = [](cairo_surface_t* a, cairo_surface_t* b) {
    // Compared pixel by pixel with no tolerance, as a match should come from the same face.
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 300; ++x) {
        if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
      }
    }
    return true;
  };
  SurfacePtr italic = render(L"cjk_i", L"Noto Sans CJK SC", false, true);
  SurfacePtr bold = render(L"cjk_b", L"Noto Sans CJK SC", true, false);
  SurfacePtr regular = render(L"cjk_r", L"Noto Sans CJK SC", false, false);
  EXPECT_TRUE(same(italic.get(), bold.get()));
  // Shows that weight does change the picture, so the match above means the bold face was really
  // used.
  EXPECT_FALSE(same(regular.get(), bold.get()));
  SurfacePtr dvItalic = render(L"dv_i", L"DejaVu Sans", false, true);
  SurfacePtr dvBold = render(L"dv_b", L"DejaVu Sans", true, false);
  // DejaVu Sans has an oblique face, so PathFont leaves its style alone.
  EXPECT_FALSE(same(dvItalic.get(), dvBold.get()));
}

TEST_F(TextEffectTest, KeptPixelsMatchADrawingMadeAfreshAndFollowEveryChange) {
  TextEffect e;
  e.SetTextGradient(kRed, kBlue, 1, 1, TextEffect::kAngle, true, kGreen, 30);
  e.SetOutline(0xFF000000, 0xFFFFFFFF, 3, true);
  e.SetShadow(0x80000000, 3, 2);
  const Rect rc{20, 10, 300, 100};
  // Kept pixels (a plain matrix) against a drawing made on a moved
  // context, which never keeps any.
  SurfacePtr kept = Draw(e, {320, 120}, rc, L"Varnholt", 0, *font_, kTextCenter | kTextVCenter | kTextSingleLine);
  SurfacePtr again = Draw(e, {320, 120}, rc, L"Varnholt", 0, *font_, kTextCenter | kTextVCenter | kTextSingleLine);
  SurfacePtr fresh(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 120));
  cairo_t* cr = cairo_create(fresh.get());
  // The 7 pixel shift makes the matrix other than plain, so DrawText paints from the path; the
  // rectangle is moved back by 7 so the text lands on the same pixels.
  cairo_translate(cr, 7, 0);
  e.DrawText(cr, Rect{rc.left - 7, rc.top, rc.right - 7, rc.bottom}, L"Varnholt", 0, *font_,
             kTextCenter | kTextVCenter | kTextSingleLine);
  cairo_destroy(cr);
  cairo_surface_flush(fresh.get());
  int worst = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint32_t a = PixelAt(kept.get(), x, y);
      uint32_t b = PixelAt(fresh.get(), x, y);
      // A repaint copies the stored pixels, so it has to match exactly.
      EXPECT_EQ(a, PixelAt(again.get(), x, y));
      for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift))));
      }
    }
  }
  // The kept way blends the layers on a surface of their own and then copies them, so small
  // rounding differences from direct painting are allowed.
  EXPECT_LE(worst, 3);
  // A changed setting, text, colour or place is drawn anew.
  Rect before = InkBox(kept.get(), Opaque);
  // SetShadow raises the generation, so the key changes although text, place and colour stay the
  // same.
  e.SetShadow(0xFF000000, 12, 2);
  SurfacePtr moved = Draw(e, {320, 120}, rc, L"Varnholt", 0, *font_, kTextCenter | kTextVCenter | kTextSingleLine);
  EXPECT_NEAR(InkBox(moved.get(), Opaque).right, before.right + 9, 1);  // the shadow now opaque, 9 further
  // This is the third key seen by an effect that keeps two drawings, so the first one is dropped
  // here.
  SurfacePtr shorter = Draw(e, {320, 120}, rc, L"Varn", 0, *font_, kTextCenter | kTextVCenter | kTextSingleLine);
  EXPECT_LT(InkBox(shorter.get(), Opaque).width(), before.width() * 2 / 3);
  SurfacePtr lower = Draw(e, {320, 120}, Rect{rc.left, rc.top + 10, rc.right, rc.bottom + 10}, L"Varn", 0, *font_,
                          kTextCenter | kTextVCenter | kTextSingleLine);
  // A shift by whole pixels moves the ink by the same 10.
  EXPECT_EQ(InkBox(lower.get(), Opaque).top, InkBox(shorter.get(), Opaque).top + 10);
}

}  // namespace
}  // namespace ui
