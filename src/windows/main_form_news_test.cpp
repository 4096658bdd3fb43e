// The main window's channel content without a display, through a test skin
// that has the carousel and the news tabs: the titles, the posters stepped
// by the carousel's tick and chosen by the player, the news pages, the link
// buttons from a channel file with their clicks and reports.
#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/os/wide_text.h"
#include "platform/ui/host/headless_host.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "testing/support/main_form_news_fixture_for_tests.h"
#include "uikit_ext/common_config.h"
#include "uikit_ext/skin_text_file.h"
#include "util/json_util.h"
#include "windows/main_form_news_rules.h"
#include "windows/news_item.h"
#include "windows/scroll_dot.h"
#include "windows/scroll_page.h"
#include "windows/tab_label.h"
#include "windows/tab_page.h"

namespace {

class MainFormNewsTest : public MainFormFixture {
 protected:
  template <typename T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(form_->FindControl(name));
  }

  // The test skin with three posters available; `count` of them listed.
  MainForm* MakeCarousel(size_t count, const std::string& skin = kNewsTestSkin) {
    ReplaceSkinFiles(NewsSkinFiles(skin));
    for (size_t i = 0; i < count; ++i) {
      context_.channel.posters.push_back({"posters/poster_" + std::to_string(i) + ".png", i == 1 ? "Missing" : "FAQ"});
    }
    context_.channel.linkUrls = {{"FAQ", "https://example.org/faq"}};
    MainForm* form = MakeForm();
    form->ArrangeIfNeeded();
    return form;
  }

  ui::ListBox* dots() { return Find<ui::ListBox>(L"dot_list"); }
  ui::ListBox* pages() { return Find<ui::ListBox>(L"scroll_pages"); }
  MainComponents::ScrollDot* Dot(size_t i) { return dynamic_cast<MainComponents::ScrollDot*>(dots()->GetItemAt(i)); }

  // What the player sees of the carousel: the poster in view, which dot is
  // filled (its button disabled), and the scroll buttons' states.
  void ExpectShowing(int index) {
    SCOPED_TRACE(testing::Message() << "showing poster " << index);
    MainForm* form = form_;
    EXPECT_EQ(form->currentPoster, index);
    EXPECT_EQ(dots()->GetCurSel(), index);
    EXPECT_EQ(pages()->GetScrollTarget().cx, index * pages()->GetHorScrollUnit());
    for (size_t i = 0; i < dots()->GetCount(); ++i) {
      EXPECT_EQ(Dot(i)->btn_dot()->IsEnabled(), static_cast<int>(i) != index) << i;
      EXPECT_EQ(Dot(i)->IsSelected(), static_cast<int>(i) == index) << i;
    }
    const ScrollButtonStates buttons = ScrollButtonsFor(index, static_cast<int>(dots()->GetCount()));
    if (auto* left = Find<ui::Button>(L"btn_scroll_left")) {
      EXPECT_EQ(left->IsEnabled(), buttons.leftEnabled);
    }
    if (auto* right = Find<ui::Button>(L"btn_scroll_right")) {
      EXPECT_EQ(right->IsEnabled(), buttons.rightEnabled);
    }
  }

  void Click(ui::Control* control) {
    ASSERT_NE(control, nullptr);
    form_->ArrangeIfNeeded();
    ui::SendMouseMove(*form_, ui_test::CenterOf(control));
    ui::SendClick(*form_, ui_test::CenterOf(control));
    loop_->RunUntilIdle();
  }
};

TEST_F(MainFormNewsTest, TitlesShowTheChannelsTextsAndTheGameVersion) {
  context_.channel.titles = {{"title_main", L"Varnholt"}, {"title_sub", L"The north\nremembers"}};
  StringTable::Instance().SetOverrides({{L"STRING_GAME_TITLE", L"Varnholt VN"}});
  MainForm* form = MakeCarousel(0);
  EXPECT_EQ(Find<ui::Label>(L"wnd_title")->GetTextId(), L"STRING_GAME_TITLE");
  EXPECT_EQ(Find<ui::Label>(L"wnd_title")->GetText(), L"Varnholt VN");
  EXPECT_EQ(Find<ui::Label>(L"text_title_main")->GetText(), L"Varnholt");
  EXPECT_EQ(Find<ui::Label>(L"text_title_sub")->GetText(), L"The north\nremembers");

  // A language without titles: both empty; the version as the context has it.
  context_.channel.titles = {{"title_main", L"Varnholt"}};
  form->SendMessage(kMsgResourcesReloaded, 0, 0);
  EXPECT_EQ(Find<ui::Label>(L"text_title_sub")->GetText(), L"");
  EXPECT_EQ(Find<ui::Label>(L"text_version")->GetText(), os::Utf8ToWide(context_.GetDisplayVersion()));
}

