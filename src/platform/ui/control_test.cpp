/*
 * Checks controls in two ways. The first group applies attributes straight to controls built on
 * the stack and reads the getters back. The second builds a window from markup, renders it to a
 * surface and compares single pixels, written as 0xAARRGGBB. After a change of state or value the
 * window has to be rendered again before the next probe. Images for the paint tests are written to
 * a scratch folder that the fixture makes the resource path, so markup names them by relative
 * path.
 */
#include "platform/ui/control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/os/wide_text.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/progress.h"
#include "platform/ui/text_style.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

using ui_test::MakeWindow;

class ControlTest : public ui_test::UiTest {};

TEST_F(ControlTest, CommonAttributeTable) {
  // Rows with a value the attribute does not know expect the default: "middle" leaves halign at
  // kLeft, "cross" leaves the arrow cursor. A margin of one number fills the first inset only, so
  // "36" gives {36, 0, 0, 0}.
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    // A predicate rather than an expected value, so a row can check several effects at once:
    // hotcolor must store the colour and also turn the hot fade on.
    std::function<bool(Control&)> holds;
  } cases[] = {
      {L"width", L"120", [](Control& c) { return c.GetFixedWidth() == 120; }},
      {L"width", L"auto", [](Control& c) { return c.GetFixedWidth() == kSizeAuto; }},
      {L"height", L"stretch", [](Control& c) { return c.GetFixedHeight() == kSizeStretch; }},
      {L"width", L"-3", [](Control& c) { return c.GetFixedWidth() == kSizeStretch; }},  // ignored
      {L"maxwidth", L"200", [](Control& c) { return c.GetMaxWidth() == 200; }},
      {L"margin", L"36", [](Control& c) { return c.GetMargin() == Insets{36, 0, 0, 0}; }},
      {L"margin", L"1,2,3,4", [](Control& c) { return c.GetMargin() == Insets{1, 2, 3, 4}; }},
      {L"halign", L"center", [](Control& c) { return c.GetHorAlign() == HorAlign::kCenter; }},
      {L"halign", L"middle", [](Control& c) { return c.GetHorAlign() == HorAlign::kLeft; }},
      {L"valign", L"bottom", [](Control& c) { return c.GetVerAlign() == VerAlign::kBottom; }},
      {L"visible", L"false", [](Control& c) { return !c.IsVisible(); }},
      {L"visible", L"False", [](Control& c) { return !c.IsVisible(); }},  // only "true" is true
      {L"enabled", L"false", [](Control& c) { return !c.IsEnabled() && c.GetState() == ControlState::kDisabled; }},
      {L"mouse", L"false", [](Control& c) { return !c.IsMouseEnabled(); }},
      {L"cursortype", L"hand", [](Control& c) { return c.GetCursorType() == CursorType::kHand; }},
      {L"cursortype", L"ibeam", [](Control& c) { return c.GetCursorType() == CursorType::kIBeam; }},
      {L"cursortype", L"cross", [](Control& c) { return c.GetCursorType() == CursorType::kArrow; }},
      {L"bkcolor", L"blue", [](Control& c) { return c.GetBkColor() == L"blue"; }},
      {L"hotcolor", L"blue", [](Control& c) { return c.GetStateColor(ControlState::kHot) == L"blue" && c.IsHotFadeEnabled(); }},
      {L"pushedimage", L"a.png", [](Control& c) { return c.GetStateImage(ControlState::kPushed) == L"a.png"; }},
      {L"name", L"btn_game", [](Control& c) { return c.GetName() == L"btn_game"; }},
      {L"bkimageadaptlanguage", L"true", [](Control& c) { return c.IsImageLanguageAdapted(); }},
      {L"bkimageadaptlanguage", L"True", [](Control& c) { return !c.IsImageLanguageAdapted(); }},
      {L"fadealpha", L"true", [](Control& c) { return c.IsFadeAlpha(); }},
      {L"nonsense", L"1", [](Control& c) { return c.GetKeptAttribute(L"nonsense") == L"1"; }},
  };
  for (const Case& c : cases) {
    // A fresh control for each row keeps rows independent. With a shared one, the ignored width
    // "-3" would find an earlier row's width instead of the default stretch the row expects.
    Control control;
    control.ApplyMarkupAttribute(c.name, c.value);
    EXPECT_TRUE(c.holds(control)) << os::WideToUtf8(c.name) << "=" << os::WideToUtf8(c.value);
  }
}

