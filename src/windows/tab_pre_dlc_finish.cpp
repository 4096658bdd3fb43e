/*
 * Shows one fixed text and answers status requests with the finished code, holding no progress
 * state of its own.
 */
#include "windows/tab_pre_dlc_finish.h"

#include "platform/base/thread_check.h"
#include "windows/pre_download_rules.h"

namespace MainComponents {

void TabPreDlcFinish::InitControls() {
  NBASE_CHECK_THREAD(0);
  textInfo_ = dynamic_cast<ui::Label*>(FindControl(L"text_info"));
  // Fills the label at once, so the page is complete without a separate Refresh.
  Refresh(0);
}

void TabPreDlcFinish::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  textInfo_ = nullptr;
}

void TabPreDlcFinish::Refresh(int /*value*/) {
  NBASE_CHECK_THREAD(0);
  if (textInfo_ == nullptr) return;
  textInfo_->SetText(L"");
  textInfo_->SetTextId(L"STRING_PREDLC_FINISH");
}

void TabPreDlcFinish::ReplyPreDownloadStatus() {
  NBASE_CHECK_THREAD(0);
  PostStatus(kPreDlcStatusFinished);
}

}  // namespace MainComponents
