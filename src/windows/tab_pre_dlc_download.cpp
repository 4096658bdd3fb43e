/*
 * Drives the progress page from calls by its owner and from mouse events, keeping figures and
 * texts in fields so they outlast both the controls and the popup. InitControls looks up the
 * controls and binds the events; before it, and after ReleaseControls, the control pointers are
 * null and updates skip them. A click only sends the request and disables the button;
 * OnPauseChanged or Refresh later sets the look and enables it again. Status and savedStatus carry
 * the page across a pause, while busy and paused are asked afresh whenever they matter.
 */
#include "windows/tab_pre_dlc_download.h"

#include <memory>

#include "platform/base/thread_check.h"
#include "uikit_ext/string_table.h"
#include "windows/class_keeping_size.h"
#include "windows/pre_dlc_popup_form.h"
#include "windows/pre_download_rules.h"
#include "windows/size_text.h"
#include "windows/tab_pre_dlc_hint.h"

namespace MainComponents {

namespace {

std::wstring TextOf(const wchar_t* id) { return StringTable::Instance().GetText(id); }

}  // namespace

TabPreDlcDownload::TabPreDlcDownload(LauncherContext& context)
    : TabPreDlc(context), sizeText(L"(--/--)") {
  NBASE_CHECK_THREAD(0);
  ResetSpeedTexts();
}

TabPreDlcDownload::~TabPreDlcDownload() {
  NBASE_CHECK_THREAD(0);
  ClosePopup();
}

void TabPreDlcDownload::InitControls() {
  NBASE_CHECK_THREAD(0);
  // A control that is missing from the skin, or has another type, gives null here, so later uses
  // check for null.
  textTitle_ = dynamic_cast<ui::Label*>(FindControl(L"text_title"));
  textInfo_ = dynamic_cast<ui::Label*>(FindControl(L"text_info"));
  progress_ = dynamic_cast<ui::Progress*>(FindControl(L"progress"));
  button_ = dynamic_cast<ui::Button*>(FindControl(L"btn_download_ctrl"));
  boxHint_ = FindControl(L"box_hint");
  SetTitle(TextOf(L"STRING_CHECK_ASSET"));
  if (textInfo_ != nullptr) textInfo_->SetText(L"");
  if (progress_ != nullptr) {
    progress_->SetValue(0);
    progress_->Invalidate();
  }
  if (button_ != nullptr) {
    button_->AttachClick(ToWeakCallback([this](const ui::EventArgs& e) { return OnClickPauseContinue(e); }));
  }
  if (boxHint_ != nullptr) {
    boxHint_->AttachClick(ToWeakCallback([this](const ui::EventArgs& e) { return OnClickHint(e); }));
    boxHint_->AttachEvent(ui::EventType::kMouseEnter,
                          ToWeakCallback([this](const ui::EventArgs& e) { return OnHintEnter(e); }));
    boxHint_->AttachEvent(ui::EventType::kMouseLeave,
                          ToWeakCallback([this](const ui::EventArgs& e) { return OnHintLeave(e); }));
  }
}

void TabPreDlcDownload::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  // Only the status and the dots start over. The totals and texts stay, which lets Refresh(-11)
  // write the percent into newly built controls.
  ClosePopup();
  textTitle_ = nullptr;
  textInfo_ = nullptr;
  progress_ = nullptr;
  button_ = nullptr;
  boxHint_ = nullptr;
  status = 0;
  savedStatus = 0;
  dots = 0;
}

void TabPreDlcDownload::Refresh(int value) {
  NBASE_CHECK_THREAD(0);
  if (value == -1) {
    ResetSpeedTexts();
    // Both fields take -1, so a later OnPauseChanged(0) finds no running status to restore.
    status = savedStatus = -1;
    if (button_ != nullptr) button_->SetEnabled(true);
  } else if (value == -11) {
    // The button's enabled state is left alone here: a click may still be waiting for its answer.
    UpdatePercentText();
  } else {
    status = savedStatus = value;
    if (button_ != nullptr) button_->SetEnabled(true);
  }
  const bool paused = IsUpdateBusy() || IsDownloadPaused() || status < 0;
  SetButtonLook(paused);
  SetTitle(paused ? TextOf(L"STRING_PREDLC_PAUSE") : RunningTitle(false));
}

void TabPreDlcDownload::ReplyPreDownloadStatus() {
  NBASE_CHECK_THREAD(0);
  PreDownloadStatusInputs in;
  in.shownPage = kPreDlcDownloadPage;
  in.updateBusy = IsUpdateBusy();
  in.downloadsPaused = IsDownloadPaused();
  in.pageStatus = status;
  PostStatus(ReplyPreDownloadStatusCode(in));
}

bool TabPreDlcDownload::OnClickPauseContinue(const ui::EventArgs& /*event*/) {
  NBASE_CHECK_THREAD(0);
  // Tested before the button is disabled, since no answer would follow to enable it again.
  if (IsUpdateBusy()) {
    ShowOccupiedBox();
    return true;
  }
  if (button_ != nullptr) button_->SetEnabled(false);
  if (IsPreDownloadDownloading()) {
    // The download manager answers with kMsgDownloadPaused, which enables the
    // button.
    context().TogglePauseDownload();
  } else {
    // Both flags are set before the start is posted, so thread 1 finds them in place when it runs.
    context().preDownload.preDownloadPaused = false;
    context().preDownload.resumePreDownload = true;
    context().StartPreDownload();
  }
  return true;
}

