// The main window's channel content: the titles, the poster carousel, the
// news tabs and the link buttons, rebuilt from the launcher context.
#include <memory>
#include <string>
#include <utility>

#include "net/event_reports.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/markup_reader.h"
#include "uikit_ext/string_table.h"
#include "windows/main_form.h"
#include "windows/main_form_news_rules.h"
#include "windows/scroll_dot.h"
#include "windows/scroll_page.h"
#include "windows/tab_label.h"
#include "windows/tab_page.h"

namespace {

// Builds the fragment `skin` into `page`, a control the caller made.
void BuildPage(const wchar_t* skin, ui::Window* window, ui::Box* page) {
  // When the cache has no such fragment, `page` stays without children and the caller still adds
  // it, so the lookups of its inner controls have to allow for null.
  if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupCache::Get(skin)) {
    ui::BuildFromMarkup(*doc, {}, window, nullptr, page);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Titles.

void MainForm::InitTitleLabels() {
  NBASE_CHECK_THREAD(0);
  UpdateTitles();
}

// Reads everything afresh from the context, so it can be called again whenever the channel or the
// language has changed.
void MainForm::UpdateTitles() {
  NBASE_CHECK_THREAD(0);
  if (wndTitle_ != nullptr) {
    // The text comes from the string table, where the channel's override
    // of the title applies.
    wndTitle_->SetText(L"");
    wndTitle_->SetTextId(L"STRING_GAME_TITLE");
  }
  if (textVersion_ != nullptr) textVersion_->SetText(os::Utf8ToWide(context_.GetDisplayVersion()));
  // Uses find and not operator[], which would insert the missing key into the channel's map. A
  // missing title gives empty text, which also clears what the label showed before.
  auto title = [this](const char* key) {
    const auto it = context_.channel.titles.find(key);
    return it != context_.channel.titles.end() ? it->second : std::wstring();
  };
  if (textTitleMain_ != nullptr) textTitleMain_->SetText(title("title_main"));
  if (textTitleSub_ != nullptr) textTitleSub_->SetText(title("title_sub"));
}

// ---------------------------------------------------------------------------
// The poster carousel.

void MainForm::InitPosterCarousel() {
  // Connects the handlers that sit on the lists and scroll buttons themselves. Those controls
  // outlive a rebuild, so this belongs here and not in RebuildPosterCarousel, which would attach
  // them again each time.
  NBASE_CHECK_THREAD(0);
  if (scrollPages_ != nullptr) {
    // The pages scroll by code only: a hidden bar, no wheel.
    scrollPages_->EnableScrollBar(scrollPages_->GetVerticalScrollBar() != nullptr, true);
    scrollPages_->SetScrollBarShown(true, false);
    scrollPages_->SetMouseWheelScrollEnabled(false);
  }
  if (dotList_ != nullptr) {
    dotList_->AttachSelect(ToWeakCallback([this](const ui::EventArgs& event) { return OnPosterDotEvent(event); }));
  }
  if (btnScrollLeft_ != nullptr) {
    btnScrollLeft_->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnScrollLeftClick(event); }));
  }
  if (btnScrollRight_ != nullptr) {
    btnScrollRight_->AttachClick(
        ToWeakCallback([this](const ui::EventArgs& event) { return OnScrollRightClick(event); }));
  }
  // RebuildPosterCarousel returns early when a list is missing and then resets nothing, so the two
  // fields get their start values here.
  currentPoster = -1;
  carouselPause = -1;
  RebuildPosterCarousel();
}

// Dot i and page i are added at the same position for poster i. The other carousel methods rely on
// this pairing, as they use one index for both lists.
void MainForm::RebuildPosterCarousel() {
  NBASE_CHECK_THREAD(0);
  if (dotList_ == nullptr || scrollPages_ == nullptr) return;
  ClearPosterCarousel();
  for (size_t i = 0; i < context_.channel.posters.size(); ++i) {
    const PosterEntry& poster = context_.channel.posters[i];
    auto dot = std::make_unique<MainComponents::ScrollDot>();
    BuildPage(L"main/scroll_dot.xml", this, dot.get());
    // AddAt hands back the control just passed in, so the static_cast names its real type; a null
    // result skips the set-up of that entry.
    if (auto* added = static_cast<MainComponents::ScrollDot*>(dotList_->AddAt(std::move(dot), i))) {
      added->InitControls();
    }
    auto page = std::make_unique<MainComponents::ScrollPage>(context_);
    BuildPage(L"main/scroll_page.xml", this, page.get());
    if (auto* added = static_cast<MainComponents::ScrollPage*>(scrollPages_->AddAt(std::move(page), i))) {
      added->Bind(static_cast<int>(i), poster.image, poster.link);
    }
  }
  const bool any = !context_.channel.posters.empty();
  // A skin may lack the buttons: the carousel works without them.
  if (btnScrollLeft_ != nullptr) btnScrollLeft_->SetVisible(any);
  if (btnScrollRight_ != nullptr) btnScrollRight_->SetVisible(any);
  // The first poster appears without a glide. With no posters `currentPoster` keeps the -1 that
  // ClearPosterCarousel set.
  if (any) ShowPosterPage(0, false);
}

