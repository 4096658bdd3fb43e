#include "windows/tab_pre_dlc_finish.h"

#include "windows/pre_download_rules.h"

namespace MainComponents {

void TabPreDlcFinish::InitControls() {
  textInfo_ = dynamic_cast<ui::Label*>(FindControl(L"text_info"));
  Refresh(0);
}

void TabPreDlcFinish::ReleaseControls() { textInfo_ = nullptr; }

void TabPreDlcFinish::Refresh(int /*value*/) {
  if (textInfo_ == nullptr) return;
  textInfo_->SetText(L"");
  textInfo_->SetTextId(L"STRING_PREDLC_FINISH");
}

void TabPreDlcFinish::ReplyPreDownloadStatus() { PostStatus(kPreDlcStatusFinished); }

}  // namespace MainComponents