void TabPreDlcDownload::OnPauseChanged(int64_t paused) {
  NBASE_CHECK_THREAD(0);
  // The shared flag comes from the download manager's present state, while the look below follows
  // the message's argument.
  context().preDownload.preDownloadPaused = IsDownloadPaused();
  if (button_ != nullptr) button_->SetEnabled(true);
  if (paused == 1) {
    SetButtonLook(true);
    // Saved before status is overwritten: pausing at status 1 gives savedStatus 1 and status -1,
    // and continuing puts 1 back.
    savedStatus = status;
    status = -1;
    SetTitle(TextOf(L"STRING_PREDLC_PAUSE"));
    ResetSpeedTexts();
    PostStatus(kPreDlcStatusStopped);
  } else {
    SetButtonLook(false);
    status = savedStatus;
    SetTitle(RunningTitle(false));
    PostStatus(kPreDlcStatusTransferring);
  }
}

void TabPreDlcDownload::SetProgress(int64_t newTotal, int64_t newDone) {
  NBASE_CHECK_THREAD(0);
  total = newTotal;
  done = newDone;
  // With total 100 and done 145 both numbers are stored, but the texts, bar and popup stay at the
  // last consistent figures.
  if (total < done) return;
  sizeText = L"(" + FormatSizeText(static_cast<uint64_t>(done < 0 ? 0 : done)) + L"/" +
             FormatSizeText(static_cast<uint64_t>(total < 0 ? 0 : total)) + L")";
  UpdatePercentText();
  if (progress_ != nullptr) {
    progress_->SetValue(PreDownloadProgressValue(total, done));
    progress_->Invalidate();
  }
  if (PreDlcPopupForm* popup = Popup()) popup->SetSizeText(sizeText);
}

void TabPreDlcDownload::UpdatePercentText() {
  NBASE_CHECK_THREAD(0);
  if (textInfo_ == nullptr) return;
  // Without a percent, as when total is 0, the label keeps its previous text.
  if (std::optional<std::wstring> text = PreDownloadPercentText(total, done, context().GetSettings().languageType)) {
    textInfo_->SetText(*text);
  }
}

void TabPreDlcDownload::Animate() {
  NBASE_CHECK_THREAD(0);
  if (IsUpdateBusy()) return;
  if (IsDownloadPaused() || status < 0) return;
  // Steps 1, 2, 3, then 0, so the title gains up to three dots and then shows none.
  dots = (dots + 1) % 4;
  SetTitle(RunningTitle(true));
}

void TabPreDlcDownload::ResetSpeedTexts() {
  NBASE_CHECK_THREAD(0);
  speedText = L"0KB/S";
  timeText = L"--:--:--";
  if (PreDlcPopupForm* popup = Popup()) popup->SetTexts(timeText, speedText);
}

bool TabPreDlcDownload::OnClickHint(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (IsInsideHint(event.sender, boxHint_) && button_ != nullptr) button_->Activate();
  return true;
}

bool TabPreDlcDownload::OnHintEnter(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  // The event can come from a child of the hint box, and moving within the box must not open a
  // second popup.
  if (!IsInsideHint(event.sender, boxHint_) || Popup() != nullptr) return true;
  ui::TabBox* tabBox = GetTabBox();
  const ui::Rect anchor = tabBox != nullptr ? tabBox->GetPos() : GetPos();
  // A new popup starts with the stored texts; later changes reach it through SetProgress and
  // ResetSpeedTexts.
  PreDlcPopupForm* popup = PreDlcPopupForm::PlaceBesideLauncher(std::make_unique<PreDlcPopupForm>(), anchor,
                                                                sizeText, timeText, speedText);
  popup_ = popup;
  popupAlive_ = popup != nullptr ? std::function<bool()>(popup->ToWeakCallback([] { return true; }))
                                 : std::function<bool()>();
  return true;
}

bool TabPreDlcDownload::OnHintLeave(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (IsInsideHint(event.sender, boxHint_)) ClosePopup();
  return true;
}

PreDlcPopupForm* TabPreDlcDownload::Popup() const {
  NBASE_CHECK_THREAD(0);
  // The order matters: popupAlive_ must confirm that the object exists before IsClosing is called
  // through the raw pointer.
  if (popup_ == nullptr || !popupAlive_ || !popupAlive_() || popup_->IsClosing()) return nullptr;
  return popup_;
}

void TabPreDlcDownload::ClosePopup() {
  NBASE_CHECK_THREAD(0);
  PreDlcPopupForm* popup = Popup();
  // Forgotten before closing, so anything that runs during the close and asks for the popup gets
  // null.
  popup_ = nullptr;
  popupAlive_ = nullptr;
  if (popup != nullptr) popup->CloseWithResult(1);
}

std::wstring TabPreDlcDownload::RunningTitle(bool withDots) const {
  // Any nonzero status gives the downloading title, so callers rule out the paused look first.
  const std::wstring title = TextOf(status != 0 ? L"STRING_PREDLC_DOWNLOAD" : L"STRING_CHECK_ASSET");
  return withDots ? TitleWithDots(title, dots) : title;
}

void TabPreDlcDownload::SetTitle(const std::wstring& text) {
  if (textTitle_ != nullptr) textTitle_->SetText(text);
}

void TabPreDlcDownload::SetButtonLook(bool paused) {
  SetClassKeepingSize(button_, paused ? L"btn_continue_predlc" : L"btn_pause_predlc");
}

}  // namespace MainComponents