TEST_F(MainFormNewsTest, WithoutPostersTheButtonsAreHiddenAndTheTickChangesNothing) {
  MainForm* form = MakeCarousel(0);
  EXPECT_EQ(dots()->GetCount(), 0u);
  EXPECT_EQ(pages()->GetCount(), 0u);
  EXPECT_FALSE(Find<ui::Button>(L"btn_scroll_left")->IsVisible());
  EXPECT_FALSE(Find<ui::Button>(L"btn_scroll_right")->IsVisible());
  // The pages scroll by code only.
  EXPECT_FALSE(pages()->IsScrollBarShown(true));
  EXPECT_FALSE(pages()->IsMouseWheelScrollEnabled());
  for (int tick = 0; tick < 3; ++tick) form->OnCarouselTimer();
  EXPECT_EQ(form->currentPoster, -1);
  EXPECT_EQ(form->carouselPause.load(), -1);
}

TEST_F(MainFormNewsTest, OnePosterStaysWithBothButtonsDisabled) {
  MainForm* form = MakeCarousel(1);
  ASSERT_EQ(dots()->GetCount(), 1u);
  EXPECT_TRUE(Find<ui::Button>(L"btn_scroll_left")->IsVisible());
  ExpectShowing(0);
  for (int tick = 0; tick < 3; ++tick) {
    form->OnCarouselTimer();
    ExpectShowing(0);
  }
  // The page shows the poster's image.
  auto* page = dynamic_cast<MainComponents::ScrollPage*>(pages()->GetItemAt(0));
  ASSERT_TRUE(page && page->bk_image());
  EXPECT_EQ(page->bk_image()->GetBkImage(), L"posters/poster_0.png");
  EXPECT_EQ(page->link(), "FAQ");
  EXPECT_EQ(page->bk_image()->GetPos().width(), 462);
}

TEST_F(MainFormNewsTest, ThreePostersStepEveryTickAndAChoicePausesForThreeTicks) {
  MainForm* form = MakeCarousel(3);
  ASSERT_EQ(pages()->GetCount(), 3u);
  ExpectShowing(0);
  // Each tick shows the next poster, the first after the last.
  for (int expected : {1, 2, 0, 1}) {
    form->OnCarouselTimer();
    ExpectShowing(expected);
  }
  // A step glides there on thread 0's loop.
  EXPECT_TRUE(pages()->IsScrollAnimating());
  loop_->RunFor(ui::kScrollAnimationIntervalMs * (ui::kScrollAnimationSteps + 20));
  EXPECT_EQ(pages()->GetScrollPos().cx, 462);

  // The player clicks the dot of poster 2: it shows at once.
  Click(Dot(2));
  ExpectShowing(2);
  EXPECT_EQ(form->carouselPause.load(), kCarouselPauseTicks);
  // Four ticks pass without a step; the fifth moves on, to poster 0.
  for (int tick = 0; tick < 4; ++tick) {
    form->OnCarouselTimer();
    ExpectShowing(2);
  }
  form->OnCarouselTimer();
  ExpectShowing(0);
  form->OnCarouselTimer();
  ExpectShowing(1);

  // The scroll buttons move one poster and pause the carousel too; at the
  // ends they cannot move further.
  Click(Find<ui::Button>(L"btn_scroll_right"));
  ExpectShowing(2);
  EXPECT_EQ(form->carouselPause.load(), kCarouselPauseTicks);
  EXPECT_TRUE(form->OnScrollRightClick(ui::EventArgs{}));  // at the end: nothing
  ExpectShowing(2);
  Click(Find<ui::Button>(L"btn_scroll_left"));
  Click(Find<ui::Button>(L"btn_scroll_left"));
  ExpectShowing(0);
  form->carouselPause = -1;
  form->OnCarouselTimer();
  ExpectShowing(1);

  // A later list of posters rebuilds the carousel from its first.
  context_.channel.posters.pop_back();
  form->SendMessage(kMsgRebuildPages, 0, 0);
  ASSERT_EQ(dots()->GetCount(), 2u);
  ExpectShowing(0);
  EXPECT_EQ(pages()->GetScrollPos().cx, 0);
}

