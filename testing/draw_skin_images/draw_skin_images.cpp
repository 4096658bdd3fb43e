// Draws the images the skin names (the shared buttons, check and radio
// marks, scroll bars, window shadow and the link-button icons) with Cairo
// into a folder laid out like the skin archive, so the build can zip them
// with the rest of the skin.
//
//   draw_skin_images OUT_DIR
//   -> OUT_DIR/themes/default/public/img_btn_Close_17x16_normal.png, ...
//
// Every image is drawn from code, the same bytes at every build.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace {

// Channels run from 0 to 1 and alpha is straight, not premultiplied, because the values go to
// cairo_set_source_rgba unchanged.
struct Rgba {
  double r, g, b, a;
};

// The palette that the painters below share. Blue and yellow each come as a base, a lighter Hot
// and a darker Pushed tone, which the callers map to the normal, hovered and pushed images, so
// changing one constant recolours images in several folders.
constexpr Rgba kBlue{0.00, 0.43, 0.85, 1};
constexpr Rgba kBlueHot{0.16, 0.56, 0.96, 1};
constexpr Rgba kBluePushed{0.00, 0.33, 0.68, 1};
constexpr Rgba kYellow{1.00, 0.79, 0.24, 1};
constexpr Rgba kYellowHot{1.00, 0.86, 0.42, 1};
constexpr Rgba kYellowPushed{0.87, 0.66, 0.12, 1};
constexpr Rgba kGrayDisabled{0.62, 0.62, 0.62, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBrown{0.35, 0.23, 0.07, 1};
constexpr Rgba kDark{0.20, 0.20, 0.20, 1};

// Replaces the whole source, including a gradient set earlier, and stays in force for later fills,
// strokes and text until the next source is set. Several painters rely on that and set a colour
// once for two shapes.
void SetColor(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Only appends a closed outline to the current path; the caller fills, strokes or clips it. Paths
// add up until a fill or stroke without "preserve" consumes them, which Shadow uses to put two
// outlines into one fill.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // The radius is held to half the shorter side, so the corner arcs can meet but not overlap. A 14
  // x 40 scroll part passes an 8 x 34 box with radius 4, exactly the limit, and gets half-round
  // ends.
  const double r = std::min(radius, std::min(w, h) / 2);
  // Without a new sub-path the first arc would be joined by a line to whatever point an earlier
  // drawing step left behind.
  cairo_new_sub_path(cr);
  // Cairo's y axis points down, so growing angles run clockwise: this is the top right corner,
  // then bottom right, bottom left and top left. Each cairo_arc first draws a line from the
  // current point to its start, and those lines are the straight sides.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

using Painter = std::function<void(cairo_t* cr, int width, int height)>;

// One image to produce. The size is both the pixel size of the surface and the box handed to the
// painter, so a painter can serve several sizes. The folder the path is joined to is chosen in
// main, which takes the list from ProgramImages relative to OUT_DIR itself.
struct SkinImage {
  std::string path;  // below OUT_DIR/themes/default/
  int width;
  int height;
  Painter paint;
};

// Glyphs drawn centred in a w x h box, in the current colour.
void PlayGlyph(cairo_t* cr, double w, double h) {
  // Half the glyph's height. The base lies 0.6 s left of the middle and the tip 1 s right of it,
  // which puts the triangle's centre of mass close to the centre of the box. In a 32 x 32 box s is
  // 11.52, so it spans x from about 9.1 to 27.5.
  const double s = std::min(w, h) * 0.36;
  cairo_move_to(cr, w / 2 - s * 0.6, h / 2 - s);
  cairo_line_to(cr, w / 2 + s, h / 2);
  cairo_line_to(cr, w / 2 - s * 0.6, h / 2 + s);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The bars span -0.75 s to -0.25 s and 0.25 s to 0.75 s around the middle, so the gap is as wide
// as one bar and the pair stays symmetric.
void PauseGlyph(cairo_t* cr, double w, double h) {
  const double s = std::min(w, h) * 0.34;
  cairo_rectangle(cr, w / 2 - s * 0.75, h / 2 - s, s * 0.5, s * 2);
  cairo_rectangle(cr, w / 2 + s * 0.25, h / 2 - s, s * 0.5, s * 2);
  cairo_fill(cr);
}

// An arrow over a base line, in three strokes. The stem stops at 0.4 s, short of the head's tip at
// 0.6 s, so that its flat end is hidden inside the head.
void DownloadGlyph(cairo_t* cr, double w, double h) {
  const double s = std::min(w, h) * 0.34;
  // The stroke scales with the glyph but is not allowed below 2 pixels, so small sizes stay
  // legible. At 40 x 40, s is 13.6 and the width about 3.8.
  cairo_set_line_width(cr, std::max(2.0, s * 0.28));
  cairo_move_to(cr, w / 2, h / 2 - s);
  cairo_line_to(cr, w / 2, h / 2 + s * 0.4);
  cairo_stroke(cr);
  cairo_move_to(cr, w / 2 - s * 0.6, h / 2 - s * 0.1);
  cairo_line_to(cr, w / 2, h / 2 + s * 0.6);
  cairo_line_to(cr, w / 2 + s * 0.6, h / 2 - s * 0.1);
  cairo_stroke(cr);
  cairo_move_to(cr, w / 2 - s, h / 2 + s);
  cairo_line_to(cr, w / 2 + s, h / 2 + s);
  cairo_stroke(cr);
}

// A round button with a glyph.
Painter RoundButton(Rgba fill, Rgba glyphColor, void (*glyph)(cairo_t*, double, double)) {
  // The capture must be by value: the painter is stored in the image list and runs in Draw, long
  // after this function's parameters are gone. The same holds for the other functions here that
  // return a Painter.
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, fill);
    // One pixel less than the half size, so the smoothed edge of the disc is not cut off by the
    // image border.
    cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 1, 0, 2 * M_PI);
    cairo_fill(cr);
    SetColor(cr, glyphColor);
    glyph(cr, w, h);
  };
}

