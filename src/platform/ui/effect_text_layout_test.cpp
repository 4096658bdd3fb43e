/*
 * Checks the joining table and mark ranges, then the grouping of single Arabic lines, then the
 * layout of whole texts. The last two run tables of cases and compare strings made by Show.
 * Expectations for ShapeArabicText are in logical order, while those for LayoutEffectText are in
 * drawing order, so the same mixed line appears reversed in the second table.
 */
#include "platform/ui/effect_text_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/wide_text.h"

namespace ui {
namespace {

// Brackets enclose a line and bars part its units, so "ab\nc" shows as [a|b][c]. An empty line
// shows as [] and an empty layout as nothing, which keeps the two apart.
std::string Show(const EffectTextLayout& layout) {
  std::string out;
  for (const EffectTextLine& line : layout) {
    out += "[";
    for (size_t i = 0; i < line.size(); ++i) out += (i ? "|" : "") + os::WideToUtf8(line[i]);
    out += "]";
  }
  return out;
}

TEST(EffectTextLayoutTest, JoiningTableAndMarks) {
  int letters = 0;
  int marks = 0;
  // Counting over the whole block catches a row or a range edge that was added or lost, even for
  // code points not tested by name below.
  for (char32_t c = 0x0600; c <= 0x06FF; ++c) {
    letters += FindArabicLetter(c) != nullptr;
    marks += IsArabicTransparentMark(c);
  }
  EXPECT_EQ(letters, 37);
  EXPECT_EQ(marks, 39);
  const ArabicLetter* beh = FindArabicLetter(0x0628);
  // Stops the test here, since the next line dereferences the pointer.
  ASSERT_TRUE(beh);
  EXPECT_EQ((std::u16string{beh->isolated, beh->initial, beh->medial, beh->finalForm}), u"\uFE8F\uFE91\uFE92\uFE90");
  const ArabicLetter* alef = FindArabicLetter(0x0627);
  EXPECT_EQ((std::u16string{alef->isolated, alef->finalForm}), u"\uFE8D\uFE8E");
  EXPECT_EQ(alef->initial + alef->medial, 0);
  const ArabicLetter* hamza = FindArabicLetter(0x0621);
  EXPECT_EQ(hamza->isolated, 0xFE80);
  EXPECT_EQ(hamza->initial + hamza->medial + hamza->finalForm, 0);
  EXPECT_FALSE(FindArabicLetter(0x063B));
  EXPECT_FALSE(FindArabicLetter(L'a'));
  EXPECT_TRUE(IsThaiCombiningMark(0x0E31));
  EXPECT_FALSE(IsThaiCombiningMark(0x0E32));
  EXPECT_TRUE(IsThaiCombiningMark(0x0E4E));
}

// The expected strings are stored in logical order, although an editor may display their Arabic
// from right to left.
TEST(EffectTextLayoutTest, ArabicUnits) {
  struct Case {
    const char* what;
    const wchar_t* line;
    const char* units;  // logical order
  } cases[] = {
      {"a joined word", L"\u0628\u0633\u0645", "[بسم]"},
      {"lam-alef alone", L"\u0644\u0627", "[لا]"},
      {"lam-alef after a letter that joins it", L"\u0628\u0644\u0627", "[بلا]"},
      {"lam-alef after a letter that does not join forward", L"\u062F\u0644\u0627", "[د|لا]"},
      {"lam, mark, alef", L"\u0644\u064E\u0627", "[لَا]"},
      {"a mark between joined letters", L"\u0628\u064E\u0633", "[بَس]"},
      {"a mark after the last letter of a unit", L"\u0628\u0633\u064E", "[بسَ]"},
      {"a letter after alef stands alone", L"\u0627\u0645", "[ا|م]"},
      {"words and a blank", L"\u0628\u0627 \u0628\u0627", "[با| |با]"},
      {"mixed Latin and Arabic", L"ab \u0633\u0644\u0627\u0645", "[a|b| |سلا|م]"},
      {"hamza joins nothing", L"\u0628\u0621\u0628", "[ب|ء|ب]"},
  };
  for (const Case& c : cases) {
    EffectTextLine units;
    ShapeArabicText(c.line, units);
    EXPECT_EQ(Show({units}), c.units) << c.what;
    // Joining the units in logical order must give back the input, which exposes a character
    // dropped or emitted twice.
    std::wstring joined;
    for (const std::wstring& u : units) joined += u;
    EXPECT_EQ(joined, c.line) << c.what << ": no character lost";
  }
}

TEST(EffectTextLayoutTest, Lines) {
  struct Case {
    const char* what;
    std::wstring text;
    bool ok;
    const char* layout;
  } cases[] = {
      {"empty", L"", false, ""},
      {"one unit per character, lines at LF", L"ab\nc", true, "[a|b][c]"},
      {"an empty last line", L"a\n", true, "[a][]"},
      {"Thai consonant and one mark", L"\u0E01\u0E34", true, "[กิ]"},
      {"Thai consonant and two marks", L"\u0E01\u0E34\u0E48", true, "[กิ|่]"},
      {"Thai sara am is a mark", L"\u0E01\u0E33\u0E02", true, "[กำ|ข]"},
      {"a one-byte letter keeps no mark", L"a\u0E34", true, "[a|ิ]"},
      {"one Arabic letter makes every line Arabic, right to left", L"ab\n\u0628\u0627", true, "[b|a][با]"},
      {"Arabic mixed with Latin, reversed", L"ab \u0633\u0644\u0627\u0645", true, "[م|سلا| |b|a]"},
      {"a surrogate ends the layout", std::wstring(L"ok\n") + static_cast<wchar_t>(0xD800), false, "[o|k]"},
  };
  for (const Case& c : cases) {
    // A fresh layout for each case, since the function appends. It is compared after a failure
    // too: the surrogate case must still hold the line before it.
    EffectTextLayout layout;
    EXPECT_EQ(LayoutEffectText(c.text, layout), c.ok) << c.what;
    EXPECT_EQ(Show(layout), c.layout) << c.what;
  }
}

}  // namespace
}  // namespace ui
