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
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r, g, b, a;
};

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

void SetColor(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  const double r = std::min(radius, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

using Painter = std::function<void(cairo_t* cr, int width, int height)>;

struct SkinImage {
  std::string path;  // below OUT_DIR/themes/default/
  int width;
  int height;
  Painter paint;
};

// Glyphs drawn centred in a w x h box, in the current colour.
void PlayGlyph(cairo_t* cr, double w, double h) {
  const double s = std::min(w, h) * 0.36;
  cairo_move_to(cr, w / 2 - s * 0.6, h / 2 - s);
  cairo_line_to(cr, w / 2 + s, h / 2);
  cairo_line_to(cr, w / 2 - s * 0.6, h / 2 + s);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void PauseGlyph(cairo_t* cr, double w, double h) {
  const double s = std::min(w, h) * 0.34;
  cairo_rectangle(cr, w / 2 - s * 0.75, h / 2 - s, s * 0.5, s * 2);
  cairo_rectangle(cr, w / 2 + s * 0.25, h / 2 - s, s * 0.5, s * 2);
  cairo_fill(cr);
}

void DownloadGlyph(cairo_t* cr, double w, double h) {
  const double s = std::min(w, h) * 0.34;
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
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, fill);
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

Painter CloseCross(Rgba color) {
  return [=](cairo_t* cr, int w, int h) {
    SetColor(cr, color);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double m = 3;
    cairo_move_to(cr, m, m);
    cairo_line_to(cr, w - m, h - m);
    cairo_move_to(cr, w - m, m);
    cairo_line_to(cr, m, h - m);
    cairo_stroke(cr);
  };
}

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
      cairo_arc(cr, w / 2.0, h / 2.0, r * 0.5, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  };
}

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
      cairo_move_to(cr, w * 0.26, h * 0.52);
      cairo_line_to(cr, w * 0.44, h * 0.70);
      cairo_line_to(cr, w * 0.76, h * 0.32);
      cairo_stroke(cr);
    }
  };
}

Painter ScrollPart(double alpha) {
  return [=](cairo_t* cr, int w, int h) {
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, alpha);
    RoundedRect(cr, 3, 3, w - 6, h - 6, std::min(w, h) / 2.0 - 3);
    cairo_fill(cr);
  };
}

// A soft frame of shadow 14 pixels deep around a clear middle.
void Shadow(cairo_t* cr, int w, int h) {
  const int depth = 14;
  for (int i = 0; i < depth; ++i) {
    const double alpha = 0.018 * (i + 1);
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    RoundedRect(cr, i, i, w - 2 * i, h - 2 * i, depth + 4 - i);
    RoundedRect(cr, i + 1, i + 1, w - 2 * i - 2, h - 2 * i - 2, depth + 3 - i);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
}

void CaptionBackground(cairo_t* cr, int w, int h) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.10, 0.12, 0.16, 0.95);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.10, 0.12, 0.16, 0.55);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// A round link icon with a short label ("f", "?", ...) or the play mark.
Painter LinkIcon(Rgba fill, const char* label, bool hot) {
  return [=](cairo_t* cr, int w, int h) {
    Rgba c = fill;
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
    cairo_move_to(cr, w / 2.0 - e.width / 2 - e.x_bearing, h / 2.0 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, label);
  };
}

// A dialog card: white with rounded corners and a faint rim, drawn for a
// nine-grid with corners of 36.
void DialogCard(cairo_t* cr, int w, int h) {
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

std::vector<SkinImage> Images() {
  std::vector<SkinImage> images;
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
  return images;
}

bool Draw(const SkinImage& image, const std::filesystem::path& file) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  image.paint(cr, image.width, image.height);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const std::filesystem::path part = file.string() + ".part";
  const bool written = cairo_surface_write_to_png(surface, part.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  std::error_code error;
  if (written) std::filesystem::rename(part, file, error);
  return written && !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_skin_images OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path skin = std::filesystem::path(argv[1]) / "themes" / "default";
  for (const SkinImage& image : Images()) {
    const std::filesystem::path file = skin / image.path;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (!Draw(image, file)) {
      std::fprintf(stderr, "draw_skin_images: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