// A rounded rectangular button with a glyph.
Painter PillButton(Rgba fill, Rgba glyphColor, void (*glyph)(cairo_t*, double, double)) {
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, fill);
    RoundedRect(cr, 1, 1, w - 2, h - 2, 8);
    cairo_fill(cr);
    SetColor(cr, glyphColor);
    glyph(cr, h, h);  // the glyph in the left square
  };
}

// Inset and stroke width are fixed in pixels. At 17 x 16 the diagonals run between (3, 3) and (14,
// 13), and the round caps reach one pixel further, which still leaves a margin of two.
Painter CloseCross(Rgba color) {
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, color);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double m = 3;
    cairo_move_to(cr, m, m);
    cairo_line_to(cr, w - m, h - m);
    // The second diagonal is added to the same path, so a single stroke covers both and the
    // crossing is painted only once.
    cairo_move_to(cr, w - m, m);
    cairo_line_to(cr, m, h - m);
    cairo_stroke(cr);
  };
}

// A white disc with a rim, plus a dot of half its radius when selected. At 24 x 24 the radius is
// 10.5 and the 2 pixel rim reaches 11.5, half a pixel inside the border.
Painter RadioMark(bool selected) {
  return [=](cairo_t* cr, int w, int h) {
    const double r = std::min(w, h) / 2.0 - 1.5;
    SetColor(cr, kWhite);
    cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
    cairo_fill_preserve(cr);
    SetColor(cr, selected ? kBlue : kGrayDisabled);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    if (selected) {
      // The stroke above has emptied the path, so this arc starts afresh, and the source is still
      // the blue of the rim.
      cairo_arc(cr, w / 2.0, h / 2.0, r * 0.5, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  };
}

// The box is inset by 2 because the 2 pixel rim is centred on its outline and takes one pixel
// outside it. When selected, face and rim are the same blue and the white tick goes on top.
Painter CheckMark(bool selected) {
  return [=](cairo_t* cr, int w, int h) {
    RoundedRect(cr, 2, 2, w - 4, h - 4, 4);
    SetColor(cr, selected ? kBlue : kWhite);
    cairo_fill_preserve(cr);
    SetColor(cr, selected ? kBlue : kGrayDisabled);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    if (selected) {
      SetColor(cr, kWhite);
      cairo_set_line_width(cr, 2.5);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      // The tick is given in fractions of the size. At 26 x 26 it goes from about (6.8, 13.5) down
      // to (11.4, 18.2) and up to (19.8, 8.3).
      cairo_move_to(cr, w * 0.26, h * 0.52);
      cairo_line_to(cr, w * 0.44, h * 0.70);
      cairo_line_to(cr, w * 0.76, h * 0.32);
      cairo_stroke(cr);
    }
  };
}

// Thumb and track share this shape and grey and differ only in opacity. The radius follows the
// shorter side, so the same code gives upright 14 x 40 and lying 40 x 14 parts half-round ends.
Painter ScrollPart(double alpha) {
  return [=](cairo_t* cr, int w, int h) {
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, alpha);
    RoundedRect(cr, 3, 3, w - 6, h - 6, std::min(w, h) / 2.0 - 3);
    cairo_fill(cr);
  };
}

// A soft frame of shadow 14 pixels deep around a clear middle.
void Shadow(cairo_t* cr, int w, int h) {
  // Each pass paints a ring one pixel wide, from the border inwards, with opacity rising from
  // 0.018 to 14 * 0.018 = 0.252. At 80 x 80 the untouched middle is 52 x 52. A new depth also
  // changes the darkest opacity, the corner radii and the size of the clear middle.
  const int depth = 14;
  for (int i = 0; i < depth; ++i) {
    const double alpha = 0.018 * (i + 1);
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    RoundedRect(cr, i, i, w - 2 * i, h - 2 * i, depth + 4 - i);
    // The inner outline's radius is one less than the outer one's, 17 against 18 in the first
    // pass, so the corners stay concentric and the ring keeps its width round the bends.
    RoundedRect(cr, i + 1, i + 1, w - 2 * i - 2, h - 2 * i - 2, depth + 3 - i);
    // Both outlines run the same way round, so the default winding rule would fill the middle as
    // well. Even-odd leaves the inner rectangle empty, and the opacities therefore do not pile up
    // from ring to ring.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
}

// A vertical fade of one dark tone, from 95 % opaque at the top to 55 % at the bottom, so what
// lies under the caption shows through more towards its lower edge.
void CaptionBackground(cairo_t* cr, int w, int h) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.10, 0.12, 0.16, 0.95);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.10, 0.12, 0.16, 0.55);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  // The context holds its own reference to the source pattern, so this releases only the one from
  // the creating call. Each pattern made in a painter needs such a release.
  cairo_pattern_destroy(p);
}

