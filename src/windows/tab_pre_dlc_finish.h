// Page 3 of the pre-download tab box: the pre-download of the wanted
// version is complete ("Completed", with the finished mark; no button).
//
//   auto page = std::make_unique<MainComponents::TabPreDlcFinish>(context);
//   ... built from "main/tab_predlc_finish.xml", then page->InitControls();
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/label.h"
#include "windows/tab_pre_dlc.h"

namespace MainComponents {

class TabPreDlcFinish : public TabPreDlc {
 public:
  using TabPreDlc::TabPreDlc;

  void InitControls() override;
  void ReleaseControls() override;
  // `text_info` shows "Completed".
  void Refresh(int value) override;
  // kMsgPreDownloadStatus (0, 4).
  void ReplyPreDownloadStatus() override;

 private:
  ui::Label* textInfo_ = nullptr;
};

}  // namespace MainComponents
