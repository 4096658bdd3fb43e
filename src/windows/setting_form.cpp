/*
 * Builds the tabs and pages of the settings window, keeps the two lists in step and closes with a
 * result. Selecting a tab scrolls the page list through ScrollToPage, and scrolling the page list
 * marks a tab through OnPagesScrolled; scrollingToTab_ keeps the first from setting off the
 * second, and both share currentPage_. The edited copy of the settings reaches the context in
 * Confirm.
 */
#include "windows/setting_form.h"

#include <memory>
#include <utility>

#include "platform/base/thread_check.h"
#include "platform/ui/box.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/text_style.h"
#include "uikit_ext/string_table.h"
#include "windows/setting_rules.h"
#include "windows/setting_tab_label.h"
#include "windows/tab_page_normal.h"
#include "windows/tab_page_resource.h"
#include "windows/tab_page_version.h"

namespace {

// Also the bound in ScrollToPage. A fourth page needs a text id, a case in MakePage and a
// tab_page3.xml skin, all at index 3.
constexpr int kPageCount = 3;
constexpr const wchar_t* kTabTextIds[kPageCount] = {L"STRING_TAB_NORMAL", L"STRING_TAB_RESOURCE",
                                                    L"STRING_TAB_VERSION"};

std::unique_ptr<SettingComponents::TabPage> MakePage(int index) {
  switch (index) {
    case 0: return std::make_unique<SettingComponents::TabPageNormal>();
    case 1: return std::make_unique<SettingComponents::TabPageResource>();
    default: return std::make_unique<SettingComponents::TabPageVersion>();
  }
}

}  // namespace

SettingForm::SettingForm(LauncherContext& context) : context_(context) {
  NBASE_CHECK_THREAD(0);
}

void SettingForm::InitWindow() {
  NBASE_CHECK_THREAD(0);
  // Taken before the pages exist, since InitControls hands them this form, through which they
  // reach the copy.
  edited_ = context_.GetSettings();

  if (ui::Box* root = GetRoot() != nullptr ? GetRoot()->AsBox() : nullptr) {
    root->AttachBubbledEvent(ui::EventType::kClick, ToWeakCallback([this](const ui::EventArgs& e) {
      const std::wstring& name = e.sender->GetName();
      if (name == L"btn_confirm") {
        Confirm();
      } else if (name == L"btn_cancel" || name == L"btn_close") {
        CloseFormWithCancel();
      }
      return true;
    }));
  }

  settingBtns_ = dynamic_cast<ui::ListBox*>(FindControl(L"setting_btns"));
  settingPages_ = dynamic_cast<ui::ListBox*>(FindControl(L"setting_pages"));
  // Without both lists there are no pages and currentPage_ stays -1, but the buttons above already
  // work: a confirm applies the unedited copy.
  if (settingBtns_ == nullptr || settingPages_ == nullptr) return;
  settingBtns_->AttachSelect(ToWeakCallback([this](const ui::EventArgs& e) {
    // The list's scroll to the page raises scroll-change events on its way;
    // they must not mark the tab of a page passed or stopped short of.
    scrollingToTab_ = true;
    ScrollToPage(static_cast<int>(e.wparam));
    scrollingToTab_ = false;
    return true;
  }));
  // Arrow keys would select pages and move the list under the player.
  settingPages_->SetKeyboardEnabled(false);
  settingPages_->AttachEvent(ui::EventType::kScrollChange, ToWeakCallback([this](const ui::EventArgs&) {
    OnPagesScrolled();
    return true;
  }));

  const StringTable& texts = StringTable::Instance();
  for (int i = 0; i < kPageCount; ++i) {
    auto label = std::make_unique<SettingComponents::TabLabel>();
    label->SetWindow(this, settingBtns_);
    if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupCache::Get(L"setting/tab_label.xml")) {
      ui::BuildFromMarkup(*doc, [this](std::wstring_view name) { return CreateControl(name); }, this, nullptr,
                          label.get());
    }
    // The tab's name is its index, so the third tab is found as "2"; its page gets the same string
    // below.
    if (ui::Control* added = settingBtns_->AddAt(std::move(label), static_cast<size_t>(i))) {
      added->SetName(std::to_wstring(i));
      // The tab's text is fixed in the language of the moment.
      if (auto* name = dynamic_cast<ui::Label*>(added->FindControl(L"tab_name"))) {
        name->SetText(texts.GetText(kTabTextIds[i]));
        // Left-aligned on the tab's middle, on two lines where a language's
        // name of the page is long.
        name->SetTextStyle(ui::kTextVCenter | ui::kTextEndEllipsis);
      }
    }

    std::unique_ptr<SettingComponents::TabPage> page = MakePage(i);
    page->SetWindow(this, settingPages_);
    const std::wstring skin = L"setting/tab_page" + std::to_wstring(i) + L".xml";
    if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupCache::Get(skin)) {
      ui::BuildFromMarkup(*doc, [this](std::wstring_view name) { return CreateControl(name); }, this, nullptr,
                          page.get());
    }
    // The list owns the page from here on, and pages_ holds plain pointers to it. The cast relies
    // on AddAt returning the control it was given.
    auto* added = static_cast<SettingComponents::TabPage*>(settingPages_->AddAt(std::move(page), static_cast<size_t>(i)));
    if (added == nullptr) continue;
    pages_.push_back(added);
    added->InitControls(std::to_wstring(i), this);
  }

  settingBtns_->SelectItem(0, false, false);
  settingPages_->SelectItem(0, false, false);
  InvalidateAll();
  ScrollToPage(0);
}