// A round link icon with a short label ("f", "?", ...) or the play mark.
Painter LinkIcon(Rgba fill, const char* label, bool hot) {
  // The label is captured as a bare pointer, so the characters must outlive the image list. The
  // string literals given in Images do; a temporary string's c_str() would not.
  return [=](cairo_t* cr, int w, int h) {
    Rgba c = fill;
    // The hot variant adds 0.15 to each channel and caps it at 1: a red of 0.80 becomes 0.95 and a
    // green of 0.10 becomes 0.25.
    if (hot) c = Rgba{std::min(1.0, c.r + 0.15), std::min(1.0, c.g + 0.15), std::min(1.0, c.b + 0.15), 1};
    SetColor(cr, c);
    cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 1, 0, 2 * M_PI);
    cairo_fill(cr);
    SetColor(cr, kWhite);
    if (label == nullptr) {
      PlayGlyph(cr, w, h);
      return;
    }
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.5);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label, &e);
    // Text is centred by the ink of its glyphs, not by the font's line height. The bearings are
    // the distance from the text origin to the ink's upper left corner, so subtracting them puts
    // the ink box itself in the middle.
    cairo_move_to(cr, w / 2.0 - e.width / 2 - e.x_bearing, h / 2.0 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, label);
  };
}

// A dialog card: white with rounded corners and a faint rim, drawn for a
// nine-grid with corners of 36.
void DialogCard(cairo_t* cr, int w, int h) {
  // The outline starts one pixel in and its radius is 20, so the rounding ends at 21 and fits in
  // the 36 pixel corners. At 108 x 108 that leaves a plain 36 pixel band in the middle to stretch.
  RoundedRect(cr, 1, 1, w - 2, h - 2, 20);
  SetColor(cr, kWhite);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A plain button face of one colour.
Painter ButtonFace(Rgba fill) {
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, fill);
    RoundedRect(cr, 1, 1, w - 2, h - 2, 10);
    cairo_fill(cr);
  };
}

// Kept beside the shared palette as the face colours of the grey buttons in the message box,
// pre-download and settings images.
constexpr Rgba kButtonGray{0.55, 0.57, 0.60, 1};
constexpr Rgba kButtonGrayHot{0.64, 0.66, 0.69, 1};

using AddImage = std::function<void(std::string path, int width, int height, Painter paint)>;

// The message box: its card and its blue and grey buttons.
void AddMsgBoxImages(const AddImage& add) {
  add("msgbox/bg.png", 108, 108, DialogCard);
  add("msgbox/img_btn_blue_156x52_normal.png", 156, 52, ButtonFace(kBlue));
  add("msgbox/img_btn_blue_156x52_hovered.png", 156, 52, ButtonFace(kBlueHot));
  add("msgbox/img_btn_gray_156x52_normal.png", 156, 52, ButtonFace(kButtonGray));
  add("msgbox/img_btn_gray_156x52_hovered.png", 156, 52, ButtonFace(kButtonGrayHot));
}

// The options box: its card and its blue button.
void AddOptionsBoxImages(const AddImage& add) {
  add("optionsbox/bg.png", 108, 108, DialogCard);
  add("optionsbox/img_btn_blue_156x52_normal.png", 156, 52, ButtonFace(kBlue));
  add("optionsbox/img_btn_blue_156x52_hovered.png", 156, 52, ButtonFace(kBlueHot));
}

// A folder mark on a rounded face: the install page's path button.
Painter FolderButton(Rgba fill) {
  // The outline has a raised tab at the left: the top edge runs 38 % of the width, slopes down to
  // 48 % and goes on 16 % of the height lower. At 36 x 36 the folder is about 20 x 15 pixels with
  // its corner at (7.9, 10.8).
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, fill);
    RoundedRect(cr, 1, 1, w - 2, h - 2, 8);
    cairo_fill(cr);
    SetColor(cr, kBrown);
    const double s = std::min(w, h);
    const double x = s * 0.22, y = s * 0.30, fw = s * 0.56, fh = s * 0.42;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + fw * 0.38, y);
    cairo_line_to(cr, x + fw * 0.48, y + fh * 0.16);
    cairo_line_to(cr, x + fw, y + fh * 0.16);
    cairo_line_to(cr, x + fw, y + fh);
    cairo_line_to(cr, x, y + fh);
    cairo_close_path(cr);
    cairo_fill(cr);
  };
}

// The install-path window: its card, the blue CHANGE and the yellow INSTALL
// buttons.
void AddSetupPathImages(const AddImage& add) {
  add("setup/bg.png", 108, 108, DialogCard);
  add("setup/img_btn_blue_100x40_normal.png", 100, 40, ButtonFace(kBlue));
  add("setup/img_btn_blue_100x40_hovered.png", 100, 40, ButtonFace(kBlueHot));
  add("setup/img_btn_yellow_388x84_normal.png", 388, 84, ButtonFace(kYellow));
  add("setup/img_btn_yellow_388x84_hovered.png", 388, 84, ButtonFace(kYellowHot));
}

// The asset pages of the main window: the install page's path button.
void AddAssetPageImages(const AddImage& add) {
  add("main/img_btn_ChangeInstallPath_normal.png", 36, 36, FolderButton(kYellow));
  add("main/img_btn_ChangeInstallPath_hovered.png", 36, 36, FolderButton(kYellowHot));
}