void MainForm::ClearPosterCarousel() {
  NBASE_CHECK_THREAD(0);
  if (dotList_ == nullptr || scrollPages_ == nullptr) return;
  dotList_->RemoveAll();
  // Release has to reach the pages while they are still in the list, so this loop comes before
  // RemoveAll.
  for (size_t i = 0; i < scrollPages_->GetCount(); ++i) {
    if (auto* page = dynamic_cast<MainComponents::ScrollPage*>(scrollPages_->GetItemAt(i))) page->Release();
  }
  scrollPages_->RemoveAll();
  // An index into the removed pages must not survive; from -1 NextPosterIndex starts again at
  // poster 0.
  currentPoster = -1;
  carouselPause = -1;
}

// The single place that moves the carousel: selection, dots, scroll position, `currentPoster` and
// scroll buttons change together here. Callers set the pause themselves, so a step by the timer
// doesn't count as the player's choice.
void MainForm::ShowPosterPage(int index, bool animate) {
  NBASE_CHECK_THREAD(0);
  if (dotList_ == nullptr || scrollPages_ == nullptr) return;
  const int count = static_cast<int>(dotList_->GetCount());
  if (index < 0 || index >= count) return;
  dotList_->SelectItem(index, false, false);
  for (int i = 0; i < count; ++i) {
    auto* dot = dynamic_cast<MainComponents::ScrollDot*>(dotList_->GetItemAt(static_cast<size_t>(i)));
    if (dot == nullptr) continue;
    dot->Selected(i == index, false);
    // The disabled look, a filled dot, marks the poster shown.
    if (dot->btn_dot() != nullptr) dot->btn_dot()->SetEnabled(i != index);
  }
  const ui::Size at = scrollPages_->GetScrollTarget();
  // A page's offset is its index times the horizontal scroll unit: with a unit of 300, poster 2
  // lies at 600. The vertical offset is passed back unchanged.
  scrollPages_->ScrollTo(ui::Size{index * scrollPages_->GetHorScrollUnit(), at.cy}, animate);
  currentPoster = index;
  // For three posters, index 0 enables the right button alone, index 1 both, and index 2 the left
  // alone.
  const ScrollButtonStates buttons = ScrollButtonsFor(index, count);
  if (btnScrollLeft_ != nullptr) btnScrollLeft_->SetEnabled(buttons.leftEnabled);
  if (btnScrollRight_ != nullptr) btnScrollRight_->SetEnabled(buttons.rightEnabled);
}

// Wraps around, unlike the scroll buttons: with three pages, poster 2 is followed by poster 0.
// Without pages the rule gives -1 and nothing moves.
void MainForm::ShowNextPoster() {
  NBASE_CHECK_THREAD(0);
  if (dotList_ == nullptr || scrollPages_ == nullptr) return;
  const int next = NextPosterIndex(currentPoster, static_cast<int>(scrollPages_->GetCount()));
  if (next >= 0) ShowPosterPage(next, true);
}

// Serves two kinds of event: a selection, where the sender is the list and the dot is looked up
// from its current index, and a button press, where the sender may be the dot itself. Whatever
// yields no dot changes nothing and starts no pause.
bool MainForm::OnPosterDotEvent(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (dotList_ == nullptr || scrollPages_ == nullptr || event.sender == nullptr) return false;
  MainComponents::ScrollDot* dot = nullptr;
  if (event.type == ui::EventType::kSelect && event.sender->GetName() == L"dot_list") {
    const int selected = dotList_->GetCurSel();
    if (selected >= 0) dot = dynamic_cast<MainComponents::ScrollDot*>(dotList_->GetItemAt(static_cast<size_t>(selected)));
  } else if (event.type == ui::EventType::kButtonDown) {
    dot = dynamic_cast<MainComponents::ScrollDot*>(event.sender);
  }
  if (dot == nullptr) return false;
  ShowPosterPage(dotList_->GetItemIndex(dot), true);
  // Set after the page is shown, and again on a repeated choice, so the wait restarts from the
  // latest one. Three ticks at the two-second period are about six seconds.
  carouselPause = kCarouselPauseTicks;
  return false;
}

