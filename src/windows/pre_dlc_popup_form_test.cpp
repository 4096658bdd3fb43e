#include "windows/pre_dlc_popup_form.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/dpi.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/host/headless_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/window_list.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "windows/pre_download_rules.h"

namespace {

// The headless screen, which can be told to refuse the next window.
class TestScreen : public ui::HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  std::unique_ptr<ui::WindowHost> CreateHost(ui::Window* window, ui::Window* owner) override {
    if (refuse) return nullptr;
    return HeadlessPlatform::CreateHost(window, owner);
  }
  bool refuse = false;
};

// A window of the launcher's class, with its shadow, holding a 490 x 90
// box 500 design pixels below the card's top (where the pre-download pages
// stand in the launcher).
class LauncherWindow : public ui::Window {
 public:
  std::wstring GetWindowClassName() const override { return L"Launcher"; }
};

// A popup that counts its destruction.
class CountedPopup : public PreDlcPopupForm {
 public:
  explicit CountedPopup(int* destroyed) : destroyed_(destroyed) {}
  ~CountedPopup() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

struct Scale {
  int dpi;
  int gap;
};

class PreDlcPopupFormTest : public ::testing::TestWithParam<Scale> {
 protected:
  PreDlcPopupFormTest() : loop_(std::make_shared<ui::HeadlessLoop>()), thread0_(loop_) {
    auto screen = std::make_unique<TestScreen>(ui::Rect{0, 0, 2400, 1400}, GetParam().dpi);
    screen_ = screen.get();
    ui::SetHostPlatform(std::move(screen));
    StartDialogUi();
  }
  ~PreDlcPopupFormTest() override {
    for (ui::Window* w : ui::GetWindowList()) {
      if (w != launcher_.get()) w->CloseWithResult(0);
    }
    loop_->RunUntilIdle();
    launcher_.reset();
    loop_->RunUntilIdle();
    StopDialogUi(savedHooks_);
  }

  // The launcher at `at` (screen pixels), with the anchor box.
  void MakeLauncher(ui::Point at) {
    launcher_ = std::make_unique<LauncherWindow>();
    ASSERT_TRUE(launcher_->Create(nullptr, L"Launcher"));
    launcher_->SetInitSize(1340, 750);
    std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Parse(
        R"(<Window><VBox bkcolor="#FF1B2A3C"><Control height="500"/><HBox height="90"><Control/>)"
        R"(<Box name="tab_predlc" width="490" height="90"/></HBox></VBox></Window>)");
    ASSERT_TRUE(doc);
    launcher_->AttachRoot(ui::BuildRootFromMarkup(*doc, {}, launcher_.get()));
    launcher_->MoveWindow(at.x, at.y);
    launcher_->ShowWindow(true, true);
    launcher_->ArrangeIfNeeded();
  }
  ui::Rect Anchor() const { return launcher_->FindControl(L"tab_predlc")->GetPos(); }

  PreDlcPopupForm* Place(std::unique_ptr<PreDlcPopupForm> popup) {
    return PreDlcPopupForm::PlaceBesideLauncher(std::move(popup), Anchor(), L"( 0.50KB/ 3.00M)", L"00:01:05",
                                                L" 1.50M/S");
  }
  static std::wstring TextOf(ui::Window* form, const wchar_t* name) {
    auto* label = dynamic_cast<ui::Label*>(form->FindControl(name));
    return label != nullptr ? label->GetText() : L"<missing>";
  }

