/*
 * Checks the error box's layout functions with tables of cases, each holding an input and the
 * exact result expected. The tests go from the inside out: the width of one unit, then line
 * counting, wrapping and cutting, then the detail line's limit and file names, and last the
 * composed texts that join them. Most inputs sit right at a limit, so a width or comparison that
 * is off by one step changes a result.
 */
#include "update/update_error_layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// `count` is in pieces, not characters: a piece of a letter and its mark repeated 40 times gives
// 80 code points.
std::wstring Repeat(const std::wstring& piece, int count) {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(UpdateErrorLayoutTest, UnitWidthsFollowTheTable) {
  struct Case {
    char16_t unit;
    int width;
  };
  const std::vector<Case> cases = {
      {u'a', 10},    {u' ', 10},    {u'\u0300', 0},  {u'\u036F', 0},  {u'\u0370', 10}, {u'\u064B', 0},
      {u'\u065F', 0}, {u'\u0660', 10}, {u'\u0670', 0}, {u'\u0E31', 0},  {u'\u0E32', 10}, {u'\u0E33', 10},
      {u'\u0E34', 0}, {u'\u0E3A', 0},  {u'\u0E3B', 10}, {u'\u0E46', 10}, {u'\u0E47', 0},  {u'\u0E4E', 0},
      {u'\u2E7F', 10}, {u'\u2E80', 20}, {u'\u4E2D', 20}, {u'\uA4CF', 20}, {u'\uA4D0', 10}, {u'\uAC00', 20},
      {u'\uD7A3', 20}, {u'\uD7A4', 10}, {0xD83D, 10},   {u'\uFF00', 20}, {u'\uFFEF', 20}, {u'\uFFF0', 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateErrorUnitWidth(c.unit), c.width) << std::hex << static_cast<int>(c.unit);
  }
}

TEST(UpdateErrorLayoutTest, FitsMainTextsIntoSixLines) {
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring fitted;
    int lines;
  };
  const std::wstring latin240 = Repeat(L"a", 240);
  const std::vector<Case> cases = {
      {"40 letters fill one line", Repeat(L"a", 40), Repeat(L"a", 40), 1},
      {"41 letters need a second", Repeat(L"a", 41), Repeat(L"a", 41), 2},
      {"120 CJK fit six lines", Repeat(L"\u4E2D", 120), Repeat(L"\u4E2D", 120), 6},
      {"121 CJK are cut", Repeat(L"\u4E2D", 121), Repeat(L"\u4E2D", 117) + L"...", 6},
      {"240 letters fit", latin240, latin240, 6},
      {"241 letters are cut", Repeat(L"a", 241), Repeat(L"a", 237) + L"...", 6},
      {"marks add no width", Repeat(L"e\u0301", 40), Repeat(L"e\u0301", 40), 1},
      {"Thai marks add no width", Repeat(L"\u0E01\u0E34\u0E48", 40), Repeat(L"\u0E01\u0E34\u0E48", 40), 1},
  };
  for (const Case& c : cases) {
    const FittedMainText fitted = FitUpdateErrorMain(c.text);
    EXPECT_EQ(fitted.text, c.fitted) << c.name;
    EXPECT_EQ(fitted.lines, c.lines) << c.name;
  }
}

TEST(UpdateErrorLayoutTest, WrappingCarriesTheWordInHand) {
  // 35 letters, a blank, then a word: the word moves to line 2 whole, so
  // line 2 holds it plus 40 - 8 more letters before line 3 opens.
  const std::wstring head = Repeat(L"a", 35) + L" " + Repeat(L"b", 8);
  EXPECT_EQ(FitUpdateErrorMain(head + Repeat(L"c", 32)).lines, 2);
  EXPECT_EQ(FitUpdateErrorMain(head + Repeat(L"c", 33)).lines, 3);
}

TEST(UpdateErrorLayoutTest, CutsNeverSplitACharacter) {
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring fitted;
  };
  // 240 narrow units fill the six lines; the cut keeps the first j - 3.
  const std::wstring emoji = L"\U0001F600";  // two units of 10
  const std::vector<Case> cases = {
      // Unit 237 is the second half of a pair: the whole pair goes.
      {"surrogate pair", Repeat(L"a", 236) + emoji + Repeat(L"a", 10), Repeat(L"a", 236) + L"..."},
      // A pair that ends right at the cut stays.
      {"pair before the cut", Repeat(L"a", 235) + emoji + Repeat(L"a", 10), Repeat(L"a", 235) + emoji + L"..."},
      // A wide character overflows line 6 three units after the first mark:
      // the cut would keep the base without its marks, so the base goes too.
      {"combining mark", Repeat(L"a", 237) + L"e\u0301\u0302a\u4E2D" + Repeat(L"a", 10),
       Repeat(L"a", 237) + L"..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitUpdateErrorMain(c.text).text, c.fitted) << c.name;
  }
}