// Steps from the selected dot, which ShowPosterPage keeps equal to the poster shown. At the first
// poster, or with none selected, the click does nothing and leaves the pause as it was.
bool MainForm::OnScrollLeftClick(const ui::EventArgs& /*event*/) {
  NBASE_CHECK_THREAD(0);
  if (dotList_ == nullptr || scrollPages_ == nullptr) return true;
  const int selected = dotList_->GetCurSel();
  if (selected > 0) {
    ShowPosterPage(selected - 1, true);
    carouselPause = kCarouselPauseTicks;
  }
  return true;
}

bool MainForm::OnScrollRightClick(const ui::EventArgs& /*event*/) {
  NBASE_CHECK_THREAD(0);
  if (dotList_ == nullptr || scrollPages_ == nullptr) return true;
  const int selected = dotList_->GetCurSel();
  // The count is cast to int before 1 is taken off: an empty list gives -1, and a selection of -1
  // is not below it. Unsigned arithmetic would wrap to a huge number and let the step through.
  if (selected < static_cast<int>(dotList_->GetCount()) - 1) {
    ShowPosterPage(selected + 1, true);
    carouselPause = kCarouselPauseTicks;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The news tabs.

void MainForm::InitNewsTabs() {
  // The selection handler belongs to the label list and is attached once; the press handlers go on
  // the labels, which are new after each rebuild.
  NBASE_CHECK_THREAD(0);
  if (tabLabels_ != nullptr) {
    tabLabels_->AttachSelect(ToWeakCallback([this](const ui::EventArgs& event) { return OnNewsTabEvent(event); }));
  }
  RebuildNewsTabs();
}

// Clears first, so a repeated call replaces the tabs instead of adding to them. Label i and page i
// stand for the same tab, which is how SelectNewsTab finds both from one index.
void MainForm::RebuildNewsTabs() {
  NBASE_CHECK_THREAD(0);
  if (tabLabels_ == nullptr || tabPages_ == nullptr) return;
  ClearNewsTabs();
  for (size_t i = 0; i < context_.channel.newsTabs.size(); ++i) {
    const NewsTab& tab = context_.channel.newsTabs[i];
    auto label = std::make_unique<MainComponents::TabLabel>();
    BuildPage(L"main/tab_label.xml", this, label.get());
    if (auto* added = static_cast<MainComponents::TabLabel*>(tabLabels_->AddAt(std::move(label), i))) {
      added->InitControls();
      if (added->tab_name() != nullptr) added->tab_name()->SetText(os::Utf8ToWide(tab.name));
      added->AttachEvent(ui::EventType::kButtonDown,
                         ToWeakCallback([this](const ui::EventArgs& event) { return OnNewsTabEvent(event); }));
    }
    auto page = std::make_unique<MainComponents::TabPage>(context_);
    BuildPage(L"main/tab_page.xml", this, page.get());
    if (auto* added = static_cast<MainComponents::TabPage*>(tabPages_->AddAt(std::move(page), i))) {
      // Entries are passed on in the channel's order and without a limit at this point.
      for (const NewsEntry& entry : tab.entries) added->AddNewsItem(entry.title, entry.date, entry.tooltip, entry.link);
    }
  }
  if (!context_.channel.newsTabs.empty()) SelectNewsTab(0);
}

// Works from the inside out: labels are released and pages emptied while the lists still hold
// them, and then the lists themselves are emptied.
void MainForm::ClearNewsTabs() {
  NBASE_CHECK_THREAD(0);
  if (tabLabels_ == nullptr || tabPages_ == nullptr) return;
  for (size_t i = 0; i < tabLabels_->GetCount(); ++i) {
    if (auto* label = dynamic_cast<MainComponents::TabLabel*>(tabLabels_->GetItemAt(i))) label->Release();
  }
  tabLabels_->RemoveAll();
  for (size_t i = 0; i < tabPages_->GetCount(); ++i) {
    if (auto* page = dynamic_cast<ui::Box*>(tabPages_->GetItemAt(i))) page->RemoveAll();
  }
  tabPages_->RemoveAll();
}

// Updates the look of the labels as well as the page, so a tab change should come through here and
// not through `tab_pages` directly. An index outside the pages leaves the current tab as it is.
void MainForm::SelectNewsTab(int index) {
  NBASE_CHECK_THREAD(0);
  if (tabLabels_ == nullptr || tabPages_ == nullptr) return;
  const int count = static_cast<int>(tabPages_->GetCount());
  if (index < 0 || index >= count) return;
  // Bounded by both counts, because a failed AddAt could leave fewer labels than pages.
  for (int i = 0; i < count && i < static_cast<int>(tabLabels_->GetCount()); ++i) {
    auto* label = dynamic_cast<MainComponents::TabLabel*>(tabLabels_->GetItemAt(static_cast<size_t>(i)));
    if (label == nullptr) continue;
    const bool selected = i == index;
    label->Selected(selected, false);
    // The disabled colour marks the current tab.
    if (label->tab_name() != nullptr) label->tab_name()->SetEnabled(!selected);
    if (label->tab_line() != nullptr) label->tab_line()->SetVisible(selected);
  }
  tabPages_->SelectItem(index);
}

// Follows the same two routes as OnPosterDotEvent: the list's selection or a press on a label. A
// missing `tab_pages` is not tested here because SelectNewsTab returns early without it.
bool MainForm::OnNewsTabEvent(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (tabLabels_ == nullptr || event.sender == nullptr) return false;
  MainComponents::TabLabel* label = nullptr;
  if (event.type == ui::EventType::kSelect && event.sender->GetName() == L"tab_labels") {
    const int selected = tabLabels_->GetCurSel();
    if (selected >= 0) label = dynamic_cast<MainComponents::TabLabel*>(tabLabels_->GetItemAt(static_cast<size_t>(selected)));
  } else if (event.type == ui::EventType::kButtonDown) {
    label = dynamic_cast<MainComponents::TabLabel*>(event.sender);
  }
  if (label != nullptr) SelectNewsTab(tabLabels_->GetItemIndex(label));
  return false;
}

// ---------------------------------------------------------------------------
// The link buttons.

void MainForm::RebuildJumpLinks() {
  // Needs no separate initialisation, since each button gets its click handler as it is made;
  // calling it again replaces the whole row.
  NBASE_CHECK_THREAD(0);
  if (jumpLinks_ == nullptr) return;
  jumpLinks_->RemoveAll();
  for (size_t i = 0; i < context_.channel.jumpLinks.size(); ++i) {
    const JumpLink& link = context_.channel.jumpLinks[i];
    auto button = std::make_unique<ui::Button>();
    button->SetFixedWidth(ui::kSizeAuto);
    button->SetFixedHeight(ui::kSizeAuto);
    button->SetHorAlign(ui::HorAlign::kCenter);
    button->SetVerAlign(ui::VerAlign::kCenter);
    button->SetBkImage(os::Utf8ToWide(link.normalImage));
    button->SetStateImage(ui::ControlState::kHot, os::Utf8ToWide(link.hotImage));
    button->ApplyMarkupAttribute(L"fadehot", L"true");
    // The key travels with the button, so one handler serves the whole row and needs no index into
    // the channel's links, which may have been replaced by the time of the click.
    button->SetDataId(os::Utf8ToWide(link.key));
    button->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnJumpLinkClick(event); }));
    if (!link.tooltip.empty()) {
      // The configured tooltip is a text id, not the text. It is resolved now, so a new language
      // reaches the button at the next rebuild.
      button->SetToolTipText(StringTable::Instance().GetText(os::Utf8ToWide(link.tooltip)));
    }
    // The move leaves `button` empty, so its properties have to be set before this point.
    jumpLinks_->AddAt(std::move(button), i);
  }
}

// The full key opens the link, while the report gets the shortened form: "Forum_youtube" is opened
// as such and reported as "youtube".
bool MainForm::OnJumpLinkClick(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (event.sender == nullptr) return true;
  const std::string key = os::WideToUtf8(event.sender->GetDataId());
  context_.OpenUrl(key, true);
  ReportUiClick(context_, "community", JumpLinkReportAction(key));
  return true;
}