// The main window's images (below).
void AddMainWindowImages(const AddImage& add);
// The pre-download windows: the confirmation's patterned card and its two
// buttons, and the finished mark of the pre-download page.
void PreDlcCard(cairo_t* cr, int w, int h) {
  RoundedRect(cr, 1, 1, w - 2, h - 2, 18);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.12, 0.17, 0.24, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.06, 0.08, 0.12, 1);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  // Fine diagonal lines inside the rim.
  cairo_save(cr);
  cairo_clip_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
  cairo_set_line_width(cr, 1);
  // The lines rise at 45 degrees from the bottom edge to the top, moving h to the right. Starting
  // at -h is what covers the left part of the card: at 580 x 418 the line starting at -418 ends in
  // the top left corner.
  for (int x = -h; x < w; x += 14) {
    cairo_move_to(cr, x, h);
    cairo_line_to(cr, x + h, 0);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 0.84, 0.66, 0.30, 0.85);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// A green disc with a white tick. The tick's width follows the radius with a floor of 2 pixels: at
// 40 x 40 the radius is 18 and the width 3.6.
void FinishedMark(cairo_t* cr, int w, int h) {
  const double r = std::min(w, h) / 2.0 - 2;
  SetColor(cr, {0.26, 0.63, 0.28, 1});
  cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
  cairo_fill(cr);
  SetColor(cr, kWhite);
  cairo_set_line_width(cr, std::max(2.0, r * 0.2));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, w * 0.28, h * 0.52);
  cairo_line_to(cr, w * 0.44, h * 0.68);
  cairo_line_to(cr, w * 0.73, h * 0.36);
  cairo_stroke(cr);
}

void AddPreDlcImages(const AddImage& add) {
  add("predlc/img_predownloadPatternBG.png", 580, 418, PreDlcCard);
  add("predlc/img_btn_blue_156x52_normal.png", 156, 52, ButtonFace(kBlue));
  add("predlc/img_btn_blue_156x52_hovered.png", 156, 52, ButtonFace(kBlueHot));
  add("predlc/img_btn_gray_156x52_normal.png", 156, 52, ButtonFace(kButtonGray));
  add("predlc/img_btn_gray_156x52_hovered.png", 156, 52, ButtonFace(kButtonGrayHot));
  add("main/img_predlc_finish.png", 40, 40, FinishedMark);
}

// The settings window: a small round question mark for the tips.
void TipMark(cairo_t* cr, int w, int h) {
  // At 20 x 20 the disc has a radius of 8.5, and the question mark is set at 13.6 pixels and
  // centred by its ink.
  const double r = std::min(w, h) / 2.0 - 1.5;
  cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 0.55, 0.57, 0.60, 1);
  cairo_fill(cr);
  SetColor(cr, kWhite);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, h * 0.68);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "?", &e);
  cairo_move_to(cr, w / 2.0 - e.width / 2 - e.x_bearing, h / 2.0 - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, "?");
}

// A white field with a rim, for the edit boxes and the language list; the
// list's face has a chevron in its right 40 pixels.
Painter FieldFace(Rgba fill, Rgba rim, double rimWidth, bool chevron) {
  return [=](cairo_t* cr, int w, int h) {
    // A stroke is centred on its outline, so the inset grows with half the rim width. The rim's
    // outer edge then lies 0.5 pixels from the border for any width: 1.5 - 1 for a rim of 2, 1 -
    // 0.5 for a rim of 1. Switching between the normal and focused images thus leaves the outer
    // edge in place.
    RoundedRect(cr, rimWidth / 2 + 0.5, rimWidth / 2 + 0.5, w - rimWidth - 1, h - rimWidth - 1, 8);
    SetColor(cr, fill);
    cairo_fill_preserve(cr);
    SetColor(cr, rim);
    cairo_set_line_width(cr, rimWidth);
    cairo_stroke(cr);
    if (!chevron) return;
    // The middle of the right 40 pixels, whatever the width. At 80 x 40 the chevron spans x from
    // 54 to 66 and y from 17 to 23.
    const double cx = w - 20.0;
    const double cy = h / 2.0;
    cairo_set_source_rgba(cr, 0.32, 0.32, 0.32, 1);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, cx - 6, cy - 3);
    cairo_line_to(cr, cx, cy + 3);
    cairo_line_to(cr, cx + 6, cy - 3);
    cairo_stroke(cr);
  };
}

