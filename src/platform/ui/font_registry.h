// The kit's font registry: font ids of the skin mapped to the fonts the
// text drawing uses (a Pango font description kept with every record), and
// the default font. The launcher's start-up installs a face resolver that
// maps its face aliases to real faces.
//
//   ui::SetFontFaceResolver([](std::wstring_view face, bool bold, bool italic) {
//     return face == L"system" ? std::wstring(L"Source Han Sans CN") : std::wstring(face);
//   });
//   ui::RegisterFont(L"system_16", L"system", 16, false, false, false, false);
//   std::shared_ptr<const ui::Font> f = ui::GetFont(L"system_16");
//
// RegisterFont: an empty id becomes the registry's entry count in decimal;
// the face goes through the resolver; when fontconfig has that family the
// font is made at the size scaled by the DPI scale in pixels, else the
// generic "sans-serif" family is used at the unscaled size in points. The
// first registration of an id stays; the last default one wins.
//
// Thread rules: Runs on thread 0. Records are shared pointers, so a record
// taken for one paint stays valid across a ClearFontRegistry.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

// Font sizes (pixels or points) are held to 1..kMaxFontSize.
inline constexpr int kMaxFontSize = 1000;

struct Font {
  std::wstring id;
  std::wstring face;     // the face resolved, as asked for
  std::string family;    // the family drawn with (UTF-8)
  int size = 12;         // pixels (scaled), or points when sizeInPoints
  bool sizeInPoints = false;
  bool bold = false;
  bool underline = false;
  bool italic = false;

  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();
  // Owned by the record; never null in a registered record.
  PangoFontDescription* description = nullptr;
};

using FontFaceResolver = std::function<std::wstring(std::wstring_view face, bool bold, bool italic)>;
void SetFontFaceResolver(FontFaceResolver resolver);

// The record registered (or the one that already held the id); null when no
// font could be made.
std::shared_ptr<const Font> RegisterFont(std::wstring id, std::wstring_view face, int size, bool bold,
                                         bool underline, bool italic, bool isDefault);

// Null when the id is not registered.
std::shared_ptr<const Font> GetFont(std::wstring_view id);
// The font of `id`, else the default font, else a built-in 12-pixel sans
// serif; never null.
std::shared_ptr<const Font> GetFontOrDefault(std::wstring_view id);
const std::wstring& GetDefaultFontId();
size_t FontCount();
void ClearFontRegistry();

// Whether the font system has a font of this family (exact family name,
// case-insensitive), not merely a substitute.
bool IsFontFamilyAvailable(const std::string& family);
// Forgets what IsFontFamilyAvailable and IsFontStyleAvailable found: fonts
// were added.
void ForgetFontFamilies();

// Whether the family fontconfig resolves `family` to (a generic name such
// as "sans-serif" included) has a face of this style: bold (demibold or
// heavier) or not, italic (or oblique) or not. False when nothing resolves.
// Answers are kept until ClearFontStyleCache (after fonts were added).
bool IsFontStyleAvailable(const std::string& family, bool bold, bool italic);
void ClearFontStyleCache();

}  // namespace ui