TEST_F(ControlTest, HooksSeeKeptAttributes) {
  std::vector<std::wstring> seen;
  SetAttributeHook([&](Control&, std::wstring_view name, std::wstring_view value) {
    seen.push_back(std::wstring(name) + L"=" + std::wstring(value));
  });
  Control c;
  c.ApplyMarkupAttribute(L"menu", L"m.xml");
  c.ApplyMarkupAttribute(L"width", L"10");  // the kit's own: not passed on
  c.ApplyMarkupAttribute(L"channel", L"VN");  // acted on by the kit: not passed on
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"menu=m.xml"}));
  // The hook holds a reference to the local vector, so it has to be removed before the test
  // returns. The EXPECT above does not leave the function on failure, so this line is reached
  // either way.
  SetAttributeHook(nullptr);

  std::vector<std::wstring> windowSeen;
  SetWindowAttributeHook([&](Window&, std::wstring_view name, std::wstring_view value) {
    windowSeen.push_back(std::wstring(name) + L"=" + std::wstring(value));
  });
  Window w;
  w.ApplyWindowAttribute(L"size", L"10,10");
  w.ApplyWindowAttribute(L"expand", L"0,0");
  // Unlike width on a control, size reaches the window hook although it is an ordinary window
  // attribute, and the calls arrive in the order the attributes were applied.
  EXPECT_EQ(windowSeen, (std::vector<std::wstring>{L"size=10,10", L"expand=0,0"}));
  SetWindowAttributeHook(nullptr);
}

TEST_F(ControlTest, TextControlDefaultsAndAlignWords) {
  Label label;
  EXPECT_EQ(label.GetTextStyle(), kTextLeft | kTextTop | kTextSingleLine | kTextEndEllipsis);
  EXPECT_EQ(label.GetTextPadding(), Insets{});
  SetDpiScale(150);
  // Built after the scale change, so its default padding is expected in scaled pixels: 5 * 150 /
  // 100 = 7.5, which rounds up to 8.
  Button button;
  EXPECT_EQ(button.GetTextStyle(), kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis);
  EXPECT_EQ(button.GetTextPadding(), (Insets{0, 0, 0, 8}));  // 5 scaled, rounded
  SetDpiScale(100);

  struct Case {
    const wchar_t* align;
    uint32_t style;
  } cases[] = {
      {L"right top", kTextRight | kTextTop | kTextSingleLine | kTextEndEllipsis},
      {L"center", kTextCenter | kTextSingleLine | kTextEndEllipsis},
      {L"vcenter", kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis},
      {L"bottom", kTextBottom | kTextSingleLine | kTextEndEllipsis},
      {L"right", kTextRight | kTextEndEllipsis},  // wraps: one line only with a vertical word
      {L"left", kTextEndEllipsis},
  };
  // An align value replaces the default alignment and also decides wrapping. "center" keeps the
  // single-line flag but drops vertical centring, "vcenter" sets both centre flags, and "right" or
  // "left" alone loses the single-line flag. The ellipsis flag survives in every row.
  for (const Case& c : cases) {
    Label l;
    l.ApplyMarkupAttribute(L"align", c.align);
    EXPECT_EQ(l.GetTextStyle(), c.style) << os::WideToUtf8(c.align);
    EXPECT_EQ(l.IsSingleLine(), (c.style & kTextSingleLine) != 0) << os::WideToUtf8(c.align);
  }
  // Wrapping can also be had without align: the default style is single-line, and this attribute
  // alone clears it.
  Label wrapping;
  wrapping.ApplyMarkupAttribute(L"singleline", L"false");
  EXPECT_FALSE(wrapping.IsSingleLine());
}