// The poster carousel: its dots (a ring, and the filled dot of the poster
// shown) and the scroll buttons at its sides (a chevron on a dark plate).
Painter CarouselDot(bool filled) {
  // The filled dot is plain white and returns early; the empty one gets a translucent dark fill
  // under a nearly white ring. Both have radius 5.2 at 20 x 20, but the ring's stroke makes the
  // empty one 0.75 pixels larger all round.
  return [=](cairo_t* cr, int w, int h) {
    const double r = std::min(w, h) * 0.26;
    cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
    if (filled) {
      SetColor(cr, kWhite);
      cairo_fill(cr);
      return;
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  };
}

// The settings window: its card, the confirm and cancel buttons, the pages'
// buttons (drawn for a nine-grid with corners of 10), the edit boxes, the
// language list and the tip mark.
void AddSettingImages(const AddImage& add) {
  // These are local to the settings images. The focused rim has the same numbers as the shared
  // blue but is written out, so it does not follow a change there.
  constexpr Rgba kRim{0.80, 0.80, 0.80, 1};
  constexpr Rgba kRimFocused{0.00, 0.43, 0.85, 1};
  constexpr Rgba kFieldDisabled{0.95, 0.95, 0.95, 1};
  constexpr Rgba kButtonDisabled{0.78, 0.79, 0.81, 1};
  add("setting/bg.png", 108, 108, DialogCard);
  add("setting/img_btn_blue_188x56_normal.png", 188, 56, ButtonFace(kBlue));
  add("setting/img_btn_blue_188x56_hovered.png", 188, 56, ButtonFace(kBlueHot));
  add("setting/img_btn_gray_188x56_normal.png", 188, 56, ButtonFace(kButtonGray));
  add("setting/img_btn_gray_188x56_hovered.png", 188, 56, ButtonFace(kButtonGrayHot));
  add("setting/img_btn_blue_small_normal.png", 40, 40, ButtonFace(kBlue));
  add("setting/img_btn_blue_small_hovered.png", 40, 40, ButtonFace(kBlueHot));
  add("setting/img_btn_blue_small_pushed.png", 40, 40, ButtonFace(kBluePushed));
  add("setting/img_btn_small_disabled.png", 40, 40, ButtonFace(kButtonDisabled));
  add("setting/img_edit_normal.png", 40, 36, FieldFace(kWhite, kRim, 1, false));
  add("setting/img_edit_focused.png", 40, 36, FieldFace(kWhite, kRimFocused, 2, false));
  add("setting/img_edit_disabled.png", 40, 36, FieldFace(kFieldDisabled, kRim, 1, false));
  add("setting/img_combo_normal.png", 80, 40, FieldFace(kWhite, kRim, 1, true));
  add("setting/img_combo_hovered.png", 80, 40, FieldFace(kWhite, kRimFocused, 1, true));
  add("setting/img_icon_tip.png", 20, 20, TipMark);
}

// Normal, hovered and disabled differ only in the opacity of plate and chevron; the geometry is
// the same in all three, so nothing moves when the state changes.
Painter ScrollChevron(bool left, double plateAlpha, double glyphAlpha) {
  return [=](cairo_t* cr, int w, int h) {
    cairo_set_source_rgba(cr, 0, 0, 0, plateAlpha);
    RoundedRect(cr, 0, 0, w, h, 6);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, glyphAlpha);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double dx = w * 0.18, dy = h * 0.22;
    // Left and right are mirror images: tip and back swap sides around the middle. At 32 x 48 the
    // left chevron has its tip at x 10.24 and its back at 21.76.
    const double tip = left ? w / 2.0 - dx : w / 2.0 + dx;
    const double back = left ? w / 2.0 + dx : w / 2.0 - dx;
    cairo_move_to(cr, back, h / 2.0 - dy);
    cairo_line_to(cr, tip, h / 2.0);
    cairo_line_to(cr, back, h / 2.0 + dy);
    cairo_stroke(cr);
  };
}

void AddCarouselImages(const AddImage& add) {
  add("main/dot_empty.png", 20, 20, CarouselDot(false));
  add("main/dot_filled.png", 20, 20, CarouselDot(true));
  for (const bool left : {true, false}) {
    const std::string base = std::string("main/img_btn_scroll_") + (left ? "left" : "right") + "_";
    add(base + "normal.png", 32, 48, ScrollChevron(left, 0.35, 0.9));
    add(base + "hovered.png", 32, 48, ScrollChevron(left, 0.6, 1.0));
    add(base + "disabled.png", 32, 48, ScrollChevron(left, 0.15, 0.3));
  }
}

// Builds the list only; no painter runs until Draw calls it. Paths should stay unique, since a
// later entry with the same path would replace the earlier file.
std::vector<SkinImage> Images() {
  std::vector<SkinImage> images;
  // Appends to the local list through a reference. The Add... functions receive it wrapped in an
  // AddImage that lasts for their call, so they must not keep it beyond that.
  auto add = [&](std::string path, int w, int h, Painter p) { images.push_back({std::move(path), w, h, std::move(p)}); };
  const std::string pub = "public/";
  add(pub + "bk_shadow.png", 80, 80, Shadow);
  add(pub + "img_caption_bg.png", 64, 34, CaptionBackground);
  add(pub + "img_btn_Close_17x16_normal.png", 17, 16, CloseCross(kGrayDisabled));
  add(pub + "img_btn_Close_17x16_hovered.png", 17, 16, CloseCross(kDark));
  add(pub + "img_btn_Close_17x16_pushed.png", 17, 16, CloseCross(kBluePushed));
  const struct {
    const char* name;
    void (*glyph)(cairo_t*, double, double);
  } kRound[] = {{"continue", PlayGlyph}, {"pause", PauseGlyph}};
  // Each row yields one file per button state, with the name as the middle part: "continue" gives
  // public/img_btn_continue_normal.png, then _hovered and _pushed.
  for (const auto& b : kRound) {
    const std::string base = pub + "img_btn_" + b.name + "_";
    add(base + "normal.png", 32, 32, RoundButton(kBlue, kWhite, b.glyph));
    add(base + "hovered.png", 32, 32, RoundButton(kBlueHot, kWhite, b.glyph));
    add(base + "pushed.png", 32, 32, RoundButton(kBluePushed, kWhite, b.glyph));
  }
  const struct {
    const char* name;
    void (*glyph)(cairo_t*, double, double);
  } kPredlc[] = {{"download", DownloadGlyph}, {"continue", PlayGlyph}, {"pause", PauseGlyph}};
  for (const auto& b : kPredlc) {
    const std::string base = pub + "img_btn_predlc_" + b.name + "_";
    add(base + "normal.png", 40, 40, PillButton(kYellow, kBrown, b.glyph));
    add(base + "hovered.png", 40, 40, PillButton(kYellowHot, kBrown, b.glyph));
    add(base + "pushed.png", 40, 40, PillButton(kYellowPushed, kBrown, b.glyph));
    // This set has a fourth state, and its glyph turns from brown to white on the grey face.
    add(base + "disabled.png", 40, 40, PillButton(kGrayDisabled, kWhite, b.glyph));
  }
  add(pub + "img_radio_normal.png", 24, 24, RadioMark(false));
  add(pub + "img_radio_selected.png", 24, 24, RadioMark(true));
  add(pub + "img_check_normal.png", 26, 26, CheckMark(false));
  add(pub + "img_check_selected.png", 26, 26, CheckMark(true));
  add(pub + "img_vscroll_thumb_normal.png", 14, 40, ScrollPart(0.55));
  add(pub + "img_vscroll_thumb_hovered.png", 14, 40, ScrollPart(0.85));
  add(pub + "img_vscroll_bk_hovered.png", 14, 40, ScrollPart(0.15));
  add(pub + "img_hscroll_thumb_normal.png", 40, 14, ScrollPart(0.55));
  add(pub + "img_hscroll_thumb_hovered.png", 40, 14, ScrollPart(0.85));
  add(pub + "img_hscroll_bk_hovered.png", 40, 14, ScrollPart(0.15));

  const struct {
    const char* name;
    Rgba fill;
    const char* label;  // null: the play mark
  } kLinks[] = {
      {"facebook", {0.23, 0.35, 0.60, 1}, "f"},
      {"facebookgroup", {0.26, 0.40, 0.70, 1}, "g"},
      {"youtube", {0.80, 0.10, 0.10, 1}, nullptr},
      {"faq", {0.30, 0.33, 0.38, 1}, "?"},
  };
  for (const auto& link : kLinks) {
    const std::string base = std::string("menu/img_icon_") + link.name + "_";
    add(base + "normal.png", 40, 40, LinkIcon(link.fill, link.label, false));
    add(base + "hovered.png", 40, 40, LinkIcon(link.fill, link.label, true));
  }
  AddMsgBoxImages(add);
  AddOptionsBoxImages(add);
  AddMainWindowImages(add);
  AddSettingImages(add);
  AddCarouselImages(add);
  AddSetupPathImages(add);
  AddAssetPageImages(add);
  AddPreDlcImages(add);
  return images;
}

