/*
 * Turns font ids into shared font records that carry a ready Pango description, and answers
 * questions about which families and styles are installed. RegisterFont passes the face through
 * the resolver, asks IsFontFamilyAvailable whether the result is installed, builds the record with
 * MakeFont and stores it under its id. GetFont and GetFontOrDefault then read the same map. All
 * state sits in one function-local Registry, so the resolver must be set before the registrations
 * that depend on it.
 */
#include "platform/ui/font_registry.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"

namespace ui {

namespace {

struct Registry {
  // The transparent comparator lets GetFont search with a wstring_view without building a wstring.
  std::map<std::wstring, std::shared_ptr<const Font>, std::less<>> fonts;
  std::wstring defaultId;
  FontFaceResolver resolver;
  // Remembers misses as well as hits, so an answer stays as first found until ForgetFontFamilies,
  // even if a font is installed in between.
  std::map<std::string, bool> familyAvailable;
  std::map<std::tuple<std::string, bool, bool>, bool> styleAvailable;
  std::shared_ptr<const Font> builtin;
};

Registry& R() {
  static Registry r;
  return r;
}

std::shared_ptr<Font> MakeFont(std::string family, int size, bool inPoints, bool bold, bool underline,
                               bool italic) {
  auto font = std::make_shared<Font>();
  font->family = std::move(family);
  // Sizes come from the skin: held to what a text can sensibly be, so the
  // Pango units below cannot overflow.
  font->size = std::clamp(size, 1, kMaxFontSize);
  font->sizeInPoints = inPoints;
  font->bold = bold;
  font->underline = underline;
  font->italic = italic;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font->family.c_str());
  if (inPoints) {
    // Points go in as an integer in Pango units: at the upper bound, 1000 * 1024 = 1,024,000, well
    // inside an int.
    pango_font_description_set_size(d, font->size * PANGO_SCALE);
  } else {
    pango_font_description_set_absolute_size(d, static_cast<double>(font->size) * PANGO_SCALE);
  }
  pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Ownership passes to the record here; its destructor frees the description, which is why Font
  // cannot be copied.
  font->description = d;
  return font;
}

}  // namespace

Font::~Font() {
  // No thread check: the registry is process-wide and may free its fonts at
  // exit, after thread 0 has ended.
  if (description) pango_font_description_free(description);
}

void SetFontFaceResolver(FontFaceResolver resolver) {
  NBASE_CHECK_THREAD(0);
  R().resolver = std::move(resolver);
}

bool IsFontFamilyAvailable(const std::string& family) {
  if (family.empty()) return false;
  auto it = R().familyAvailable.find(family);
  if (it != R().familyAvailable.end()) return it->second;
  bool found = false;
  PangoFontFamily** families = nullptr;
  int count = 0;
  // Lists what the font map really holds instead of asking for a match, because a match would
  // return a substitute for a missing family.
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  for (int i = 0; i < count && !found; ++i) {
    found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
  }
  // Only the array belongs to the caller; the family objects stay with the font map.
  g_free(families);
  R().familyAvailable[family] = found;
  return found;
}

namespace {

// The family fontconfig answers for `family` ("" when none).
std::string MatchedFamily(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Both substitutions must come before FcFontMatch: the first applies the configured aliases, the
  // second fills in the properties left unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string matched;
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
    // The name points into the match pattern, so it is copied before that pattern is destroyed.
    matched = reinterpret_cast<const char*>(name);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return matched;
}

// Lists the family's installed faces and looks for one where weight and slant both agree with the
// request. A family with only regular and bold upright faces yields true for (bold, not italic)
// and false for (bold, italic).
bool FamilyHasStyle(const std::string& family, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  bool found = false;
  for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
    // A face that reports no integer weight or slant keeps these defaults and counts as regular
    // upright.
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
    found = (weight >= FC_WEIGHT_DEMIBOLD) == bold && (slant != FC_SLANT_ROMAN) == italic;
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

// Works in two steps: fontconfig first names the family it would really use, then that family's
// faces are checked. The answer is cached under the requested name, not the matched one, and an
// empty name gives false.
bool IsFontStyleAvailable(const std::string& family, bool bold, bool italic) {
  auto key = std::make_tuple(family, bold, italic);
  auto it = R().styleAvailable.find(key);
  if (it != R().styleAvailable.end()) return it->second;
  std::string matched = family.empty() ? std::string() : MatchedFamily(family);
  bool available = !matched.empty() && FamilyHasStyle(matched, bold, italic);
  R().styleAvailable[key] = available;
  return available;
}

void ClearFontStyleCache() { R().styleAvailable.clear(); }

void ForgetFontFamilies() {
  R().familyAvailable.clear();
  R().styleAvailable.clear();
}

// The returned record is the one in the map, so for an id already taken it keeps its earlier face
// and size, and the font just built is dropped.
std::shared_ptr<const Font> RegisterFont(std::wstring id, std::wstring_view face, int size, bool bold,
                                         bool underline, bool italic, bool isDefault) {
  NBASE_CHECK_THREAD(0);
  Registry& r = R();
  // With three fonts registered, an empty id becomes "3".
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
  // Runs even when the id was already present, so registering an existing id again with isDefault
  // makes the older record the default.
  if (isDefault) r.defaultId = id;
  (void)inserted;
  return it->second;
}

std::shared_ptr<const Font> GetFont(std::wstring_view id) {
  auto it = R().fonts.find(id);
  return it == R().fonts.end() ? nullptr : it->second;
}

// Tries the id, then the default id, then a sans-serif font built on first need and reused until
// ClearFontRegistry.
std::shared_ptr<const Font> GetFontOrDefault(std::wstring_view id) {
  if (auto f = GetFont(id)) return f;
  if (auto f = GetFont(R().defaultId)) return f;
  if (!R().builtin) R().builtin = MakeFont("sans-serif", ScaleValue(12), false, false, false, false);
  return R().builtin;
}

const std::wstring& GetDefaultFontId() { return R().defaultId; }

size_t FontCount() { return R().fonts.size(); }

// Drops the fonts, the default id and the built-in fallback, but keeps the resolver and the
// availability answers. Records still held elsewhere live on through their shared pointers.
void ClearFontRegistry() {
  NBASE_CHECK_THREAD(0);
  R().fonts.clear();
  R().defaultId.clear();
  R().builtin.reset();
}

}  // namespace ui