TEST_F(ControlTest, TextIdIsLookedUpAtEveryPaintWhileTheTextIsEmpty) {
  std::wstring current = L"Start";
  // The lookup reads the local string by reference, so assigning to it later acts like a change of
  // language without touching the label.
  SetTextLookup([&](std::wstring_view id) { return id == L"STRING_START_GAME" ? current : std::wstring(); });
  Label label;
  label.ApplyMarkupAttribute(L"textid", L"STRING_START_GAME");
  EXPECT_EQ(label.GetText(), L"Start");
  current = L"Bắt đầu";
  EXPECT_EQ(label.GetText(), L"Bắt đầu");
  // From here the lookup would still return the second string, so the next check shows that a set
  // text wins over the id.
  label.SetText(L"Fixed");
  EXPECT_EQ(label.GetText(), L"Fixed");
}

TEST_F(ControlTest, ProgressRangeAndFilledPart) {
  Progress bar;
  bar.ApplyMarkupAttribute(L"hor", L"true");
  bar.ApplyMarkupAttribute(L"min", L"0");
  bar.ApplyMarkupAttribute(L"max", L"200");
  bar.ApplyMarkupAttribute(L"value", L"50");
  bar.SetPos(Rect{10, 0, 110, 4});
  // The value 50 is a quarter of 0..200, and a quarter of the 100-pixel width is 25, so the fill
  // runs from 10 to 35.
  EXPECT_EQ(bar.GetProgressRect(), (Rect{10, 0, 35, 4}));
  bar.SetValue(500);  // held to the range
  EXPECT_EQ(bar.GetValue(), 200);
  bar.SetHorizontal(false);
  bar.SetValue(100);
  // A vertical bar fills from the bottom up: 100 of 200 is half of the 4-pixel height, so the
  // filled part starts at y = 2 and ends at the lower edge.
  EXPECT_EQ(bar.GetProgressRect(), (Rect{10, 2, 110, 4}));
  bar.ApplyMarkupAttribute(L"max", L"0");  // an empty range fills nothing
  EXPECT_TRUE(bar.GetProgressRect().IsEmpty());
}

// Pixel probes on windows painted by the headless host.
class PaintTest : public ui_test::UiTest {
 protected:
  // Colour names are resolved at each paint, so these must be in the map before a test renders its
  // window. A name left out of it, such as "nosuchcolour", is what the tests use for a colour that
  // draws nothing.
  void SetUp() override {
    SetResourcePath(os::Utf8ToWide(dir_.path() + "/"));
    AddTextColor(L"red", 0xFFFF0000);
    AddTextColor(L"green", 0xFF00FF00);
    AddTextColor(L"blue", 0xFF0000FF);
    AddTextColor(L"white", 0xFFFFFFFF);
  }
  // The full path, for writing and reading files directly. Markup uses the bare name, which is
  // resolved against the resource path.
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  // A fixture member, so it outlives the windows made in the test bodies; their images are loaded
  // from it only when first used.
  ui_test::ScratchFolder dir_;
};