TEST_F(MainFormNewsTest, APosterPressOpensItsLinkThroughTheLinkMapOnly) {
  UrlOpenerRecorder opener(scratch_.Path("opener"));
  MakeCarousel(3);
  // Poster 1's key is not in the link map: nothing opens.
  form_->ShowPosterPage(1, false);
  Click(dynamic_cast<MainComponents::ScrollPage*>(pages()->GetItemAt(1))->bk_image());
  form_->ShowPosterPage(0, false);
  Click(dynamic_cast<MainComponents::ScrollPage*>(pages()->GetItemAt(0))->bk_image());
  EXPECT_EQ(opener.Runs(1), (std::multiset<std::string>{"[https://example.org/faq]\n"}));
}

TEST_F(MainFormNewsTest, ASkinWithoutScrollButtonsStepsAndTakesDotsAlike) {
  MainForm* form = MakeCarousel(3, kNoScrollButtonsSkin);
  ASSERT_EQ(dots()->GetCount(), 3u);
  ExpectShowing(0);
  form->OnCarouselTimer();
  ExpectShowing(1);
  Click(Dot(0));
  ExpectShowing(0);
  ui::EventArgs click;
  click.type = ui::EventType::kClick;
  click.sender = dots();
  EXPECT_FALSE(form->OnPosterDotEvent(click));  // not a dot event
  EXPECT_TRUE(form->OnScrollLeftClick(ui::EventArgs{}));
  EXPECT_TRUE(form->OnScrollRightClick(ui::EventArgs{}));
  ExpectShowing(1);
  form->SendMessage(kMsgRebuildPages, 0, 0);
  ExpectShowing(0);
}