// --- The main window's images and the program icon. ---

void VerticalGradient(cairo_t* cr, int w, int h, std::initializer_list<std::pair<double, Rgba>> stops) {
  // Fills the whole box, so the result is opaque wherever the stops are. Offsets run from 0 at the
  // top to 1 at the bottom. The stops are read before the call returns, so passing a braced list
  // is fine.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  for (const auto& [offset, c] : stops) cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, c.a);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// A narrow strip the window stretches across its width: night sky above,
// a darker foot below.
void MainBackground(cairo_t* cr, int w, int h) {
  // The colour does not vary along x, so 8 pixels of width are enough for stretching. At a height
  // of 750 the middle stop lies at y 412.5.
  VerticalGradient(cr, w, h,
                   {{0.0, {0.13, 0.18, 0.26, 1}}, {0.55, {0.08, 0.11, 0.16, 1}}, {1.0, {0.04, 0.05, 0.08, 1}}});
}

// Two ridges of snowy mountains, flat colours so they stay sharp when
// stretched to the window's width.
void Ridge(cairo_t* cr, int w, int h) {
  // Points are fractions of the image size, with y growing downwards, so a small y is a high peak:
  // {0.27, 0.12} at 670 x 100 is about (181, 12). The outline is closed through both bottom
  // corners, so a list should start at x 0 and end at x 1 to keep the outer sides upright.
  auto ridge = [&](std::initializer_list<std::pair<double, double>> points, Rgba color) {
    cairo_move_to(cr, 0, h);
    for (const auto& [x, y] : points) cairo_line_to(cr, x * w, y * h);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    SetColor(cr, color);
    cairo_fill(cr);
  };
  // The higher, lighter ridge comes first because the darker one below is painted over it and
  // hides its foot.
  ridge({{0.00, 0.55}, {0.08, 0.35}, {0.15, 0.48}, {0.27, 0.12}, {0.36, 0.40}, {0.45, 0.30}, {0.56, 0.52},
         {0.66, 0.20}, {0.78, 0.46}, {0.88, 0.28}, {1.00, 0.50}},
        {0.20, 0.26, 0.36, 1});
  ridge({{0.00, 0.80}, {0.12, 0.60}, {0.22, 0.74}, {0.34, 0.55}, {0.48, 0.78}, {0.60, 0.62}, {0.74, 0.82},
         {0.86, 0.64}, {1.00, 0.78}},
        {0.11, 0.15, 0.21, 1});
}

// Text centred on cx, made smaller when it would be wider than maxWidth.
void CenteredText(cairo_t* cr, const char* text, double cx, double baseline, double size, bool bold,
                  double maxWidth = 1e9) {
  // Draws in the source the caller has set, and changes the context's font face and size for later
  // text.
  cairo_select_font_face(cr, "serif", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  if (e.width > maxWidth) {
    // Width is taken as proportional to font size: text 300 wide at size 58 with a limit of 250 is
    // set at about 48.3. It is measured again because the width and left bearing used for centring
    // have changed too. The baseline stays put.
    cairo_set_font_size(cr, size * maxWidth / e.width);
    cairo_text_extents(cr, text, &e);
  }
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, baseline);
  cairo_show_text(cr, text);
}

// The game's word mark: a shield and "VARNHOLT" in gold with "ONLINE"
// under it.
void GameLogo(cairo_t* cr, int w, int h) {
  // The drawing is laid out in units of 1/150 of the height, so the shield scales with h alone,
  // and w only decides the room for the words. At 420 x 150 a unit is one pixel.
  const double s = h / 150.0;
  // Shield.
  cairo_move_to(cr, 14 * s, 22 * s);
  cairo_line_to(cr, 70 * s, 10 * s);
  cairo_line_to(cr, 126 * s, 22 * s);
  // The two curves mirror each other around x = 70 and meet in the shield's point at (70, 140).
  // Moving a control point on one side needs the matching move on the other: 104 pairs with 36,
  // and 126 with 14.
  cairo_curve_to(cr, 126 * s, 80 * s, 104 * s, 118 * s, 70 * s, 140 * s);
  cairo_curve_to(cr, 36 * s, 118 * s, 14 * s, 80 * s, 14 * s, 22 * s);
  cairo_close_path(cr);
  // The gradient spans the full image height rather than the shield, and it is set again as the
  // source for the large word, so it must not be released until that has been drawn.
  cairo_pattern_t* gold = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(gold, 0, 1.00, 0.90, 0.60, 1);
  cairo_pattern_add_color_stop_rgba(gold, 1, 0.72, 0.52, 0.20, 1);
  cairo_set_source(cr, gold);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.30, 0.20, 0.06, 1);
  cairo_set_line_width(cr, 3 * s);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0.25, 0.16, 0.05, 1);
  CenteredText(cr, "V", 70 * s, 100 * s, 78 * s, true);
  // Word mark.
  cairo_set_source(cr, gold);
  const double textLeft = 146 * s;
  // The middle of the space right of the shield. At 420 x 150 the words are centred on 283 and the
  // large one is limited to 420 - 146 - 6 = 268 pixels.
  const double textX = textLeft + (w - textLeft) / 2;
  CenteredText(cr, "VARNHOLT", textX, 92 * s, 58 * s, true, w - textLeft - 6 * s);
  cairo_pattern_destroy(gold);
  SetColor(cr, {0.96, 0.90, 0.78, 1});
  CenteredText(cr, "O N L I N E", textX, 126 * s, 20 * s, false);
}