TEST_F(PaintTest, BackgroundAndStateColours) {
  auto w = MakeWindow(R"(<HBox bkcolor="white">
      <Control name="a" width="20" bkcolor="red"/>
      <Control name="b" width="20" normalcolor="blue" hotcolor="green" fadehot="false"/>
      <Control name="c" width="20" bkcolor="nosuchcolour"/>
      <Control name="d" width="20" bkcolor="#80FF0000"/>
    </HBox>)",
                      {100, 20});
  // The four controls are 20 pixels wide and stand side by side, so x = 10, 30, 50 and 70 hit
  // their middles, and x = 90 hits the bare background of the box.
  SurfacePtr img = RenderWindow(*w);
  EXPECT_EQ(PixelAt(img.get(), 10, 10), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(img.get(), 30, 10), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(img.get(), 50, 10), 0xFFFFFFFFu);  // a name the map lacks draws nothing
  uint32_t half = PixelAt(img.get(), 70, 10);          // half red over white
  EXPECT_EQ(half >> 24, 0xFFu);
  EXPECT_EQ((half >> 16) & 0xFF, 0xFFu);
  // Alpha 0x80 leaves 255 * (1 - 128 / 255) = 127 of the white's blue channel. Red is full in both
  // colours and stays 0xFF; the tolerance covers rounding in the blend.
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 0x7F, 2);
  EXPECT_EQ(PixelAt(img.get(), 90, 10), 0xFFFFFFFFu);

  // The control has fadehot="false", so the hot colour is there in full at the next render. With
  // the fade running, the probe could meet a mix of blue and green.
  SendMouseMove(*w, {30, 10});
  img = RenderWindow(*w);
  EXPECT_EQ(PixelAt(img.get(), 30, 10), 0xFF00FF00u);
}

TEST_F(PaintTest, ImagesFollowFileDestSourceCornerAndFade) {
  // 30 x 30: a 10-pixel red frame around a blue middle.
  ui_test::WritePng(Path("frame.png"), {30, 30}, 0xFF0000FF, 10, 0xFFFF0000);
  auto w = MakeWindow(R"(<HBox bkcolor="white">
      <Control name="stretched" width="100" bkimage="frame.png"/>
      <Control name="grid" width="100" bkimage="file='frame.png' corner='10,10,10,10'"/>
      <Control name="dest" width="100" bkimage="file='frame.png' dest='20,20,50,50'"/>
      <Control name="source" width="100" bkimage="file='frame.png' source='10,10,20,20'"/>
      <Control name="faded" width="100" bkimage="file='frame.png' source='10,10,20,20' fade='128'"/>
      <Control name="missing" width="100" bkimage="nothing.png"/>
    </HBox>)",
                      {600, 100});
  // Six controls of 100 pixels each fill the window, so the hundreds digit of a probe's x tells
  // which control it tests.
  SurfacePtr img = RenderWindow(*w);
  // Stretched: the frame grows to a third of the control on each side.
  EXPECT_EQ(PixelAt(img.get(), 20, 50), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(img.get(), 50, 50), 0xFF0000FFu);
  // Nine-grid: corners stay 10 pixels.
  EXPECT_EQ(PixelAt(img.get(), 105, 5), 0xFFFF0000u);
  // This is 15 pixels into the control, just past the 10-pixel corner. Plain stretching would
  // widen the frame to 33 pixels and make this probe red.
  EXPECT_EQ(PixelAt(img.get(), 115, 50), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(img.get(), 195, 95), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(img.get(), 185, 50), 0xFF0000FFu);
  // Dest: only inside 20..50 of the control.
  EXPECT_EQ(PixelAt(img.get(), 210, 10), 0xFFFFFFFFu);
  // The control starts at x = 200, so its dest covers 220 to 250. That is the image's own size, so
  // the frame keeps its 10 pixels: 222 lies in it and 235 in the middle.
  EXPECT_EQ(PixelAt(img.get(), 222, 22), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(img.get(), 235, 35), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(img.get(), 260, 60), 0xFFFFFFFFu);
  // Source: the blue middle alone fills the control.
  EXPECT_EQ(PixelAt(img.get(), 302, 2), 0xFF0000FFu);
  // Fade 128: half blue over white.
  uint32_t faded = PixelAt(img.get(), 450, 50);
  EXPECT_EQ(faded & 0xFF, 0xFFu);
  // Blue is full in both the image and the background, so only red and green show the fade: 255 *
  // (1 - 128 / 255) leaves 127 of the white.
  EXPECT_NEAR(static_cast<int>((faded >> 16) & 0xFF), 127, 3);
  EXPECT_EQ(PixelAt(img.get(), 550, 50), 0xFFFFFFFFu);
  // Images are decoded once and shared.
  EXPECT_EQ(ImageCache::size(), 2u);  // frame.png and the missing file remembered
}

