#include "platform/ui/layered_alpha.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/box.h"
#include "platform/ui/dpi.h"
#include "platform/ui/window.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

TEST(LayeredAlphaRegionTest, FirstRuleThatApplies) {
  LayeredAlphaInput dialog;  // the message box: 504x320 card in a 1340x750 dialog
  dialog.window = {1340, 750};
  dialog.rootInner = {0, 0, 1340, 750};
  dialog.preExpansion = {504, 320};
  dialog.edging = {20, 20, 20, 20};

  struct Case {
    const char* what;
    LayeredAlphaInput in;
    std::optional<Rect> region;
  } cases[] = {
      {"the card less its edging", dialog, Rect{438, 235, 902, 515}},
      {"odd sizes truncate", [&] { auto in = dialog; in.window = {1341, 751}; in.preExpansion = {505, 321};
                                   in.edging = {}; return in; }(), Rect{418, 215, 922, 535}},
      {"shadow attached: the kit's own rule, nothing to repair",
       [&] { auto in = dialog; in.shadowAttached = true; in.shadow = {14, 14, 14, 14}; return in; }(), std::nullopt},
      {"alpha-fix insets win over the card",
       [&] { auto in = dialog; in.rootInner = {0, 0, 1340, 750}; in.alphaFix = {0, 5, 0, 0}; return in; }(),
       Rect{0, 5, 1340, 750}},
      {"alpha-fix inside the root's padding",
       [&] { LayeredAlphaInput in; in.window = {300, 200}; in.rootInner = {10, 10, 290, 190};
             in.alphaFix = {4, 4, 6, 6}; return in; }(), Rect{14, 14, 284, 184}},
      {"no pre-expansion size: nothing", [&] { auto in = dialog; in.preExpansion = {504, 0}; return in; }(),
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Rect> got = LayeredAlphaRegion(c.in);
    ASSERT_EQ(got.has_value(), c.region.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(*got, *c.region) << c.what;
    }
  }
}

TEST(RestoreAlphaTest, OnlyTheRegionsPixelsBecomeOpaqueAndKeepTheirColour) {
  constexpr int kW = 6;
  constexpr int kH = 5;
  constexpr int kStride = kW * 4 + 8;  // rows may be padded
  std::vector<uint8_t> data(static_cast<size_t>(kStride) * kH);
  auto at = [&](int x, int y) {
    uint32_t p;
    std::memcpy(&p, &data[static_cast<size_t>(y) * kStride + static_cast<size_t>(x) * 4], 4);
    return p;
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t p = 0x40000000u | static_cast<uint32_t>(y << 8 | x);  // translucent, colour = position
      std::memcpy(&data[static_cast<size_t>(y) * kStride + static_cast<size_t>(x) * 4], &p, 4);
    }
  }
  RestoreAlpha(data.data(), kStride, Size{kW, kH}, Rect{1, 1, 4, 3});
  struct Probe {
    int x, y;
    bool opaque;
  } probes[] = {
      {1, 1, true},  {3, 1, true},  {1, 2, true},  {3, 2, true},   // the corners inside
      {0, 1, false}, {4, 1, false}, {4, 2, false},                  // left of it, right edge exclusive
      {1, 0, false}, {1, 3, false}, {3, 3, false},                  // above, bottom edge exclusive
  };
  for (const Probe& p : probes) {
    uint32_t want = (p.opaque ? 0xFF000000u : 0x40000000u) | static_cast<uint32_t>(p.y << 8 | p.x);
    EXPECT_EQ(at(p.x, p.y), want) << p.x << "," << p.y;
  }
  // Clipped to the surface; an empty region does nothing.
  RestoreAlpha(data.data(), kStride, Size{kW, kH}, Rect{4, 3, 100, 100});
  EXPECT_EQ(at(5, 4) >> 24, 0xFFu);
  EXPECT_EQ(at(3, 4) >> 24, 0x40u);
  RestoreAlpha(data.data(), kStride, Size{kW, kH}, Rect{2, 2, 2, 4});
  EXPECT_EQ(at(2, 3) >> 24, 0x40u);
}

class LayeredWindowTest : public ui_test::UiTest {};

// A dialog as the launcher's skins make them: a translucent backdrop over
// the whole window and a card in its middle, `size` before `expand`.
constexpr char kDialog[] = R"(<Window shadowattached="false" size="504,320" expand="0,0" edging="20,20,20,20">
  <Box bkcolor="#99000000">
    <Box width="504" height="320" halign="center" valign="center" bkcolor="#FF2050A0"/>
  </Box>
