/*
 * Ties the page's controls to the window's edited settings in both directions. InitControls shows
 * each stored value first and then attaches the handler that writes the player's choice back; the
 * speed boxes also pass through CommitSpeed, which turns the text into a number in range. The
 * control pointers are the shared state: a control that was not found or has been released is
 * null, and the code tests for that before using it. CommitTypedSpeeds has to run before the
 * edited settings are taken, or a number still being typed is missed.
 */
#include "windows/tab_page_normal.h"

#include <charconv>
#include <memory>

#include "core/language_table.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/combo.h"
#include "platform/ui/rich_edit.h"
#include "platform/ui/text_style.h"
#include "uikit_ext/string_table.h"
#include "windows/setting_form.h"
#include "windows/setting_rules.h"

namespace SettingComponents {

namespace {

// The language index an item's name holds; -1 for a name that is no index.
int32_t LanguageOfItem(const ui::Control* item) {
  // A null item is answered like an unreadable name, so the caller needs a single test for a
  // negative result.
  if (item == nullptr) return -1;
  const std::string name = os::WideToUtf8(item->GetName());
  int32_t value = -1;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // is compared too: "3x" parses as 3 but gives -1. The range test refuses "-1" and anything from
  // kLanguageCount up, which keeps the result usable as a language index.
  if (error != std::errc() || end != name.data() + name.size() || value < 0 || value >= kLanguageCount) return -1;
  return value;
}

}  // namespace

// Dereferences form() without a test. Each caller in this file runs inside InitControls or has
// tested form() first; a new handler has to do the same.
LauncherSettings& TabPageNormal::Edited() { return form()->editedSettings(); }

void TabPageNormal::InitControls(const std::wstring& pageName, SettingForm* form) {
  NBASE_CHECK_THREAD(0);
  TabPage::InitControls(pageName, form);
  // Without the surrounding box combo_ stays null, and the language list is neither filled nor
  // bound.
  if (ui::Control* block = FindControl(L"vbox_set_language")) {
    block->SetVisible(true);
    combo_ = dynamic_cast<ui::Combo*>(FindControl(L"combo_set_language"));
  }
  if (combo_ != nullptr) InitLanguageList();

  if (ui::Control* tip = FindControl(L"speed_tip")) tip->SetAttribute(L"tooltiptextid", L"STRING_DOWNLOAD_LIMIT_TIP");
  if (ui::Control* tip = FindControl(L"predlc_speed_tip")) tip->SetAttribute(L"tooltiptextid", L"STRING_PREDLC_LIMIT_TIP");

  startCheck_ = dynamic_cast<ui::CheckBox*>(FindControl(L"checkbox_start"));
  if (startCheck_ != nullptr) {
    startCheck_->Selected(Edited().automaticStart, false);
    startCheck_->AttachSelect(ToWeakCallback([this](const ui::EventArgs&) {
      if (this->form() != nullptr) Edited().automaticStart = true;
      return true;
    }));
    // Switching a check box off needs its unselect event. The option pairs below do without it,
    // because there the select of the second option writes false.
    startCheck_->AttachEvent(ui::EventType::kUnselect, ToWeakCallback([this](const ui::EventArgs&) {
      if (this->form() != nullptr) Edited().automaticStart = false;
      return true;
    }));
  }

  // Each pair of options is bound only when both are there.
  auto bindPair = [this](ui::Option*& first, ui::Option*& second, const wchar_t* firstName, const wchar_t* secondName,
                         bool LauncherSettings::*flag) {
    first = dynamic_cast<ui::Option*>(FindControl(firstName));
    second = dynamic_cast<ui::Option*>(FindControl(secondName));
    if (first == nullptr || second == nullptr) {
      first = second = nullptr;
      return;
    }
    // The first option stands for true and the second for false: with closeToHide set,
    // option_trayicon starts selected and option_exit does not.
    const bool on = Edited().*flag;
    first->Selected(on, false);
    second->Selected(!on, false);
    // `flag` is captured by value because the handler outlives this call of bindPair.
    first->AttachSelect(ToWeakCallback([this, flag](const ui::EventArgs&) {
      if (this->form() != nullptr) Edited().*flag = true;
      return true;
    }));
    second->AttachSelect(ToWeakCallback([this, flag](const ui::EventArgs&) {
      if (this->form() != nullptr) Edited().*flag = false;
      return true;
    }));
  };
  bindPair(trayOption_, exitOption_, L"option_trayicon", L"option_exit", &LauncherSettings::closeToHide);
  bindPair(onOption_, offOption_, L"option_on", L"option_off", &LauncherSettings::autoUpdate);

  // The two member pointers have to be set before BindSpeedTwin, which reads the current flag and
  // speed through them.
  download_.flag = &LauncherSettings::downloadLimit;
  download_.speed = &LauncherSettings::downloadSpeed;
  BindSpeedTwin(download_, L"option_nolimit_speed", L"option_limit_speed", L"text_speed");
  preDownload_.flag = &LauncherSettings::predlcLimit;
  preDownload_.speed = &LauncherSettings::predlcSpeed;
  BindSpeedTwin(preDownload_, L"predlc_option_nolimit_speed", L"predlc_option_limit_speed", L"predlc_text_speed");
}

// Needs a non-null combo_, which InitControls has tested.
void TabPageNormal::InitLanguageList() {
  const StringTable& texts = StringTable::Instance();
  for (int32_t language : kLanguageListOrder) {
    auto item = std::make_unique<ui::ListContainerElement>();
    item->SetClass(L"language_item");
    // Left-aligned on the middle of the row (the markup's "left" would move
    // it to the top).
    item->SetTextStyle(item->GetTextStyle() & ~ui::kTextCenter);
    // The row order follows kLanguageListOrder and says nothing about the language index, so the
    // index travels in the item's name: language 3 is named "3" whatever row it gets, and
    // LanguageOfItem reads it back.
    item->SetName(std::to_wstring(language));
    item->SetText(texts.GetText(os::Utf8ToWide(LanguageNameIds[language])));
    combo_->Add(std::move(item));
  }
  // The language is turned into its row position here, and the rows have to be there before one
  // can be selected.
  combo_->SelectItem(LanguageListPosition(Edited().languageType), false);
  combo_->AttachSelect(ToWeakCallback([this](const ui::EventArgs&) {
    if (combo_ == nullptr || this->form() == nullptr) return true;
    const int selected = combo_->GetCurSel();
    // With no selection, or a row whose name is no index, the edited language stays as it was.
    if (selected < 0) return true;
    const int32_t language = LanguageOfItem(combo_->GetListBox()->GetItemAt(static_cast<size_t>(selected)));
    if (language >= 0) Edited().languageType = language;
    return true;
  }));
}

void TabPageNormal::BindSpeedTwin(SpeedTwin& twin, const wchar_t* noLimit, const wchar_t* limit, const wchar_t* edit) {
  twin.noLimit = dynamic_cast<ui::Option*>(FindControl(noLimit));
  twin.limit = dynamic_cast<ui::Option*>(FindControl(limit));
  twin.edit = dynamic_cast<ui::RichEdit*>(FindControl(edit));
  if (twin.noLimit == nullptr || twin.limit == nullptr || twin.edit == nullptr) {
    // All or nothing: with one control missing the twin keeps no pointer at all, gets no handlers,
    // and CommitSpeed returns at once for it.
    twin.noLimit = twin.limit = nullptr;
    twin.edit = nullptr;
    return;
  }
  const bool on = Edited().*twin.flag;
  twin.noLimit->Selected(!on, false);
  twin.limit->Selected(on, false);
  // Filled in while the text handler is not attached yet, so that the stored number is not taken
  // for typing.
  twin.edit->SetText(std::to_wstring(Edited().*twin.speed));
  twin.edit->SetEnabled(on);

  // The handlers keep this address beyond the call, so the twin must live as long as the page.
  // Both callers pass members (download_ and preDownload_); a local SpeedTwin would leave the
  // pointer dangling.
  SpeedTwin* self = &twin;
  twin.limit->AttachSelect(ToWeakCallback([this, self](const ui::EventArgs&) {
    if (this->form() == nullptr || self->edit == nullptr) return true;
    Edited().*self->flag = true;
    self->edit->SetEnabled(true);
    return true;
  }));
  twin.noLimit->AttachSelect(ToWeakCallback([this, self](const ui::EventArgs&) {
    if (this->form() == nullptr || self->edit == nullptr) return true;
    Edited().*self->flag = false;
    self->edit->SetEnabled(false);
    return true;
  }));
  twin.edit->AttachTextChange(ToWeakCallback([self](const ui::EventArgs&) {
    if (self->edit == nullptr) return true;
    self->typed = true;
    const std::wstring shown = SpeedTextWhileTyping(self->edit->GetText());
    // The text is written back only when it differs, so a change event raised by SetText itself
    // ends as soon as the text has settled. The lower bound is left to the commit, or the "5" that
    // begins "500" would be replaced at once.
    if (shown != self->edit->GetText()) self->edit->SetText(shown);
    return true;
  }));
  // One handler serves both events. Losing the focus after Enter commits the same number a second
  // time, which changes nothing.
  auto commit = ToWeakCallback([this, self](const ui::EventArgs&) {
    CommitSpeed(*self);
    return true;
  });
  twin.edit->AttachEvent(ui::EventType::kKillFocus, commit);
  twin.edit->AttachEvent(ui::EventType::kReturn, commit);
}

// Shows and stores the same number, so box and setting agree afterwards: "50" becomes 100 in both.
void TabPageNormal::CommitSpeed(SpeedTwin& twin) {
  if (twin.edit == nullptr || form() == nullptr) return;
  const int32_t speed = CommitSpeedText(twin.edit->GetText());
  twin.edit->SetText(std::to_wstring(speed));
  Edited().*twin.speed = speed;
  // Cleared last, because the SetText above can run the text handler, which sets it again.
  twin.typed = false;
}

void TabPageNormal::CommitTypedSpeeds() {
  NBASE_CHECK_THREAD(0);
  for (SpeedTwin* twin : {&download_, &preDownload_}) {
    // A box that was not typed in is skipped, so its setting stays exactly as it was loaded.
    if (twin->typed) CommitSpeed(*twin);
  }
}

void TabPageNormal::OnPagesScrolled() {
  NBASE_CHECK_THREAD(0);
  if (combo_ != nullptr) combo_->HideDropList();
}

void TabPageNormal::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  combo_ = nullptr;
  startCheck_ = nullptr;
  trayOption_ = exitOption_ = onOption_ = offOption_ = nullptr;
  // `typed` may stay true here; a later CommitTypedSpeeds still does nothing, since CommitSpeed
  // returns on a null edit box.
  for (SpeedTwin* twin : {&download_, &preDownload_}) {
    twin->noLimit = twin->limit = nullptr;
    twin->edit = nullptr;
  }
  TabPage::ReleaseControls();
}

}  // namespace SettingComponents
