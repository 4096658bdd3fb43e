/*
 * Shows a transfer's figures and lets the player pause it. The public figures are plain fields
 * that the caller sets, and setting them changes no text until the matching Update method is
 * called. A click only asks for the pause and locks the button; SetPaused, called later with the
 * outcome, unlocks it and changes its look. The label and button pointers may be null, before
 * InitControls, after ReleaseControls or when the markup lacks the control, so each use tests them
 * first.
 */
#include "windows/tab_asset_download.h"

#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "uikit_ext/string_table.h"
#include "util/string_util.h"
#include "windows/size_text.h"

namespace MainComponents {

namespace {

std::wstring Text(const wchar_t* id) { return StringTable::Instance().GetText(id); }

}  // namespace

TabAssetDownload::TabAssetDownload() : TabAssetDownload(LauncherContext::Instance()) {
  NBASE_CHECK_THREAD(0);
}

TabAssetDownload::TabAssetDownload(LauncherContext& context) : context_(context) {
  NBASE_CHECK_THREAD(0);
}

void TabAssetDownload::InitControls() {
  NBASE_CHECK_THREAD(0);
  totalBytes = 0;
  doneBytes = 0;
  speed = 0;
  remainingSeconds = 0;
  textInfo_ = dynamic_cast<ui::Label*>(FindControl(L"text_download_info"));
  textTime_ = dynamic_cast<ui::Label*>(FindControl(L"text_download_time"));
  textSpeed_ = dynamic_cast<ui::Label*>(FindControl(L"text_download_speed"));
  button_ = dynamic_cast<ui::Button*>(FindControl(L"btn_download_ctrl"));
  for (ui::Label* label : {textInfo_, textTime_, textSpeed_}) {
    if (label != nullptr) label->SetText(L"");
  }
  if (auto* progress = dynamic_cast<ui::Progress*>(FindControl(L"progress"))) {
    progress->SetValue(0);
    progress->Invalidate();
  }
  if (button_ != nullptr) {
    button_->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnClickDownloadCtrl(event); }));
  }
}

void TabAssetDownload::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  textInfo_ = nullptr;
  textTime_ = nullptr;
  textSpeed_ = nullptr;
  button_ = nullptr;
  totalBytes = 0;
  doneBytes = 0;
  speed = 0;
  remainingSeconds = 0;
}

void TabAssetDownload::Refresh(int /*value*/) {
  NBASE_CHECK_THREAD(0);
  if (textInfo_ != nullptr) textInfo_->SetText(L" ");
  if (textSpeed_ != nullptr) textSpeed_->SetText(L"");
  if (textTime_ != nullptr) {
    textTime_->SetText(L"");
    textTime_->SetTextId(L"STRING_RESOURCE_WAITING");
  }
  if (button_ != nullptr) button_->SetVisible(true);
  // The waiting text set above stays only when nothing is paused; otherwise the kept figures
  // replace it, and with a total of 0 the info text keeps its single blank.
  if (DownloadManager::Instance().paused) {
    UpdateInfoText();
    UpdateSpeedText();
    UpdateTimeText();
  }
}

bool TabAssetDownload::OnClickDownloadCtrl(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (button_ == nullptr || event.sender != button_) return true;
  // Off before the toggle goes out, so a second click cannot undo the first while the answer is
  // pending.
  button_->SetEnabled(false);
  context_.TogglePauseDownload();
  return true;
}

void TabAssetDownload::SetPaused(int64_t value) {
  NBASE_CHECK_THREAD(0);
  if (button_ != nullptr) {
    button_->SetEnabled(true);
    // The classes size the button by its image ("auto"): it keeps the size
    // it has, already scaled.
    const int width = button_->GetFixedWidth();
    const int height = button_->GetFixedHeight();
    button_->SetClass(value == 1 ? L"btn_continue" : L"btn_pause");
    button_->SetFixedWidth(width, false);
    button_->SetFixedHeight(height, false);
    button_->Invalidate();
  }
  // Going back to running leaves the speed text as it is until the next UpdateSpeedText.
  if (value == 1 && textSpeed_ != nullptr) {
    textSpeed_->SetText(FillTextArgument(Text(L"STRING_DOWNLOAD_SPEED"), kPausedSpeedValue));
  }
}

void TabAssetDownload::UpdateInfoText() {
  NBASE_CHECK_THREAD(0);
  if (textInfo_ == nullptr || totalBytes <= 0) return;
  const std::wstring line = DownloadInfoLine(doneBytes, totalBytes, context_.GetSettings().languageType);
  const StateInfo state = context_.GetCurrentStateInfo();
  // With no state present the download counts as the game's; only a present state in launcher
  // update mode selects the launcher's text.
  const bool game = !state.present || state.mode != kLauncherUpdateMode;
  textInfo_->SetText(FillTextArgument(Text(game ? L"STRING_DOWNLOAD_ASSET" : L"STRING_DOWNLOAD_LAUNCHER"), line));
}

void TabAssetDownload::UpdateSpeedText() {
  NBASE_CHECK_THREAD(0);
  if (textSpeed_ == nullptr) return;
  textSpeed_->SetText(FillTextArgument(Text(L"STRING_DOWNLOAD_SPEED"), DownloadSpeedValue(speed)));
}

void TabAssetDownload::UpdateTimeText() {
  NBASE_CHECK_THREAD(0);
  if (textTime_ == nullptr) return;
  textTime_->SetText(FillTextArgument(Text(L"STRING_DOWNLOAD_TIME"), FormatHms(remainingSeconds)));
}

void TabAssetDownload::ShowApplyProgress(int64_t percent) {
  NBASE_CHECK_THREAD(0);
  // Within this class, Refresh is what shows the button again.
  if (button_ != nullptr) button_->SetVisible(false);
  // The bar is looked up on each call because no member keeps it, so it needs no clearing in
  // ReleaseControls.
  if (auto* progress = dynamic_cast<ui::Progress*>(FindControl(L"progress"))) {
    progress->SetValue(static_cast<double>(percent));
    progress->Invalidate();
  }
}

}  // namespace MainComponents