  std::shared_ptr<ui::HeadlessLoop> loop_;
  ui::HeadlessLoop::ScopedThread0 thread0_;
  const DialogRequestHooks savedHooks_ = GetDialogRequestHooks();
  TestScreen* screen_ = nullptr;
  std::unique_ptr<LauncherWindow> launcher_;
};

// The popup stands above the anchor at the launcher card's right edge,
// each with the gap of the scale, shows the texts it was given, has the
// focus, and leaves the launcher enabled; its close gives the focus back.
TEST_P(PreDlcPopupFormTest, StandsAboveTheAnchorAtTheLaunchersRightEdge) {
  MakeLauncher({100, 60});
  const int gap = GetParam().gap;
  ASSERT_EQ(PreDlcPopupGap(ui::GetDpiScale()), gap);
  PreDlcPopupForm* popup = Place(std::make_unique<PreDlcPopupForm>());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->GetWindowName(), L"PreDlcPopupForm");
  EXPECT_EQ(popup->GetOwner(), launcher_.get());
  ui::Rect card = launcher_->GetWindowRect();
  card.Deflate(launcher_->GetShadowInsets());
  const ui::Rect placed = popup->GetWindowRect();
  EXPECT_EQ(placed.width(), ui::ScaleValue(318));
  EXPECT_EQ(placed.height(), ui::ScaleValue(212));
  EXPECT_EQ(card.right - placed.right, gap);
  // The anchor's top on the screen, less the gap.
  EXPECT_EQ(placed.bottom, launcher_->GetWindowRect().top + Anchor().top - gap);
  EXPECT_TRUE(popup->IsWindowVisible());
  EXPECT_TRUE(popup->IsWindowFocused());
  EXPECT_TRUE(launcher_->IsWindowEnabled());
  EXPECT_EQ(TextOf(popup, L"text_dlc_size"), L"( 0.50KB/ 3.00M)");
  EXPECT_EQ(TextOf(popup, L"text_dlc_time"), L"00:01:05");
  EXPECT_EQ(TextOf(popup, L"text_dlc_speed"), L" 1.50M/S");
  EXPECT_EQ(TextOf(popup, L"text_title"), L"Pre-Download");
  popup->SetTexts(L"00:00:09", L" 2.00M/S");
  EXPECT_EQ(TextOf(popup, L"text_dlc_time"), L"00:00:09");
  EXPECT_EQ(TextOf(popup, L"text_dlc_speed"), L" 2.00M/S");

  popup->CloseWithResult(1);
  EXPECT_TRUE(launcher_->IsWindowFocused());
  EXPECT_TRUE(launcher_->IsWindowEnabled());
  loop_->RunUntilIdle();
  for (ui::Window* w : ui::GetWindowList()) EXPECT_NE(w->GetWindowClassName(), L"PreDlcPopupForm");
}

// Near the top of the screen the popup's top stays at the work area's top;
// on a monitor left of the primary one it stays on that monitor, at its
// negative coordinates.
TEST_P(PreDlcPopupFormTest, StaysOnTheLaunchersMonitor) {
  screen_->set_work_area(ui::Rect{-1920, -300, 0, 900});
  MakeLauncher({-1700, -800});
  PreDlcPopupForm* popup = Place(std::make_unique<PreDlcPopupForm>());
  ASSERT_NE(popup, nullptr);
  ui::Rect card = launcher_->GetWindowRect();
  card.Deflate(launcher_->GetShadowInsets());
  const ui::Rect placed = popup->GetWindowRect();
  EXPECT_EQ(placed.top, -300);
  EXPECT_EQ(placed.right, std::min(card.right - GetParam().gap, 0));
  EXPECT_LT(placed.left, 0);
}

// No launcher window, or a window that cannot be made: nothing shows and
// the popup is freed.
TEST_P(PreDlcPopupFormTest, APopupThatCannotBeShownIsFreed) {
  int destroyed = 0;
  EXPECT_EQ(PreDlcPopupForm::PlaceBesideLauncher(std::make_unique<CountedPopup>(&destroyed), ui::Rect{}, L"", L"",
                                                 L""),
            nullptr);
  EXPECT_EQ(destroyed, 1);

  MakeLauncher({100, 60});
  screen_->refuse = true;
  EXPECT_EQ(Place(std::make_unique<CountedPopup>(&destroyed)), nullptr);
  EXPECT_EQ(destroyed, 2);
  screen_->refuse = false;
  EXPECT_EQ(ui::GetWindowList().size(), 1u);
  EXPECT_TRUE(launcher_->IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(Scales, PreDlcPopupFormTest,
                         ::testing::Values(Scale{96, 5}, Scale{120, 6}, Scale{144, 8}),
                         [](const ::testing::TestParamInfo<Scale>& info) {
                           return std::to_string(ui::MulDiv(info.param.dpi, 100, 96));
                         });

}  // namespace