TEST_F(MainFormNewsTest, ANewsTabShowsTheLastFourOfItsEntriesAndTheLabelsSwitchPages) {
  UrlOpenerRecorder opener(scratch_.Path("opener"));
  NewsTab events{"Events", {}};
  for (int i = 1; i <= 6; ++i) {
    events.entries.push_back(
        {"Event " + std::to_string(i), "03/0" + std::to_string(i), "tip " + std::to_string(i), i == 6 ? "FAQ" : "x"});
  }
  context_.channel.newsTabs = {events, NewsTab{"Notices", {{"Maintenance", "03/09", "", "FAQ"}}}};
  MakeCarousel(0);
  auto* labels = Find<ui::ListBox>(L"tab_labels");
  auto* tabPages = Find<ui::TabBox>(L"tab_pages");
  ASSERT_EQ(labels->GetCount(), 2u);
  ASSERT_EQ(tabPages->GetCount(), 2u);
  auto label = [&](size_t i) { return dynamic_cast<MainComponents::TabLabel*>(labels->GetItemAt(i)); };
  auto item = [&](size_t page, size_t i) {
    return dynamic_cast<MainComponents::TabPage::NewsItem*>(
        dynamic_cast<ui::Box*>(tabPages->GetItemAt(page))->GetItemAt(i));
  };
  EXPECT_EQ(label(0)->tab_name()->GetText(), L"Events");
  EXPECT_EQ(label(1)->tab_name()->GetText(), L"Notices");

  // The last four, in their order.
  auto* page = dynamic_cast<MainComponents::TabPage*>(tabPages->GetItemAt(0));
  ASSERT_EQ(page->GetCount(), kNewsItemsShown);
  for (size_t i = 0; i < kNewsItemsShown; ++i) {
    EXPECT_EQ(item(0, i)->news_content()->GetText(), L"Event " + std::to_wstring(i + 3));
    EXPECT_EQ(item(0, i)->news_content()->GetToolTipText(), L"tip " + std::to_wstring(i + 3));
    EXPECT_EQ(item(0, i)->news_date()->GetText(), L"03/0" + std::to_wstring(i + 3));
  }

  // The first tab is selected: its name in the selected colour, its line
  // shown, its page in the box.
  auto expectSelected = [&](int index) {
    SCOPED_TRACE(testing::Message() << "tab " << index);
    EXPECT_EQ(tabPages->GetCurSel(), index);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(label(i)->IsSelected(), static_cast<int>(i) == index);
      EXPECT_EQ(label(i)->tab_name()->IsEnabled(), static_cast<int>(i) != index);
      EXPECT_EQ(label(i)->tab_line()->IsVisible(), static_cast<int>(i) == index);
    }
  };
  expectSelected(0);
  // The mouse over the second label draws its name hot, and leaving undoes it.
  form_->ArrangeIfNeeded();
  ui::SendMouseMove(*form_, ui_test::CenterOf(label(1)));
  EXPECT_EQ(label(1)->tab_name()->GetState(), ui::ControlState::kHot);
  ui::SendMouseMove(*form_, ui::Point{2, 200});
  EXPECT_EQ(label(1)->tab_name()->GetState(), ui::ControlState::kNormal);
  Click(label(1));
  expectSelected(1);
  Click(label(0));
  expectSelected(0);

  // A title press opens its entry's link; the date does not.
  Click(item(0, 3)->news_content());
  Click(item(0, 3)->news_date());
  EXPECT_EQ(opener.Runs(1), (std::multiset<std::string>{"[https://example.org/faq]\n"}));

  // No tabs any more: labels and pages are gone.
  context_.channel.newsTabs.clear();
  form_->SendMessage(kMsgRebuildPages, 0, 0);
  EXPECT_EQ(labels->GetCount(), 0u);
  EXPECT_EQ(tabPages->GetCount(), 0u);
}

// The link buttons of a channel file.
class JumpLinksTest : public MainFormNewsTest {
 protected:
  // Loads the channel file of the open archive into the context for `language`.
  void LoadChannel(const std::string& language) {
    ChannelConfig config;
    ASSERT_TRUE(LoadCommonConfig(ReadSkinTextFile, language, &StringTable::Instance(), &config));
    context_.channel.titles = std::move(config.titles);
    context_.channel.linkUrls = std::move(config.linkUrls);
    context_.channel.jumpLinks = std::move(config.jumpLinks);
  }

  std::vector<ui::Button*> Buttons() {
    std::vector<ui::Button*> buttons;
    auto* row = Find<ui::HBox>(L"jump_links");
    for (size_t i = 0; row != nullptr && i < row->GetCount(); ++i) {
      buttons.push_back(dynamic_cast<ui::Button*>(row->GetItemAt(i)));
    }
    return buttons;
  }

  // The queued UI-click reports' uitype and action, from thread 1.
  std::vector<std::pair<std::string, std::string>> TakeClickReports(RegisteredTestThread& engine) {
    std::vector<std::pair<std::string, std::string>> reports;
    engine.Run([&] {
      DownloadManager& manager = DownloadManager::Instance();
      for (const auto& [url, bodies] : DownloadManagerTestAccess::QueuedReports(manager)) {
        for (const std::string& body : bodies) {
          Json::Value record;
          if (ParseJsonText(body, &record, nullptr) && record.isMember("uitype")) {
            reports.emplace_back(record["uitype"].asString(), record["action"].asString());
          }
        }
      }
      DownloadManagerTestAccess::ClearQueuedReports(manager);
    });
    return reports;
  }
};

