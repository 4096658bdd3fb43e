/*
 * Checks label text effects from the parsed attribute down to the drawn pixel. The first tests
 * pass attribute strings or setter calls to a control and read the settings back through
 * GetEffect(), where null means that no effect was made. The layout test compares the auto widths
 * of labels that differ only in their spacing. The paint tests render a window to a surface and
 * sample single pixels at the middle of the text. Colour names come from the map that SetUp fills,
 * with a few added by single tests.
 */
#include "platform/ui/label.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/os/wide_text.h"
#include "platform/ui/button.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/render_context.h"
#include "platform/ui/text_effect.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

// Written as 0xAARRGGBB and fully opaque, so none of them can be mistaken for the 0 that an
// unknown colour name gives.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFFFFC93C;
constexpr uint32_t kRed = 0xFFE53935;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGray = 0xFF9E9E9E;

class LabelEffectTest : public ui_test::UiTest {
 protected:
  // The names have to be in the map before an attribute is applied, because the effect stores the
  // looked-up colour value and not the name.
  void SetUp() override {
    AddTextColor(L"white", kWhite);
    AddTextColor(L"yellow", kYellow);
    AddTextColor(L"red", kRed);
    AddTextColor(L"black", kBlack);
    AddTextColor(L"gray", kGray);
  }
};

TEST_F(LabelEffectTest, AttributeLists) {
  using Check = std::function<bool(const TextEffect*)>;
  // `holds` receives null when the control made no effect, so the checks test `e` before reading
  // from it, and the rows with too short a list expect null itself.
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    Check holds;
  } cases[] = {
      {L"gradient_text", L"white,yellow,0,1",
       [](const TextEffect* e) {
         // Four items are the shortest accepted list. Direction 0 is both the default and what
         // "diagonal" gives; "vertical" gives 1, "horizontal" 2 and an angle 3.
         return e && e->gradient_on() && e->gradient_first() == kWhite && e->gradient_second() == kYellow &&
                e->horizontal_factor() == 0 && e->vertical_factor() == 1 && e->direction() == 0 &&
                !e->gradient_third_on() && e->gradient_third() == 0 && e->GetCharSpacing() == 0;
       }},
      {L"gradient_text", L"white,yellow,0,1,vertical,2",
       [](const TextEffect* e) { return e && e->direction() == 1 && e->GetCharSpacing() == 2; }},
      {L"gradient_text", L"white,yellow,0,1,30deg,red",
       [](const TextEffect* e) {
         // Items after the fourth are told apart by their form, not their position: "30deg" sets
         // direction 3 and angle 30, while "red" is neither a direction word nor a number and so
         // becomes the third colour.
         return e && e->direction() == 3 && e->angle() == 30 && e->gradient_third_on() && e->gradient_third() == kRed;
       }},
      {L"gradient_text", L"white,yellow,0,1,vertical,horizontal",
       [](const TextEffect* e) { return e && e->direction() == 2; }},
      {L"gradient_text", L"white,yellow,0,1,45deg,diagonal",
       [](const TextEffect* e) { return e && e->direction() == 0 && e->angle() == 45; }},
      {L"gradient_text", L"white,yellow,0,1,3,-1",
       [](const TextEffect* e) { return e && e->GetCharSpacing() == -1; }},  // kept, used only above 0
      {L"gradient_text", L"white,,yellow,,,0.5,0.25",  // runs of commas count as one
       [](const TextEffect* e) {
         // The split leaves four items, so yellow is still the second colour. 0.5 and 0.25 are
         // exact in binary, which lets the factors be compared with ==.
         return e && e->gradient_second() == kYellow && e->horizontal_factor() == 0.5f &&
                e->vertical_factor() == 0.25f;
       }},
      {L"gradient_text", L" white,yellow,x,1",  // blanks are kept: " white" is no colour
       [](const TextEffect* e) { return e && e->gradient_first() == 0 && e->horizontal_factor() == 0; }},
      {L"gradient_text", L"white,yellow,0,1,deg",  // too short for an angle: a third colour
       [](const TextEffect* e) { return e && e->direction() == 0 && e->gradient_third_on() && e->gradient_third() == 0; }},
      {L"gradient_text", L"white,yellow,0", [](const TextEffect* e) { return e == nullptr; }},
      {L"gradient_text", L"white,yellow", [](const TextEffect* e) { return e == nullptr; }},
      {L"gradient_outline", L"black,gray,3",
       [](const TextEffect* e) { return e && e->outline_on() && e->outline_colors().size() == 3 &&
                                        e->outline_colors()[0] != kBlack; }},  // a gradient: not first, first, second
      {L"gradient_outline", L"black,gray,3,false",
       [](const TextEffect* e) { return e && e->outline_colors() == std::vector<uint32_t>{kBlack, kGray, kGray}; }},
      {L"gradient_outline", L"black,gray,3,0",
       [](const TextEffect* e) { return e && e->outline_colors() == std::vector<uint32_t>{kBlack, kGray, kGray}; }},
      {L"gradient_outline", L"black,gray,4,no",
       [](const TextEffect* e) { return e && e->outline_colors().size() == 4 && e->outline_colors()[1] != kBlack; }},
      {L"gradient_outline", L"black,gray,4,true",
       [](const TextEffect* e) { return e && e->outline_colors()[1] != kBlack; }},
      {L"gradient_outline", L"black,gray,4,1",
       [](const TextEffect* e) { return e && e->outline_colors()[1] != kBlack; }},
      {L"gradient_outline", L"black,gray", [](const TextEffect* e) { return e == nullptr; }},
      {L"text_shadow", L"black,2,1",
       [](const TextEffect* e) {
         return e && e->shadow_on() && e->shadow_color() == kBlack && e->shadow_dx() == 2 && e->shadow_dy() == 1;
       }},
      {L"text_shadow", L"nosuch,-3,4",
       [](const TextEffect* e) { return e && e->shadow_color() == 0 && e->shadow_dx() == -3 && e->shadow_dy() == 4; }},
      {L"text_shadow", L"black,2", [](const TextEffect* e) { return e == nullptr; }},
      {L"line_spacing", L"-3", [](const TextEffect* e) { return e && e->line_spacing() == 0; }},
      {L"line_spacing", L"1.5", [](const TextEffect* e) { return e && e->line_spacing() == 1.5f; }},
      {L"line_spacing", L"x", [](const TextEffect* e) { return e && e->line_spacing() == 0; }},
  };
  // Each row gets a new label and a new box. An effect stays for the control's life, so a reused
  // control would break the rows that expect null.
  for (const Case& c : cases) {
    Label label;
    label.ApplyMarkupAttribute(c.name, c.value);
    EXPECT_TRUE(c.holds(label.GetEffect())) << os::WideToUtf8(c.name) << "=" << os::WideToUtf8(c.value);
    LabelBox box;  // the twin template takes them the same way
    box.ApplyMarkupAttribute(c.name, c.value);
    EXPECT_TRUE(c.holds(box.GetEffect())) << "LabelBox " << os::WideToUtf8(c.name) << "=" << os::WideToUtf8(c.value);
  }
}

