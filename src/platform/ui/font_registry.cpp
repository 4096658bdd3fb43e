#include "platform/ui/font_registry.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <map>

#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"

namespace ui {

namespace {

struct Registry {
  std::map<std::wstring, std::shared_ptr<const Font>, std::less<>> fonts;
  std::wstring default_id;
  FontFaceResolver resolver;
  std::map<std::string, bool> family_available;
  std::shared_ptr<const Font> builtin;
};

Registry& R() {
  static Registry r;
  return r;
}

std::shared_ptr<Font> MakeFont(std::string family, int size, bool in_points, bool bold, bool underline,
                               bool italic) {
  auto font = std::make_shared<Font>();
  font->family = std::move(family);
  // Sizes come from the skin: held to what a text can sensibly be, so the
  // Pango units below cannot overflow.
  font->size = std::clamp(size, 1, kMaxFontSize);
  font->size_in_points = in_points;
  font->bold = bold;
  font->underline = underline;
  font->italic = italic;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font->family.c_str());
  if (in_points) {
    pango_font_description_set_size(d, font->size * PANGO_SCALE);
  } else {
    pango_font_description_set_absolute_size(d, static_cast<double>(font->size) * PANGO_SCALE);
  }
  pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  font->description = d;
  return font;
}

}  // namespace

Font::~Font() {
  if (description) pango_font_description_free(description);
}

void SetFontFaceResolver(FontFaceResolver resolver) { R().resolver = std::move(resolver); }

bool IsFontFamilyAvailable(const std::string& family) {
  if (family.empty()) return false;
  auto it = R().family_available.find(family);
  if (it != R().family_available.end()) return it->second;
  bool found = false;
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  for (int i = 0; i < count && !found; ++i) {
    found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
  }
  g_free(families);
  R().family_available[family] = found;
  return found;
}

std::shared_ptr<const Font> RegisterFont(std::wstring id, std::wstring_view face, int size, bool bold,
                                         bool underline, bool italic, bool is_default) {
  Registry& r = R();
  if (id.empty()) id = std::to_wstring(r.fonts.size());
  std::wstring resolved = r.resolver ? r.resolver(face, bold, italic) : std::wstring(face);
  std::string family = os::WideToUtf8(resolved);
  std::shared_ptr<Font> font;
  size = std::clamp(size, 1, kMaxFontSize);  // before scaling, which could overflow
  if (IsFontFamilyAvailable(family)) {
    font = MakeFont(family, ScaleValue(size), false, bold, underline, italic);
  } else {
    font = MakeFont("sans-serif", size, true, bold, underline, italic);
  }
  font->id = id;
  font->face = resolved;
  auto [it, inserted] = r.fonts.emplace(id, font);
  if (is_default) r.default_id = id;
  (void)inserted;
  return it->second;
}

std::shared_ptr<const Font> GetFont(std::wstring_view id) {
  auto it = R().fonts.find(id);
  return it == R().fonts.end() ? nullptr : it->second;
}

std::shared_ptr<const Font> GetFontOrDefault(std::wstring_view id) {
  if (auto f = GetFont(id)) return f;
  if (auto f = GetFont(R().default_id)) return f;
  if (!R().builtin) R().builtin = MakeFont("sans-serif", ScaleValue(12), false, false, false, false);
  return R().builtin;
}

const std::wstring& GetDefaultFontId() { return R().default_id; }

size_t FontCount() { return R().fonts.size(); }

void ClearFontRegistry() {
  R().fonts.clear();
  R().default_id.clear();
  R().builtin.reset();
}

}  // namespace ui