bool SettingForm::OnSysCommand(int64_t command) {
  NBASE_CHECK_THREAD(0);
  if (command != ui::kScClose) return false;
  CloseFormWithCancel();
  return true;
}

bool SettingForm::OnKeyDown(int key, uint32_t modifiers) {
  NBASE_CHECK_THREAD(0);
  ui::Control* focus = GetFocusControl();
  const bool inSpeedEdit = focus != nullptr && focus == FindControl(L"text_speed");
  // The plan is made before anything is sent, because handling the key may itself move the focus
  // or close the popup.
  const SettingKeyPlan plan = PlanSettingKey(key, focus != nullptr, inSpeedEdit, GetPopup() != nullptr);
  // Turns false once the form is destroyed. A key or focus handler can close the window, so
  // alive() is tested before IsClosing(), which touches the form.
  auto alive = ToWeakCallback([] { return true; });
  if (plan.passKeyToFocus) {
    ui::EventArgs args;
    args.type = ui::EventType::kKeyDown;
    args.key = key;
    args.modifiers = modifiers;
    // focus is not checked again: the plan was told whether there is one and must ask for this
    // only then.
    focus->SendInput(args);
    if (!alive() || IsClosing()) return false;
  }
  if (plan.clearFocus) {
    SetFocusControl(nullptr);
    if (!alive() || IsClosing()) return false;
  }
  if (plan.then == SettingKeyPlan::Then::kCancel) {
    CloseFormWithCancel();
  } else if (plan.then == SettingKeyPlan::Then::kConfirm) {
    Confirm();
  }
  return false;
}

void SettingForm::Confirm() {
  NBASE_CHECK_THREAD(0);
  // Stops a second confirm, say Enter during the close, from applying the settings twice.
  if (IsClosing() || !IsCreated()) return;
  // A speed typed but not yet committed (no focus change, no Enter) counts.
  for (SettingComponents::TabPage* page : pages_) {
    if (auto* normal = dynamic_cast<SettingComponents::TabPageNormal*>(page)) normal->CommitTypedSpeeds();
  }
  // A failed save keeps the new values in effect; the window closes with 1
  // all the same.
  context_.ApplySettings(edited_);
  CloseAndDeliver(1);
}

void SettingForm::CloseFormWithCancel() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(0);
}

void SettingForm::ScrollToPage(int index) {
  NBASE_CHECK_THREAD(0);
  if (index < 0 || index >= kPageCount || settingPages_ == nullptr) return;
  MarkTabs(index);
  // Page offsets are read from the layout, so a pending one must finish first or the target would
  // come from old heights.
  ArrangeIfNeeded();
  const std::vector<int> offsets = PageOffsets();
  const int target = static_cast<size_t>(index) < offsets.size() ? offsets[static_cast<size_t>(index)] : 0;
  const ui::Size pos = settingPages_->GetScrollPos();
  settingPages_->SetScrollPos(ui::Size{pos.cx, target});
  currentPage_ = index;
}

void SettingForm::OnPagesScrolled() {
  NBASE_CHECK_THREAD(0);
  if (scrollingToTab_ || settingPages_ == nullptr) return;
  const int selected = settingPages_->GetCurSel();
  // Told before the early return below, so the page also hears of scrolls that leave the same tab
  // marked.
  if (selected >= 0 && static_cast<size_t>(selected) < pages_.size()) pages_[static_cast<size_t>(selected)]->OnPagesScrolled();
  const int page = PageAtScrollPosition(PageOffsets(), settingPages_->GetScrollPos().cy);
  if (page == currentPage_) return;
  // Only the mark moves here; calling ScrollToPage would snap the list to the page's top while the
  // player scrolls.
  currentPage_ = page;
  MarkTabs(page);
}

void SettingForm::OnModalClose() {
  NBASE_CHECK_THREAD(0);
  // The pages are reached through pages_, so the clear comes second; once it is empty, a refresh
  // loop over pages() does nothing.
  for (SettingComponents::TabPage* page : pages_) page->ReleaseControls();
  pages_.clear();
}

void SettingForm::MarkTabs(int index) {
  if (settingBtns_ == nullptr) return;
  settingBtns_->SelectItem(index, false, false);
  // Each label is set, not just the new one, so the tab marked before is enabled again: for index
  // 1, labels 0 and 2 are enabled and 1 is disabled.
  for (size_t j = 0; j < settingBtns_->GetCount(); ++j) {
    if (ui::Control* name = settingBtns_->GetItemAt(j)->FindControl(L"tab_name")) {
      name->SetEnabled(static_cast<int>(j) != index);
    }
  }
}

std::vector<int> SettingForm::PageOffsets() const {
  std::vector<int> heights;
  for (size_t i = 0; i < settingPages_->GetCount(); ++i) {
    const ui::Control* page = settingPages_->GetItemAt(i);
    const ui::Insets& margin = page->GetMargin();
    // Margins count towards a page's extent: 400 high with margins of 10 and 20 gives 430. The gap
    // between pages is passed separately as the child margin.
    heights.push_back(page->GetPos().height() + margin.top + margin.bottom);
  }
  return PageTopOffsets(heights, settingPages_->GetLayout()->child_margin());
}
