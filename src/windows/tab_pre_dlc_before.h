// Page 1 of the pre-download tab box: the offer of the next version's
// pre-download, with its download button, which reads "Continue" when a
// pre-download of the wanted version was left unfinished.
//
//   auto page = std::make_unique<MainComponents::TabPreDlcBefore>(context);
//   ... built from "main/tab_predlc_before.xml", then page->InitControls();
//
// A click on the button (or on the hint text beside it):
// - while an update is busy (a current state with id 1, 2, 3, 5 or 6): the
//   box "Pre-downloading will start once other downloads are complete.",
//   and nothing starts;
// - with an unfinished pre-download: it continues at once, without the
//   confirmation and without a report;
// - otherwise the confirmation (PreDlcForm) over the main window; its
//   confirm starts the pre-download and queues the "pre_install" report.
// The button stays disabled from a start until the next Refresh.
//
// Thread rules: Runs on thread 0. Starting posts to thread 1.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "windows/tab_pre_dlc.h"

namespace MainComponents {

class TabPreDlcBefore : public TabPreDlc {
 public:
  using TabPreDlc::TabPreDlc;

  void InitControls() override;
  void ReleaseControls() override;
  // Any value: the button enabled, in the continue look with "Continue"
  // when a pre-download is unfinished, else in the download look with
  // "Download"; it keeps its size.
  void Refresh(int value) override;
  // kMsgPreDownloadStatus (0, 1).
  void ReplyPreDownloadStatus() override;

  bool OnClickDownload(const ui::EventArgs& event);
  // The confirmation's answer: 0 nothing; otherwise as a click that found
  // no unfinished pre-download, plus the report.
  void OnPreDlcFormClosed(int result);
  // A click on the hint box acts as one on the button.
  bool OnClickHint(const ui::EventArgs& event);

 private:
  // Disables the button and asks thread 1 for the pre-download.
  void BeginPreDownload();

  ui::Label* textInfo_ = nullptr;
  ui::Button* button_ = nullptr;
  ui::Control* boxHint_ = nullptr;
};

}  // namespace MainComponents