TEST_F(PaintTest, StateImagesAndAutoSizeFromTheImage) {
  ui_test::WritePng(Path("btn/normal.png"), {16, 12}, 0xFF0000FF);
  ui_test::WritePng(Path("btn/hot.png"), {16, 12}, 0xFF00FF00);
  ui_test::WritePng(Path("btn/off.png"), {16, 12}, 0xFF808080);
  auto w = MakeWindow(R"(<HBox bkcolor="white">
      <Button name="b" width="auto" height="auto" normalimage="btn/normal.png" hotimage="btn/hot.png"
              disabledimage="btn/off.png" fadehot="false"/>
      <Control/>
    </HBox>)",
                      {100, 40});
  // Positions are set by layout, and nothing has been rendered yet, so GetPos needs this call
  // first. The auto size then comes from the 16 x 12 normal image.
  w->ArrangeIfNeeded();
  EXPECT_EQ(w->FindControl(L"b")->GetPos(), (Rect{0, 0, 16, 12}));
  SurfacePtr img = RenderWindow(*w);
  EXPECT_EQ(PixelAt(img.get(), 8, 6), 0xFF0000FFu);
  // Four pixels past the button's right edge at 16: the image must not spill beyond the size taken
  // from it.
  EXPECT_EQ(PixelAt(img.get(), 20, 6), 0xFFFFFFFFu);
  SendMouseMove(*w, {8, 6});
  img = RenderWindow(*w);
  EXPECT_EQ(PixelAt(img.get(), 8, 6), 0xFF00FF00u);
  // The mouse was last sent to a point over the button, so this also checks that the disabled
  // image replaces the hot one.
  w->FindControl(L"b")->SetEnabled(false);
  img = RenderWindow(*w);
  EXPECT_EQ(PixelAt(img.get(), 8, 6), 0xFF808080u);
}

TEST_F(PaintTest, ProgressFillsItsShareOverTheBackground) {
  auto w = MakeWindow(R"(<VBox><Progress name="p" height="6" hor="true" min="0" max="100" value="25"
      bkcolor="white" progresscolor="blue"/></VBox>)",
                      {200, 6});
  SurfacePtr img = RenderWindow(*w);
  // A quarter of 200 pixels puts the edge at x = 50, with probes at 49 and 51 on either side. At
  // value 75 the edge moves to 150, between 140 and 160.
  EXPECT_EQ(PixelAt(img.get(), 10, 3), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(img.get(), 49, 3), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(img.get(), 51, 3), 0xFFFFFFFFu);
  dynamic_cast<Progress*>(w->FindControl(L"p"))->SetValue(75);
  img = RenderWindow(*w);
  EXPECT_EQ(PixelAt(img.get(), 140, 3), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(img.get(), 160, 3), 0xFFFFFFFFu);
}

// The columns of `rc` that hold a pixel differing from `background`.
std::pair<int, int> InkColumns(cairo_surface_t* img, const Rect& rc, uint32_t background) {
  // Both ends stay at -1 when no pixel differs, which callers use to recognise an empty area.
  int first = -1;
  int last = -1;
  for (int x = rc.left; x < rc.right; ++x) {
    for (int y = rc.top; y < rc.bottom; ++y) {
      if (PixelAt(img, x, y) != background) {
        if (first < 0) first = x;
        last = x;
        // One differing pixel is enough to count a column, so the scan moves on to the next one.
        // As x only grows, last ends at the rightmost such column.
        break;
      }
    }
  }
  return {first, last};
}

