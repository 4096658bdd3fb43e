// The value syntax shared by the skin markup's attributes: integers,
// booleans, sizes, rectangles and insets, colours, image descriptors,
// attribute lists and the label alignment words. Pure functions of their
// text, so tables test them.
//
//   ui::Insets m = ui::ParseInsets(L"36");                 // {36, 0, 0, 0}
//   std::optional<int> w = ui::ParseSize(L"auto");         // ui::kSizeAuto
//   ui::ImageDescriptor d = ui::ParseImageDescriptor(
//       L"file='../public/bk_shadow.png' corner='30,30,30,30'");
//
// Values are design pixels as written; the callers scale them.
//
// Thread rules: pure, usable on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/geometry.h"

namespace ui {

// Special values of a control's width and height.
inline constexpr int kSizeStretch = -1;  // fill the space the parent leaves
inline constexpr int kSizeAuto = -2;     // fit the content

// Decimal with an optional sign, read after leading blanks up to the first
// character that is not a digit; 0 when there is no digit; clamped to the
// int range. `consumed`, when given, gets the number of characters read
// (0 when nothing was).
int ParseInt(std::wstring_view text, size_t* consumed = nullptr);
// The leading real number of the text (as strtod reads it); 0 when none
// or when it is not finite.
double ParseReal(std::wstring_view text);
// A pixel value: ParseInt held to -kMaxPixelValue..kMaxPixelValue, so that
// sizes, margins and paddings from a skin can be scaled and summed by the
// layout without overflow. Sizes, rectangles, insets and pairs below are
// read this way.
inline constexpr int kMaxPixelValue = 100000;
int ParsePixels(std::wstring_view text, size_t* consumed = nullptr);
// True only for the exact text "true".
bool ParseBool(std::wstring_view text);

// "stretch" -> kSizeStretch, "auto" -> kSizeAuto, a number >= 0 -> itself;
// nullopt for a negative number (the attribute is then ignored).
std::optional<int> ParseSize(std::wstring_view text);

// Up to four integers separated by single commas; missing trailing numbers
// are 0 ("0,2" -> {0, 2, 0, 0}).
Insets ParseInsets(std::wstring_view text);
Rect ParseRect(std::wstring_view text);
// Two integers "cx,cy".
Size ParseSizePair(std::wstring_view text);

// "#AARRGGBB": the characters after the first read as a hexadecimal
// number. nullopt for an empty text or no hexadecimal digit after the "#".
std::optional<uint32_t> ParseHexColor(std::wstring_view text);

// One image attribute: a plain path, or key='value' pairs separated by
// blanks. Numbers are design pixels of the markup (dest) or image pixels
// (source, corner).
struct ImageDescriptor {
  std::wstring file;                // `file` or its synonym `res`
  std::optional<Rect> dest;         // where to draw, relative to the control
  bool destScale = true;           // `destscale`: dest is scaled by the DPI scale
  std::optional<Rect> source;       // the part of the image drawn
  Insets corner;                    // nine-grid corners kept unstretched
  int fade = 255;                   // alpha 0..255
  bool xtiled = false;
  bool ytiled = false;
  int playcount = -1;               // animated images; kept, not acted on
  bool operator==(const ImageDescriptor&) const = default;
};
ImageDescriptor ParseImageDescriptor(std::wstring_view text);

// name="value" or name='value' entries with exactly one blank between two;
// reading stops at the first entry that does not fit this form.
// "bkcolor='graye5' margin='1,1,1,1'" -> {{"bkcolor","graye5"},{"margin","1,1,1,1"}}.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(std::wstring_view text);

// Words separated by runs of blanks; empty words are dropped.
std::vector<std::wstring> SplitWords(std::wstring_view text);

// The label `align` attribute: each of "left", "center", "right", "top",
// "vcenter", "bottom" found anywhere in the value changes `style` (text
// style flags), in that order; see the label's header for the rules.
uint32_t ApplyAlignWords(uint32_t style, std::wstring_view value);

}  // namespace ui
