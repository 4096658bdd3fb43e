// The main window's channel content on a real X display (Xvfb, GTK), with
// a test skin that has the carousel and the news tabs: the posters, their
// dots and scroll buttons, the news page and the link buttons as the
// player sees them at 100 % and 150 %, and a dot chosen with real input.
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/dpi.h"
#include "testing/support/main_form_news_fixture_for_tests.h"
#include "testing/support/main_form_screen_fixture_for_tests.h"
#include "uikit_ext/common_config.h"
#include "uikit_ext/skin_text_file.h"
#include "windows/scroll_dot.h"

namespace {

class MainFormNewsScreenTest : public MainFormScreenFixture {
 protected:
  void Fill() {
    ReplaceSkinFiles(NewsSkinFiles(kNewsTestSkin));
    ChannelConfig config;
    ASSERT_TRUE(LoadCommonConfig(ReadSkinTextFile, "en", &StringTable::Instance(), &config));
    context_.channel.titles = std::move(config.titles);
    context_.channel.linkUrls = std::move(config.linkUrls);
    context_.channel.jumpLinks = std::move(config.jumpLinks);
    for (int i = 0; i < 3; ++i) context_.channel.posters.push_back({"posters/poster_" + std::to_string(i) + ".png", "FAQ"});
    NewsTab events{"Events", {}};
    for (int i = 1; i <= 6; ++i) {
      events.entries.push_back({"Spring festival, week " + std::to_string(i) + ": double harvest in every keep",
                                "03/0" + std::to_string(i), "Two harvests a day until Sunday", "FAQ"});
    }
    context_.channel.newsTabs = {events, NewsTab{"Notices", {{"Maintenance on Tuesday", "03/09", "", "FAQ"}}},
                         NewsTab{"Updates", {}}};
  }

  // The screen point at the centre of a control.
  ui::Point OnScreen(const ui::Control* control) {
    form_->ArrangeIfNeeded();
    const ui::Rect window = form_->GetWindowRect();
    const ui::Point centre = ui_test::CenterOf(control);
    return ui::Point{window.left + centre.x, window.top + centre.y};
  }
};

TEST_P(MainFormNewsScreenTest, TheCarouselNewsAndLinksAsThePlayerSeesThem) {
  Fill();
  ShowForm();
  auto* dots = dynamic_cast<ui::ListBox*>(form_->FindControl(L"dot_list"));
  ASSERT_NE(dots, nullptr);
  ASSERT_EQ(dots->GetCount(), 3u);
  // Poster 0 fills the carousel: its red at the frame's centre.
  const ui::Point poster = OnScreen(form_->FindControl(L"scroll_pages"));
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return ScreenPixel(poster) == (kPosterColors[0] & 0xFFFFFF); }))
      << std::hex << ScreenPixel(poster);
  Screenshot("main_form_news_" + std::to_string(scale()));

  // The player clicks the third dot: poster 2 glides into view.
  MoveTo(OnScreen(dots->GetItemAt(2)));
  ui_test::PumpFor(50);
  Button(true);
  ui_test::PumpFor(30);
  Button(false);
  ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return ScreenPixel(poster) == (kPosterColors[2] & 0xFFFFFF); }))
      << std::hex << ScreenPixel(poster);
  EXPECT_EQ(form_->currentPoster, 2);
  EXPECT_EQ(form_->carouselPause.load(), 3);
  // The mouse over the second tab label and a link button.
  MoveTo(OnScreen(dynamic_cast<ui::ListBox*>(form_->FindControl(L"tab_labels"))->GetItemAt(1)));
  ui_test::PumpFor(100);
  auto* links = dynamic_cast<ui::HBox*>(form_->FindControl(L"jump_links"));
  ASSERT_TRUE(links != nullptr && links->GetCount() == 4u);
  MoveTo(OnScreen(links->GetItemAt(2)));
  ui_test::PumpFor(400);
  Screenshot("main_form_news_chosen_" + std::to_string(scale()));
  // A news title under the resting mouse shows its tooltip.
  auto* tabPages = dynamic_cast<ui::TabBox*>(form_->FindControl(L"tab_pages"));
  ASSERT_NE(tabPages, nullptr);
  ui::Control* title = tabPages->GetItemAt(0)->FindControl(L"news_content");
  ASSERT_NE(title, nullptr);
  MoveTo(OnScreen(title));
  ui_test::PumpFor(100);
  MoveTo(ui::Point{OnScreen(title).x + 2, OnScreen(title).y});
  ui_test::PumpFor(1500);
  Screenshot("main_form_news_tooltip_" + std::to_string(scale()));
}

INSTANTIATE_TEST_SUITE_P(Scales, MainFormNewsScreenTest, ::testing::Values(100, 150));

}  // namespace