TEST_F(PaintTest, LabelTextFollowsItsAlignment) {
  auto w = MakeWindow(R"(<VBox bkcolor="white">
      <Label height="30" text="Play" normaltextcolor="blue"/>
      <Label height="30" text="Play" normaltextcolor="blue" align="right top"/>
      <Label height="30" text="Play" normaltextcolor="blue" align="center"/>
      <Label height="30" text="Play" normaltextcolor="nosuchcolour"/>
    </VBox>)",
                      {300, 120});
  SurfacePtr img = RenderWindow(*w);
  auto [l0, r0] = InkColumns(img.get(), Rect{0, 0, 300, 30}, 0xFFFFFFFF);
  auto [l1, r1] = InkColumns(img.get(), Rect{0, 30, 300, 60}, 0xFFFFFFFF);
  auto [l2, r2] = InkColumns(img.get(), Rect{0, 60, 300, 90}, 0xFFFFFFFF);
  auto [l3, r3] = InkColumns(img.get(), Rect{0, 90, 300, 120}, 0xFFFFFFFF);
  // Stops the test when the first label drew nothing: r0 would then be -1 and pass the next check
  // for the wrong reason.
  ASSERT_GE(l0, 0);
  EXPECT_LT(r0, 100);
  EXPECT_GT(l1, 200);
  EXPECT_GT(l2, 100);
  EXPECT_LT(r2, 200);
  // Compares the middle of the inked columns with the middle of the 300-pixel label. The tolerance
  // allows for glyphs whose ink is not centred in their advance.
  EXPECT_NEAR((l2 + r2) / 2, 150, 3);
  EXPECT_EQ(l3, -1);  // a colour the map lacks draws nothing
}

TEST_F(PaintTest, AWindowIsWrittenAsAPng) {
  auto w = MakeWindow(R"(<VBox bkcolor="red"/>)", {40, 30});
  // The remaining checks read this file back and decode it, so a failed write ends the test here.
  ASSERT_TRUE(RenderToPng(*w, Path("out.png")));
  std::string bytes;
  ASSERT_EQ(ReadFileFromDisk(Path("out.png"), kMaxImageBytes, &bytes), ResourceError::kOk);
  std::shared_ptr<Image> png = Image::Decode(bytes);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width(), 40);
  EXPECT_EQ(png->height(), 30);
  EXPECT_EQ(PixelAt(png->surface(), 20, 15), 0xFFFF0000u);
}

TEST_F(PaintTest, PaintedSizesScaleWithTheDpi) {
  for (int percent : {100, 125, 150}) {
    // Set before the window is built, because the width attribute is scaled when it is applied.
    SetDpiScale(percent);
    auto w = MakeWindow(R"(<HBox bkcolor="white"><Control width="20" bkcolor="red"/></HBox>)", {100, 10});
    SurfacePtr img = RenderWindow(*w);
    int edge = ScaleValue(20);
    // The width of 20 becomes 25 pixels at 125 % and 30 at 150 %. Probing the last red pixel and
    // the first white one pins the edge exactly.
    EXPECT_EQ(PixelAt(img.get(), edge - 1, 5), 0xFFFF0000u) << percent;
    EXPECT_EQ(PixelAt(img.get(), edge, 5), 0xFFFFFFFFu) << percent;
  }
}

TEST_F(PaintTest, NineGridCornersScaleWithTheDpi) {
  ui_test::WritePng(Path("frame.png"), {30, 30}, 0xFF0000FF, 10, 0xFFFF0000);
  SetDpiScale(150);
  auto w = MakeWindow(R"(<HBox><Control bkimage="file='frame.png' corner='10,10,10,10'"/></HBox>)", {100, 100});
  SurfacePtr img = RenderWindow(*w);
  // An unscaled corner would end at 10 and make this probe blue. The next one, at 17, would be red
  // if the image were simply stretched, since the frame would then reach 33.
  EXPECT_EQ(PixelAt(img.get(), 13, 50), 0xFFFF0000u);  // 15 pixels of corner at 150 %
  EXPECT_EQ(PixelAt(img.get(), 17, 50), 0xFF0000FFu);
}

}  // namespace
}  // namespace ui