// The ring with its mark takes the left h x h square and the name is centred in what remains: at
// 136 x 40, between 46 and 136. The name is not shrunk to fit, so a longer one or a narrower image
// needs a smaller font size.
void PublisherLogo(cairo_t* cr, int w, int h) {
  SetColor(cr, {1, 1, 1, 0.92});
  cairo_arc(cr, h / 2.0, h / 2.0, h / 2.0 - 3, 0, 2 * M_PI);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // The strokes inside the ring are placed by fixed pixel offsets, unlike the ring and the text,
  // so they do not grow with the height.
  cairo_move_to(cr, h / 2.0 - 8, h / 2.0 - 7);
  cairo_line_to(cr, h / 2.0 + 8, h / 2.0 - 7);
  cairo_move_to(cr, h / 2.0, h / 2.0 - 7);
  cairo_line_to(cr, h / 2.0, h / 2.0 + 10);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, h * 0.5);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "TIVANO", &e);
  cairo_move_to(cr, h + 6 + ((w - h - 6) - e.width) / 2 - e.x_bearing, h / 2.0 - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, "TIVANO");
}

// The age-rating badge: "18+" in a red ring.
void AgeBadge(cairo_t* cr, int w, int h) {
  // At 40 x 40 the radius is 18; half of the 3.5 pixel ring lies outside it, which reaches 19.75
  // and just fits.
  const double r = std::min(w, h) / 2.0 - 2;
  SetColor(cr, kWhite);
  cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * M_PI);
  cairo_fill_preserve(cr);
  SetColor(cr, {0.85, 0.12, 0.12, 1});
  cairo_set_line_width(cr, 3.5);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, h * 0.38);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "18+", &e);
  cairo_move_to(cr, w / 2.0 - e.width / 2 - e.x_bearing, h / 2.0 - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, "18+");
}

// The start button's face: a rounded bar with a light top edge.
Painter StartButton(Rgba top, Rgba bottom, Rgba edge) {
  // The gradient runs over the full image height while the bar is inset by 3, so the bar's own top
  // and bottom are slightly inside the two end colours. The edge colour is stroked round the whole
  // bar.
  return [=](cairo_t* cr, int w, int h) {
    RoundedRect(cr, 3, 3, w - 6, h - 6, 10);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColor(cr, edge);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
}

// A gear for the settings button.
Painter GearIcon(Rgba color) {
  return [=](cairo_t* cr, int w, int h) {
    const double cx = w / 2.0, cy = h / 2.0, rOut = std::min(w, h) * 0.36, rIn = rOut * 0.72;
    SetColor(cr, color);
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees, even ones on the outer radius and odd ones on the inner. A
    // step starts at the angle where the last one ended, so the line between them runs straight
    // along the radius and forms a tooth's side.
    for (int i = 0; i < teeth * 2; ++i) {
      const double a0 = i * M_PI / teeth, a1 = (i + 1) * M_PI / teeth;
      const double r = (i % 2 == 0) ? rOut : rIn;
      if (i == 0) cairo_move_to(cr, cx + r * cos(a0), cy + r * sin(a0));
      cairo_line_to(cr, cx + r * cos(a0), cy + r * sin(a0));
      cairo_line_to(cr, cx + r * cos(a1), cy + r * sin(a1));
    }
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    // The hole is drawn against the direction of the outline. Under the default winding rule the
    // two cancel inside it and the fill leaves it empty; a plain cairo_arc here would give a solid
    // gear.
    cairo_arc_negative(cr, cx, cy, rIn * 0.45, 2 * M_PI, 0);
    cairo_fill(cr);
  };
}

// The bar's length and place follow the image size, but its height is fixed at 2 pixels. At 30 x
// 30 it runs from x 9 to 21.
Painter MinimizeIcon(Rgba color) {
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, color);
    cairo_rectangle(cr, w * 0.3, h * 0.55, w * 0.4, 2);
    cairo_fill(cr);
  };
}