// Six lines give (420 - 168) / 19 = 13, clamped to 10, and fewer lines give more. Fitting never
// returns 12 or 15 lines; they are here to reach the formula below the clamp: 84 / 19 = 4 and 0 /
// 19 = 0.
TEST(UpdateErrorLayoutTest, DetailLimitIsTenForEveryLineCount) {
  for (int lines = 1; lines <= kUpdateErrorMaxLines; ++lines) EXPECT_EQ(DetailLineLimit(lines), 10) << lines;
  EXPECT_EQ(DetailLineLimit(15), 0);
  EXPECT_EQ(DetailLineLimit(12), 4);
}

TEST(UpdateErrorLayoutTest, DetailKeepsFileNames) {
  // Each line ends in a break, so the split yields an empty last piece. It must be dropped before
  // counting, or ten files would count as eleven and lose the tenth name to the dots.
  auto lines = [](int count) {
    std::wstring detail;
    for (int i = 1; i <= count; ++i) detail += L"data/f" + std::to_wstring(i) + L".pak\n";
    return detail;
  };
  auto names = [](int from, int to) {
    std::wstring text;
    // The inner parentheses build a std::wstring first, since two plain literals cannot be added.
    for (int i = from; i <= to; ++i) text += (i > from ? L"\n" : L"") + (L"f" + std::to_wstring(i) + L".pak");
    return text;
  };
  struct Case {
    const char* name;
    std::wstring detail;
    int limit;
    std::wstring shown;
  };
  const std::vector<Case> cases = {
      {"ten show all", lines(10), 10, names(1, 10)},
      {"twelve show nine and a mark", lines(12), 10, names(1, 9) + L"\n..."},
      {"one allowed", lines(3), 1, L"f1.pak ..."},
      {"none allowed", lines(3), 0, L""},
      {"folders of both kinds go, empty pieces too", L"a\\b\\x.dll (Occupied)\n\n/y.pak\nz/", 10,
       L"x.dll (Occupied)\ny.pak"},
      {"empty", L"", 10, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(DetailFileNames(c.detail, c.limit), c.shown) << c.name;
}

// Without an extra text, the main text is the standard one and the detail line equals the composed
// error. With one, the composed error still keeps the folders, as in ZELT_Data/a.dll, while the
// detail line shows bare names.
TEST(UpdateErrorLayoutTest, ComposesTheBoxTexts) {
  const std::wstring standard = L"Update error. Please try again.";
  struct Case {
    const char* name;
    int32_t code;
    std::string text;
    std::string detail;
    std::string extra;
    UpdateErrorTexts expected;
  };
  const std::vector<Case> cases = {
      {"detail in parentheses", 0, "Update failed. Please try again.", " data/a.pak ", "",
       {standard, L"Update failed. Please try again.( data/a.pak )", L"Update failed. Please try again.( data/a.pak )"}},
      {"code on its own line", 12, "Download Failed:timeout", "", "",
       {standard, L"12\nDownload Failed:timeout", L"12\nDownload Failed:timeout"}},
      {"code alone", -3, "", "", "", {standard, L"-3", L"-3"}},
      {"nothing at all", 0, "", "", "", {standard, L"", L""}},
      {"occupied files", 0, "launcher.exe, ZELT.exe", "ZELT.exe (Occupied)\nZELT_Data/a.dll (Occupied)",
       "Resources are in use.",
       {L"Resources are in use. (launcher.exe, ZELT.exe)",
        L"launcher.exe, ZELT.exe(ZELT.exe (Occupied)\nZELT_Data/a.dll (Occupied))",
        L"ZELT.exe (Occupied)\na.dll (Occupied)"}},
      {"extra text without an error text", 0, "", "x/y.pak", "Busy.", {L"Busy.", L"(x/y.pak)", L"y.pak"}},
  };
  for (const Case& c : cases) {
    const UpdateErrorTexts texts = ComposeUpdateError(c.code, c.text, c.detail, c.extra, standard);
    EXPECT_EQ(texts.main, c.expected.main) << c.name;
    EXPECT_EQ(texts.composed, c.expected.composed) << c.name;
    EXPECT_EQ(texts.boxDetail, c.expected.boxDetail) << c.name;
  }
}

// The first call passes 600 letters through both the main text and the detail line uncut. The
// second gives the same length as extra text, which is cut to 237 letters and the dots; the empty
// standard text plays no part there.
TEST(UpdateErrorLayoutTest, OnlyAnExtraTextIsFitted) {
  const std::string longText(600, 'a');
  const UpdateErrorTexts plain = ComposeUpdateError(0, longText, "", "", std::wstring(600, L'b'));
  EXPECT_EQ(plain.main, std::wstring(600, L'b'));
  EXPECT_EQ(plain.boxDetail.size(), 600u);

  const UpdateErrorTexts fitted = ComposeUpdateError(0, "", "", longText, L"");
  EXPECT_EQ(fitted.main, std::wstring(237, L'a') + L"...");
}

}  // namespace
