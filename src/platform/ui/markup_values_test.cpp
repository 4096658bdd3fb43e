/*
 * Table tests for the text parsers of the skin markup, followed by the rounding and scaling of the
 * DPI code. A parser's result depends on its text alone, so those tests share nothing. The scaling
 * test changes a scale that outlives it, so it takes the role of thread 0 first and sets the scale
 * to 100 at the end.
 */
#include "platform/ui/markup_values.h"

#include <gtest/gtest.h>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/text_style.h"

namespace ui {
namespace {

// Clamping does not shorten the count: all eleven digits of "99999999999" are consumed although
// the value stops at INT32_MAX. Blanks and a sign count too, so "  12px" gives 4, but a lone "-"
// gives 0 because no digit follows it.
TEST(MarkupValuesTest, Integers) {
  struct Case {
    const wchar_t* text;
    int value;
    size_t consumed;
  } cases[] = {
      {L"36", 36, 2},     {L"-4", -4, 2},         {L"+7", 7, 2},          {L"  12px", 12, 4},
      {L"abc", 0, 0},     {L"", 0, 0},            {L"-", 0, 0},           {L"99999999999", INT32_MAX, 11},
      {L"-99999999999", INT32_MIN, 12},           {L"3,4", 3, 1},
  };
  for (const Case& c : cases) {
    // Starts at a count no case expects, so a parse that leaves it unwritten fails even where 0 is
    // due.
    size_t used = 99;
    EXPECT_EQ(ParseInt(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.consumed) << c.text;
  }
  EXPECT_DOUBLE_EQ(ParseReal(L"42.5%"), 42.5);
  EXPECT_DOUBLE_EQ(ParseReal(L"x"), 0);
  // strtod accepts "nan" and turns 1e999 into infinity; both must come out as 0 so that neither
  // reaches a caller's arithmetic.
  EXPECT_DOUBLE_EQ(ParseReal(L"nan"), 0);
  EXPECT_DOUBLE_EQ(ParseReal(L"1e999"), 0);
  EXPECT_EQ(ParsePixels(L"99999999999"), kMaxPixelValue);
  EXPECT_EQ(ParsePixels(L"-99999999999"), -kMaxPixelValue);
  EXPECT_EQ(ParsePixels(L"-4"), -4);
  EXPECT_EQ(ParseInsets(L"99999999999,1"), (Insets{kMaxPixelValue, 1, 0, 0}));
}

TEST(MarkupValuesTest, BooleansAreTrueOnlyForExactTrue) {
  EXPECT_TRUE(ParseBool(L"true"));
  for (const wchar_t* t : {L"True", L"1", L"yes", L"", L"true "}) EXPECT_FALSE(ParseBool(t)) << t;
}

TEST(MarkupValuesTest, Sizes) {
  EXPECT_EQ(ParseSize(L"stretch"), kSizeStretch);
  EXPECT_EQ(ParseSize(L"auto"), kSizeAuto);
  EXPECT_EQ(ParseSize(L"0"), 0);
  EXPECT_EQ(ParseSize(L"120"), 120);
  // A negative number must not pass through, or the text "-1" would be taken for kSizeStretch.
  EXPECT_EQ(ParseSize(L"-3"), std::nullopt);
  EXPECT_EQ(ParseSize(L"Auto"), 0);  // not a keyword: a number without digits
}

TEST(MarkupValuesTest, RectanglesAndInsets) {
  struct Case {
    const wchar_t* text;
    Insets value;
  } cases[] = {
      {L"36", {36, 0, 0, 0}},        {L"0,2", {0, 2, 0, 0}},         {L"1,2,3,4", {1, 2, 3, 4}},
      {L"1,2,3,4,5", {1, 2, 3, 4}},  {L"-4,0,-4,0", {-4, 0, -4, 0}}, {L"", {0, 0, 0, 0}},
      {L"5,,7", {5, 0, 0, 0}},       {L"8, 9", {8, 9, 0, 0}},
  };
  // In "5,,7" the second number has no digit, which ends the reading, so the 7 is dropped. In "8,
  // 9" the blank is skipped as a leading blank of the second number.
  for (const Case& c : cases) EXPECT_EQ(ParseInsets(c.text), c.value) << c.text;
  EXPECT_EQ(ParseSizePair(L"504,320"), (Size{504, 320}));
}

TEST(MarkupValuesTest, HexColours) {
  EXPECT_EQ(ParseHexColor(L"#ff006DD9"), 0xFF006DD9u);
  EXPECT_EQ(ParseHexColor(L"#80FFFFFF"), 0x80FFFFFFu);
  EXPECT_EQ(ParseHexColor(L"#FFFFFF"), 0x00FFFFFFu);  // six digits: no alpha
  EXPECT_EQ(ParseHexColor(L"#"), std::nullopt);
  EXPECT_EQ(ParseHexColor(L"#zz"), std::nullopt);
}

TEST(MarkupValuesTest, ImageDescriptors) {
  ImageDescriptor plain = ParseImageDescriptor(L"../public/img_btn_Close_17x16_hovered.png");
  ImageDescriptor asFile = ParseImageDescriptor(L"file='../public/img_btn_Close_17x16_hovered.png'");
  // Compares every field through the defaulted operator==, so a bare path must leave all the other
  // fields at their defaults, as the file key alone does.
  EXPECT_EQ(plain, asFile);
  EXPECT_EQ(plain.file, L"../public/img_btn_Close_17x16_hovered.png");

  ImageDescriptor d = ParseImageDescriptor(
      L"file='a.png' dest='1,2,25,26' source='0,0,24,24' corner='8,4,8,4' fade='80' xtiled='true' "
      L"destscale='false' playcount='2'");
  EXPECT_EQ(d.file, L"a.png");
  EXPECT_EQ(d.dest, (Rect{1, 2, 25, 26}));
  EXPECT_EQ(d.source, (Rect{0, 0, 24, 24}));
  EXPECT_EQ(d.corner, (Insets{8, 4, 8, 4}));
  EXPECT_EQ(d.fade, 80);
  EXPECT_TRUE(d.xtiled);
  EXPECT_FALSE(d.ytiled);
  EXPECT_FALSE(d.destScale);
  EXPECT_EQ(d.playcount, 2);

  EXPECT_EQ(ParseImageDescriptor(L"res='b.png' fade='999'").fade, 255);
  EXPECT_EQ(ParseImageDescriptor(L"res='b.png'").file, L"b.png");
  // Broken pairs stop the reading; what came before stays.
  ImageDescriptor broken = ParseImageDescriptor(L"file='c.png' fade=80");
  EXPECT_EQ(broken.file, L"c.png");
  EXPECT_EQ(broken.fade, 255);
}

TEST(MarkupValuesTest, AttributeLists) {
  using List = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(ParseAttributeList(L"bkcolor='graye5' margin='1,1,1,1' padding=\"2,2,2,2\""),
            (List{{L"bkcolor", L"graye5"}, {L"margin", L"1,1,1,1"}, {L"padding", L"2,2,2,2"}}));
  // Exactly one blank between entries; reading stops at the first misfit.
  EXPECT_EQ(ParseAttributeList(L"a='1'  b='2'"), (List{{L"a", L"1"}}));
  EXPECT_EQ(ParseAttributeList(L"a='1' b=2 c='3'"), (List{{L"a", L"1"}}));
  EXPECT_EQ(ParseAttributeList(L"a='unterminated"), List{});
  EXPECT_EQ(ParseAttributeList(L""), List{});
}

TEST(MarkupValuesTest, LabelAlignWords) {
  const uint32_t base = kTextSingleLine | kTextEndEllipsis;  // a label's default: left, top
  struct Case {
    const wchar_t* words;
    uint32_t style;
  } cases[] = {
      {L"right top", kTextRight | kTextSingleLine | kTextEndEllipsis},
      {L"center", base | kTextCenter},
      {L"vcenter", base | kTextCenter | kTextVCenter},
      {L"left", kTextEndEllipsis},
      {L"bottom", base | kTextBottom},
      {L"center vcenter", base | kTextCenter | kTextVCenter},
  };
  // The words clear flags as well as set them: on this base "left" leaves kTextEndEllipsis alone,
  // without kTextSingleLine, while "vcenter" sets kTextCenter along with kTextVCenter.
  for (const Case& c : cases) EXPECT_EQ(ApplyAlignWords(base, c.words), c.style) << c.words;
  // "center" keeps a vertical centring the style had.
  EXPECT_EQ(ApplyAlignWords(kTextVCenter, L"center"), kTextVCenter | kTextCenter);
}

TEST(MarkupValuesTest, Words) {
  EXPECT_EQ(SplitWords(L"  btn_close   font_title "), (std::vector<std::wstring>{L"btn_close", L"font_title"}));
  EXPECT_TRUE(SplitWords(L"   ").empty());
}

// 3 * 1 / 2 is 1.5 and gives 2, -1.5 gives -2, and 6.25 gives 6. A zero divisor and a result
// beyond int, such as INT32_MAX * 2, both give -1, which a caller cannot tell from a true result
// of -1.
TEST(DpiTest, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, result;
  } cases[] = {
      {144, 100, 96, 150}, {120, 100, 96, 125}, {96, 100, 96, 100}, {3, 1, 2, 2},
      {-3, 1, 2, -2},      {5, 125, 100, 6},    {7, 150, 100, 11},  {1, 1, 0, -1},
      {INT32_MAX, 2, 1, -1}, {-5, 1, -2, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DpiTest, ScalingAt100And125And150Percent) {
  // The scale is thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  struct Case {
    int scale;
    int v14, v30, v4;
    Rect rect;
  } cases[] = {
      {100, 14, 30, -4, {20, 20, 20, 20}},
      {125, 18, 38, -5, {25, 25, 25, 25}},
      {150, 21, 45, -6, {30, 30, 30, 30}},
  };
  // At 125 percent 14 gives 17.5, rounded to 18, and -4 gives exactly -5. The rectangle has no
  // width or height, so its right and bottom must land on the scaled left and top.
  for (const Case& c : cases) {
    SetDpiScale(c.scale);
    EXPECT_EQ(ScaleValue(14), c.v14) << c.scale;
    EXPECT_EQ(ScaleValue(30), c.v30) << c.scale;
    EXPECT_EQ(ScaleValue(-4), c.v4) << c.scale;
    // The edging rule: left', top', then left' + scaled (right - left).
    EXPECT_EQ(ScaleRect(Rect{20, 20, 20, 20}), c.rect) << c.scale;
  }
  SetDpiScale(0);  // ignored
  EXPECT_EQ(GetDpiScale(), 150);
  // The scale is shared state, so leaving 150 behind would change the results of later tests that
  // scale.
  SetDpiScale(100);
}

}  // namespace
}  // namespace ui