TEST_F(LabelEffectTest, SettersMakeTheEffectExceptTheSpacing) {
  Label label;
  label.SetEffectCharSpacing(3);
  EXPECT_EQ(label.GetEffect(), nullptr);
  label.SetEffectShadow(L"black", 1, 1);
  label.SetEffectShadow(L"white", 2, 3);  // a later setting replaces
  // ASSERT ends the test here on null, before the lines below dereference the effect.
  ASSERT_NE(label.GetEffect(), nullptr);
  EXPECT_EQ(label.GetEffect()->shadow_color(), kWhite);
  label.SetEffectCharSpacing(3);
  EXPECT_EQ(label.GetEffect()->GetCharSpacing(), 3);
  // A short list leaves the label's settings as they were.
  label.ApplyMarkupAttribute(L"text_shadow", L"black");
  // dx is still the 2 of the second SetEffectShadow call: the list with one item is dropped whole,
  // not applied in part.
  EXPECT_EQ(label.GetEffect()->shadow_dx(), 2);
}

// Each spaced label has a plain twin with the same text, so the difference in width is the spacing
// alone and does not depend on the font's metrics.
TEST_F(LabelEffectTest, TheAutoWidthGrowsByTheSpacingPerCharacter) {
  auto window = ui_test::MakeWindow(R"(<VBox>
      <Label name="plain" width="auto" height="auto" text="Varnholt"/>
      <Label name="spaced" width="auto" height="auto" text="Varnholt" gradient_text="white,yellow,0,1,vertical,2"/>
      <Label name="lines" width="auto" height="auto" singleline="false" text="ab&#10;abcd&#10;&#10;x"/>
      <Label name="spaced_lines" width="auto" height="auto" singleline="false" text="ab&#10;abcd&#10;&#10;x"
             gradient_text="white,yellow,0,1,3"/>
      <Label name="one_line" width="auto" height="auto" text="ab&#10;abcd" gradient_text="white,yellow,0,1,3"/>
      <Label name="one_line_plain" width="auto" height="auto" text="ab&#10;abcd"/>
    </VBox>)",
                                    Size{600, 400});
  // The positions read below are set by the layout, so it has to run first.
  window->ArrangeIfNeeded();
  auto width = [&](const wchar_t* name) { return window->FindControl(name)->GetPos().width(); };
  // "Varnholt" has 8 characters at spacing 2, so the label is 16 wider.
  EXPECT_EQ(width(L"spaced"), width(L"plain") + 2 * 8);
  EXPECT_EQ(width(L"spaced_lines"), width(L"lines") + 3 * 4);  // the longest line: "abcd"
  // The line break counts as a character here: 2 + 1 + 4 = 7, at spacing 3 that is 21.
  EXPECT_EQ(width(L"one_line"), width(L"one_line_plain") + 3 * 7);  // one line: every character
}

// The colour at the middle of a label's text, drawn as one full block.
class LabelPaintTest : public LabelEffectTest {
 protected:
  // This override replaces the base SetUp, so it must call it, or the colour names would be
  // missing.
  void SetUp() override {
    LabelEffectTest::SetUp();
    SetTextAntialias(true);
    // At this size the block glyph covers the sampled middle pixel completely, so the smoothing at
    // its edges does not change the colour read there.
    RegisterFont(L"block", L"DejaVu Sans", 40, false, false, false, true);
  }
};