</Window>)";

// The un-premultiplied alpha and the premultiplied colour bytes.
uint32_t RawPixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  uint32_t p;
  std::memcpy(&p, data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s) + static_cast<size_t>(x) * 4, 4);
  return p;
}

TEST_F(LayeredWindowTest, AnExpandedDialogsCardIsOpaqueAndItsBackdropTranslucent) {
  Window owner;
  ASSERT_TRUE(owner.Create(nullptr, L"Main"));
  owner.SetInitSize(1340, 750);  // the shadow attached: 1368 x 778
  ASSERT_EQ(owner.GetWindowRect().width(), 1368);
  Window dialog;
  ASSERT_TRUE(dialog.Create(&owner, L"MsgBox"));
  std::shared_ptr<const MarkupDocument> doc = MarkupDocument::Parse(kDialog);
  ASSERT_TRUE(doc);
  dialog.AttachRoot(BuildRootFromMarkup(*doc, {}, &dialog));
  EXPECT_TRUE(dialog.IsExpanded());
  EXPECT_EQ(dialog.GetWindowRect().width(), 1340);
  EXPECT_EQ(dialog.GetWindowRect().height(), 750);
  EXPECT_EQ(dialog.GetPreExpansionSize(), (Size{504, 320}));
  dialog.ShowWindow();
  cairo_surface_t* frame = dialog.OnPaint(dialog.GetClientRect());
  ASSERT_TRUE(frame);
  ui_test::ScratchFolder dir;
  ASSERT_EQ(cairo_surface_write_to_png(frame, (dir.path() + "/dialog.png").c_str()), CAIRO_STATUS_SUCCESS);
  // The card's pixels were opaque already; the repair keeps them so, and
  // the backdrop (0x99 black, premultiplied 0x99000000) is left alone, the
  // region's right and bottom edges not included.
  struct Probe {
    int x, y;
    uint32_t raw;
  } probes[] = {
      {438, 235, 0xFF2050A0}, {901, 514, 0xFF2050A0}, {670, 375, 0xFF2050A0},
      {10, 10, 0x99000000},   {1339, 749, 0x99000000},
  };
  for (const Probe& p : probes) EXPECT_EQ(RawPixel(frame, p.x, p.y), p.raw) << p.x << "," << p.y;
}

TEST_F(LayeredWindowTest, TheRepairMakesTranslucentCardPixelsOpaqueKeepingTheirBytes) {
  // A card whose border is translucent (as a rounded card image is at its
  // edge): inside the edging the repair makes it opaque byte for byte, the
  // border band outside it keeps its alpha.
  Window owner;
  ASSERT_TRUE(owner.Create(nullptr, L"Main"));
  owner.SetShadowAttached(false);
  owner.SetInitSize(300, 200);
  Window dialog;
  ASSERT_TRUE(dialog.Create(&owner, L"Box"));
  dialog.SetShadowAttached(false);
  dialog.SetInitSize(100, 60);
  dialog.ApplyWindowAttribute(L"expand", L"0,0");
  dialog.ApplyWindowAttribute(L"edging", L"10,10,10,10");
  auto root = std::make_unique<Box>();
  root->SetBkColor(L"#80404040");
  dialog.AttachRoot(std::move(root));
  dialog.ShowWindow();
  cairo_surface_t* frame = dialog.OnPaint(dialog.GetClientRect());
  ASSERT_TRUE(frame);
  // Region: cx 150 - 50 + 10 = 110 .. 150 + 50 - 10 = 190; cy 100 - 30 + 10 = 80 .. 120.
  EXPECT_EQ(RawPixel(frame, 110, 80), 0xFF202020u);  // premultiplied 0x40 * 0x80 / 0xFF, now opaque
  EXPECT_EQ(RawPixel(frame, 189, 119), 0xFF202020u);
  EXPECT_EQ(RawPixel(frame, 109, 80), 0x80202020u);
  EXPECT_EQ(RawPixel(frame, 190, 119), 0x80202020u);
  EXPECT_EQ(RawPixel(frame, 110, 120), 0x80202020u);
  // A repaint of one part repairs that part again, the rest stays.
  frame = dialog.OnPaint(Rect{100, 70, 130, 90});
  EXPECT_EQ(RawPixel(frame, 110, 80), 0xFF202020u);
  EXPECT_EQ(RawPixel(frame, 150, 100), 0xFF202020u);
}

}  // namespace
}  // namespace ui