TEST_F(JumpLinksTest, TheShippedChannelFileGivesTheForumButtonsThenTheFaq) {
  ReplaceSkinFiles(NewsSkinFiles(kNewsTestSkin));
  LoadChannel("vi");  // the buttons of "en"
  MakeForm();
  const std::vector<ui::Button*> buttons = Buttons();
  ASSERT_EQ(buttons.size(), 4u);
  const struct {
    const wchar_t* key;
    const wchar_t* icon;
  } kExpected[] = {{L"Forum_facebook", L"facebook"},
                   {L"Forum_facebookgroup", L"facebookgroup"},
                   {L"Forum_youtube", L"youtube"},
                   {L"FAQ", L"faq"}};
  form_->ArrangeIfNeeded();
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(buttons[i], nullptr);
    EXPECT_EQ(buttons[i]->GetDataId(), kExpected[i].key);
    EXPECT_EQ(buttons[i]->GetBkImage(), std::wstring(L"../menu/img_icon_") + kExpected[i].icon + L"_normal.png");
    EXPECT_EQ(buttons[i]->GetStateImage(ui::ControlState::kHot),
              std::wstring(L"../menu/img_icon_") + kExpected[i].icon + L"_hovered.png");
    EXPECT_TRUE(buttons[i]->IsHotFadeEnabled());
    EXPECT_EQ(buttons[i]->GetToolTipText(), L"");  // the file gives none
    // Sized by its image, centred in the row.
    EXPECT_EQ(buttons[i]->GetPos().width(), 40);
    EXPECT_EQ(buttons[i]->GetPos().height(), 40);
  }
}

TEST_F(JumpLinksTest, AClickOpensTheKeysLinkAndReportsTheNameOfTheForum) {
  UrlOpenerRecorder opener(scratch_.Path("opener"));
  RegisteredTestThread engine(kMiscThreadId);
  std::map<std::string, std::string> files = NewsSkinFiles(kNewsTestSkin);
  files["resources/themes/default/common_config_CHANNEL_VN.json"] = R"({
    "FAQ": {"NormalImage": "../menu/img_icon_faq_normal.png", "HotImage": "../menu/img_icon_faq_hovered.png",
            "en": {"url": "https://example.org/faq", "Tooltips": "STRING_SETTING"}},
    "Forum": {"en": [
      {"name": "youtube", "url": "https://example.org/yt", "NormalImage": "../menu/img_icon_youtube_normal.png",
       "HotImage": "../menu/img_icon_youtube_hovered.png", "Tooltips": "STRING_NOTICE"},
      {"name": "old", "url": "file:///etc/passwd"}
    ]}
  })";
  ReplaceSkinFiles(files);
  LoadChannel("en");
  // A button whose key the map does not hold.
  context_.channel.jumpLinks.push_back({"../menu/img_icon_faq_normal.png", "../menu/img_icon_faq_hovered.png", "", "Lost"});
  MakeForm();
  const std::vector<ui::Button*> buttons = Buttons();
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[0]->GetDataId(), L"Forum_youtube");
  EXPECT_EQ(buttons[1]->GetDataId(), L"Forum_old");  // the images of the one before
  EXPECT_EQ(buttons[1]->GetBkImage(), L"../menu/img_icon_youtube_normal.png");
  EXPECT_EQ(buttons[2]->GetDataId(), L"FAQ");
  // Tooltips are the string table's texts of their ids.
  EXPECT_EQ(buttons[0]->GetToolTipText(), L"Warning");
  EXPECT_EQ(buttons[1]->GetToolTipText(), L"Warning");
  EXPECT_EQ(buttons[2]->GetToolTipText(), L"SETTINGS");
  EXPECT_EQ(buttons[3]->GetToolTipText(), L"");

  ::testing::internal::CaptureStderr();
  for (ui::Button* button : buttons) Click(button);
  const std::string notices = ::testing::internal::GetCapturedStderr();
  // Only the web links open; the file link is refused, the lost key opens nothing.
  EXPECT_EQ(opener.Runs(2),
            (std::multiset<std::string>{"[https://example.org/yt]\n", "[https://example.org/faq]\n"}));
  EXPECT_NE(notices.find("\"file\""), std::string::npos) << notices;
  // Each click is reported, the forum's by its name.
  EXPECT_EQ(TakeClickReports(engine), (std::vector<std::pair<std::string, std::string>>{
                                          {"community", "youtube"},
                                          {"community", "old"},
                                          {"community", "faq"},
                                          {"community", "lost"}}));
}

}  // namespace
