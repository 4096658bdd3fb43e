// How the effect text cuts a text into the units it places one by one when
// it spaces characters apart: lines at line feeds; in a text with an Arabic
// letter anywhere, every line grouped by the letters' joining (so joined
// letters stay one unit and are shaped together) and put right to left;
// otherwise one character per unit, a Thai consonant kept with the
// combining mark that follows it.
//
//   ui::EffectTextLayout layout;
//   ui::LayoutEffectText(L"ab\nc", layout);          // {{"a", "b"}, {"c"}}
//   ui::LayoutEffectText(L"\u0628\u0627", layout);   // {{"\u0628\u0627"}}: beh and alef joined
//
// Thread rules: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A line's units in drawing order (left to right).
using EffectTextLine = std::vector<std::wstring>;
using EffectTextLayout = std::vector<EffectTextLine>;

// The letters of the Arabic joining table: the forms of the Arabic
// Presentation Forms-B block (0 where a form does not exist).
struct ArabicLetter {
  char16_t letter;
  char16_t isolated;
  char16_t initial;
  char16_t medial;
  char16_t finalForm;
};
// The table row of `c`; null when `c` is not one of its 37 letters.
const ArabicLetter* FindArabicLetter(char32_t c);
// The 39 marks skipped when a letter looks for its neighbours.
bool IsArabicTransparentMark(char32_t c);
// Thai combining marks kept with the character before them.
bool IsThaiCombiningMark(char32_t c);

// Appends the lines of `text` to `layout`. False for an empty text, and
// when a line holds a code point that is not a character (a surrogate,
// beyond U+10FFFF): the layout then ends with the lines made before it.
bool LayoutEffectText(std::wstring_view text, EffectTextLayout& layout);

// Appends the units of one line of Arabic text to `units`, in the line's
// logical order. A unit is a run of letters that join each other (with the
// marks among them), a lam with the alef after it, or one other character;
// a mark after a finished unit stays with it. No character is lost.
void ShapeArabicText(std::wstring_view line, EffectTextLine& units);

}  // namespace ui
