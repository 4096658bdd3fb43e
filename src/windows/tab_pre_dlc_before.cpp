/*
 * Offers the pre-download and starts it on a click. The click path is OnClickDownload, then either
 * BeginPreDownload directly or the confirmation form, whose answer arrives later in
 * OnPreDlcFormClosed. Whether a pre-download is unfinished is asked of the context each time, so
 * the button's look and the click's effect rest on the same question.
 */
#include "windows/tab_pre_dlc_before.h"

#include <memory>

#include "core/report_hooks.h"
#include "platform/base/thread_check.h"
#include "platform/ui/window_list.h"
#include "windows/class_keeping_size.h"
#include "windows/pre_dlc_form.h"
#include "windows/pre_download_rules.h"
#include "windows/tab_pre_dlc_hint.h"

namespace MainComponents {

void TabPreDlcBefore::InitControls() {
  NBASE_CHECK_THREAD(0);
  textInfo_ = dynamic_cast<ui::Label*>(FindControl(L"text_info"));
  button_ = dynamic_cast<ui::Button*>(FindControl(L"btn_download_ctrl"));
  boxHint_ = FindControl(L"box_hint");
  if (button_ != nullptr) {
    button_->AttachClick(ToWeakCallback([this](const ui::EventArgs& e) { return OnClickDownload(e); }));
  }
  if (boxHint_ != nullptr) {
    boxHint_->AttachClick(ToWeakCallback([this](const ui::EventArgs& e) { return OnClickHint(e); }));
  }
  // The argument is ignored by this page, so 0 has no meaning of its own.
  Refresh(0);
}

void TabPreDlcBefore::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  textInfo_ = nullptr;
  button_ = nullptr;
  boxHint_ = nullptr;
}

void TabPreDlcBefore::Refresh(int /*value*/) {
  NBASE_CHECK_THREAD(0);
  const bool unfinished = context().IsPreDownloadUnfinished();
  if (button_ != nullptr) {
    button_->SetEnabled(true);
    SetClassKeepingSize(button_, unfinished ? L"btn_continue_predlc" : L"btn_download_predlc");
  }
  if (textInfo_ != nullptr) {
    textInfo_->SetText(L"");
    textInfo_->SetTextId(unfinished ? L"STRING_PREDLC_CONTINUE" : L"STRING_PREDLC_BEFORE");
  }
}

void TabPreDlcBefore::ReplyPreDownloadStatus() {
  NBASE_CHECK_THREAD(0);
  PostStatus(kPreDlcStatusOffered);
}

bool TabPreDlcBefore::OnClickDownload(const ui::EventArgs& /*event*/) {
  NBASE_CHECK_THREAD(0);
  // Tested before the unfinished case, so continuing is refused during an update as well.
  if (IsUpdateBusy()) {
    ShowOccupiedBox();
    return true;
  }
  if (context().IsPreDownloadUnfinished()) {
    BeginPreDownload();
    return true;
  }
  ui::Window* owner = ui::FindWindowByHandle(context().mainWindow());
  // Without a main window to own the form nothing opens, and the click still counts as handled.
  if (owner == nullptr) return true;
  ModalForm::Open(std::make_unique<PreDlcForm>(context()), owner,
                  ToWeakCallback([this](int result) { OnPreDlcFormClosed(result); }));
  return true;
}

void TabPreDlcBefore::OnPreDlcFormClosed(int result) {
  NBASE_CHECK_THREAD(0);
  if (result == 0) return;
  // Asked again because an update may have become busy while the confirmation was open.
  if (IsUpdateBusy()) {
    ShowOccupiedBox();
    return;
  }
  BeginPreDownload();
  GetReportHooks().reportLauncherStep("", "", "", "", "pre_install", false);
}

bool TabPreDlcBefore::OnClickHint(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  // Goes through the button instead of calling BeginPreDownload, so the checks in OnClickDownload
  // apply to the hint too.
  if (IsInsideHint(event.sender, boxHint_) && button_ != nullptr) button_->Activate();
  return true;
}

void TabPreDlcBefore::BeginPreDownload() {
  if (button_ != nullptr) button_->SetEnabled(false);
  // Set before StartPreDownload, so the flag is in place by the time the start is asked for.
  context().preDownload.resumePreDownload = true;
  context().StartPreDownload();
}

}  // namespace MainComponents