// The program icon: the logo's shield on a dark rounded square.
void ProgramIcon(cairo_t* cr, int w, int h) {
  RoundedRect(cr, 0, 0, w, h, w * 0.18);
  SetColor(cr, {0.10, 0.13, 0.19, 1});
  cairo_fill(cr);
  cairo_save(cr);
  // The shift comes before the scaling so that it is measured in icon pixels. At 128 x 128 the
  // logo's 140 x 150 units then map to about 82 x 97 pixels, starting at (23, 15.4).
  cairo_translate(cr, w * 0.18, h * 0.12);
  cairo_scale(cr, w * 0.64 / 140.0, h * 0.76 / 150.0);
  GameLogo(cr, 140, 150);
  cairo_restore(cr);
}

void AddMainWindowImages(const AddImage& add) {
  const std::string main = "main/";
  add(main + "bg_main.png", 8, 750, MainBackground);
  add(main + "img_bg_ridge.png", 670, 100, Ridge);
  // The logo has language variants; the launcher shows the "_en" one.
  for (const char* suffix : {"", "_en", "_ja", "_zh_CN", "_zh_TW"}) {
    // The variants share one painter and size, so for now they show the same picture under
    // different names.
    add(main + "img_logo" + suffix + ".png", 420, 150, GameLogo);
  }
  add(main + "img_Tivano_logo.png", 136, 40, PublisherLogo);
  add(main + "img_icon_VN18Limit.png", 40, 40, AgeBadge);
  // Normal and hover run from a lighter top to a darker bottom. The push image turns that round,
  // with the darker tone on top, which makes the bar look pressed in.
  add(main + "img_btn_yellow_262x94_normal.png", 262, 94, StartButton(kYellowHot, kYellow, kYellowPushed));
  add(main + "img_btn_yellow_262x94_hover.png", 262, 94, StartButton({1.00, 0.92, 0.60, 1}, kYellowHot, kYellow));
  add(main + "img_btn_yellow_262x94_push.png", 262, 94, StartButton(kYellowPushed, kYellow, kBrown));
  add(main + "img_btn_yellow_262x94_gray.png", 262, 94,
      StartButton({0.55, 0.55, 0.55, 1}, {0.42, 0.42, 0.42, 1}, {0.35, 0.35, 0.35, 1}));
  add(main + "img_btn_settings_normal.png", 30, 30, GearIcon({0.75, 0.75, 0.75, 1}));
  add(main + "img_btn_settings_hovered.png", 30, 30, GearIcon(kWhite));
  add(main + "img_btn_settings_pushed.png", 30, 30, GearIcon(kYellow));
  add(main + "img_btn_min_normal.png", 30, 30, MinimizeIcon({0.75, 0.75, 0.75, 1}));
  add(main + "img_btn_min_hovered.png", 30, 30, MinimizeIcon(kWhite));
  add(main + "img_btn_min_pushed.png", 30, 30, MinimizeIcon(kYellow));
}

// Images outside the theme, below OUT_DIR itself: the program's icon,
// looked up by its resource id.
std::vector<SkinImage> ProgramImages() {
  return {{"icons/107.png", 128, 128, ProgramIcon}};
}

// Renders one image and stores it, returning false when the PNG could not be written or renamed. A
// Cairo object that failed to be created ignores drawing calls and reports its error when written,
// so the single status check covers that too.
bool Draw(const SkinImage& image, const std::filesystem::path& file) {
  // A new image surface starts fully transparent, so what a painter leaves alone stays
  // see-through. Surface and context are fresh for each image, so painters need not reset line
  // widths, caps, fonts or fill rules.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  image.paint(cr, image.width, image.height);
  // Drawing is ended and flushed before the pixels are read for the PNG.
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // The PNG is written under a temporary name in the same folder and then renamed, so a write that
  // fails halfway leaves no broken file under the final name.
  const std::filesystem::path part = file.string() + ".part";
  const bool written = cairo_surface_write_to_png(surface, part.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  std::error_code error;
  if (written) std::filesystem::rename(part, file, error);
  // Both are tested because the rename is skipped after a failed write, and the error code is then
  // still clear.
  return written && !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_skin_images OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path root = std::filesystem::path(argv[1]);
  const std::filesystem::path skin = root / "themes" / "default";
  std::vector<std::pair<std::filesystem::path, SkinImage>> all;
  // The full path is built before emplace_back moves the image into the pair, so reading
  // image.path in the same call is sound.
  for (SkinImage& image : Images()) all.emplace_back(skin / image.path, std::move(image));
  for (SkinImage& image : ProgramImages()) all.emplace_back(root / image.path, std::move(image));
  for (const auto& [file, image] : all) {
    std::error_code error;
    // Folders that exist already are fine. The result is not looked at here, because a folder that
    // could not be made shows up as a failed Draw.
    std::filesystem::create_directories(file.parent_path(), error);
    if (!Draw(image, file)) {
      std::fprintf(stderr, "draw_skin_images: cannot write %s\n", file.c_str());
      // Stops at the first failure with status 1; images written before it stay in place. A wrong
      // argument count gives 2.
      return 1;
    }
  }
  return 0;
}