TEST_F(LabelPaintTest, AButtonWithAnEffectPaintsItsStateColourInEveryState) {
  AddTextColor(L"green", 0xFF00FF00);
  AddTextColor(L"blue", 0xFF0000FF);
  // With `fadehot` off the hot colour applies at once, so no fade has to run before the hot state
  // is rendered.
  auto window = ui_test::MakeWindow(R"(<VBox>
      <Button name="b" width="100" height="60" text="&#x2588;" font="block" text_shadow="black,1,1"
              normaltextcolor="white" hottextcolor="red" pushedtextcolor="green" disabledtextcolor="blue"
              fadehot="false"/>
    </VBox>)",
                                    Size{100, 60});
  auto* b = static_cast<Button*>(window->FindControl(L"b"));
  ASSERT_NE(b->GetEffect(), nullptr);
  struct Case {
    ControlState state;
    uint32_t argb;
  } cases[] = {{ControlState::kNormal, kWhite},
               {ControlState::kHot, kRed},
               {ControlState::kPushed, 0xFF00FF00},
               {ControlState::kDisabled, 0xFF0000FF}};
  // One button goes through all the states in turn, so text pixels kept from the previous state
  // would fail the next row.
  for (const Case& c : cases) {
    b->SetState(c.state);
    SurfacePtr image = RenderWindow(*window);
    // The comparison includes the alpha byte: effect text is drawn at a full 255, unlike plain
    // text.
    EXPECT_EQ(PixelAt(image.get(), 50, 30), c.argb) << static_cast<int>(c.state);
  }
}

TEST_F(LabelPaintTest, PlainTextIsDrawnWithAlpha254) {
  // The colour's alpha is scaled by the fade. Only the full result of 255 is lowered, to 254; 128
  // stays 128 and 254 stays 254.
  EXPECT_EQ(RenderContext::PlainTextAlpha(0xFF000000, 255), 254);
  EXPECT_EQ(RenderContext::PlainTextAlpha(0x80000000, 255), 128);
  EXPECT_EQ(RenderContext::PlainTextAlpha(0xFF000000, 128), 128);
  EXPECT_EQ(RenderContext::PlainTextAlpha(0xFE000000, 255), 254);
  EXPECT_EQ(RenderContext::PlainTextAlpha(0x80000000, 3), 1);  // 0.50196 * 3, truncated
  EXPECT_EQ(RenderContext::PlainTextAlpha(0xFF000000, 0), 0);
  auto window = ui_test::MakeWindow(R"(<Label width="100" height="60" text="&#x2588;" font="block"
      align="center vcenter" normaltextcolor="white"/>)",
                                    Size{100, 60});
  SurfacePtr image = RenderWindow(*window);
  // The shift leaves the alpha byte. It shows the text's own 254 because nothing opaque is painted
  // beneath it.
  EXPECT_EQ(PixelAt(image.get(), 50, 30) >> 24, 254u);
}

TEST_F(LabelPaintTest, TheHotFadeDrawsTheNormalThenTheHotColour) {
  // While the fade runs the plain text gets the hot colour over the normal
  // one at the fade's alpha; the effect text draws the hot colour whole.
  AddTextColor(L"blue", 0xFF0000FF);
  auto window = ui_test::MakeWindow(R"(<VBox>
      <Label name="plain" width="100" height="60" text="&#x2588;" font="block" align="center vcenter"
             normaltextcolor="red" hottextcolor="blue"/>
      <Label name="effect" width="100" height="60" text="&#x2588;" font="block" align="center vcenter"
             normaltextcolor="red" hottextcolor="blue" line_spacing="1"/>
    </VBox>)",
                                    Size{100, 120});
  auto* plain = window->FindControl(L"plain");
  auto* effect = window->FindControl(L"effect");
  plain->SetState(ControlState::kHot);  // the fade starts at 0
  effect->SetState(ControlState::kHot);
  // Long enough for the fade to leave 0 and short enough not to reach 255; the two asserts below
  // make sure of that, since at either end only one colour would show.
  loop_->RunFor(70);  // a few steps of 32
  int a = plain->GetHotAlpha();
  ASSERT_GT(a, 0);
  ASSERT_LT(a, 255);
  SurfacePtr image = RenderWindow(*window);
  uint32_t mixed = PixelAt(image.get(), 50, 30);
  // Blue is the low byte and red sits 16 bits up. At a fade alpha of 64, for example, blue would
  // be about 64 and red about 190, both well above the bound of 16.
  EXPECT_GT(mixed & 0xFF, 0x10u);                 // some blue
  EXPECT_GT((mixed >> 16) & 0xFF, 0x10u);         // some red left
  // The second label starts at y 60, so its middle is at 90. No red is left although the same fade
  // is running.
  EXPECT_EQ(PixelAt(image.get(), 50, 90), 0xFF0000FFu);
}

}  // namespace
}  // namespace ui
