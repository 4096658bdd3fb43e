// Page 2 of the pre-download tab box: the pre-download running, with its
// pause / continue button, its title ("Check Resources", "Downloading" with
// running dots, or "Paused"), its percent and progress bar, the figures the
// main window keeps on it from kMsgDownloadSpeed and kMsgDownloadProgress, and
// the popup that shows size, time and speed while the mouse rests on the hint
// box.
//
//   page->SetProgress(total, done);          // kMsgDownloadProgress
//   page->remainingSeconds = seconds;        // kMsgDownloadSpeed, with the two texts,
//   if (PreDlcPopupForm* popup = page->Popup()) popup->SetTexts(page->timeText, page->speedText);
//   page->OnPauseChanged(paused);            // kMsgDownloadPaused
//   page->Animate();                         // every 500 ms while shown
//   page->ClosePopup();                      // kMsgPeriodicRefresh while another page is shown
//
// What it promises beyond the plain operations:
// - The popup is the kit's; the page watches it weakly and treats a popup
//   that is closing or gone (Alt+F4 on it, or any close the page did not
//   ask for) as none, so nothing reaches a popup after the kit destroyed
//   it, and the next hover opens a new one.
// - At most one popup at a time; it closes when the mouse leaves the hint
//   box, when the page releases its controls, and when the page dies.
// - The button keeps its size across its looks.
//
// Thread rules: Runs on thread 0. Pausing and starting post to thread 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/progress.h"
#include "windows/tab_pre_dlc.h"

class PreDlcPopupForm;

namespace MainComponents {

class TabPreDlcDownload : public TabPreDlc {
 public:
  explicit TabPreDlcDownload(LauncherContext& context);
  ~TabPreDlcDownload() override;

  void InitControls() override;
  void ReleaseControls() override;
  // -1: interrupted (status -1 for good, speed and time reset); -11: the
  // percent text again after a reload (status kept); any other value: the
  // new status (0 checking, above 0 downloading). Then the look: paused
  // while an update is busy, the downloads are paused or the status is
  // below 0, else running.
  void Refresh(int value) override;
  // kMsgPreDownloadStatus (0, 2) while an update is busy, the downloads are
  // paused or the status is below 0; otherwise kMsgPreDownloadStatus (0, 3).
  void ReplyPreDownloadStatus() override;

  // Busy: the occupied box. In the file step: pause or continue the
  // transfers (kMsgDownloadPaused answers); otherwise the pre-download
  // (re)started.
  bool OnClickPauseContinue(const ui::EventArgs& event);
  // kMsgDownloadPaused: 1 paused, anything else running again.
  void OnPauseChanged(int64_t paused);
  // kMsgDownloadProgress (total, done): kept; when total is not below done the
  // size text, the percent, the progress bar and the popup's size follow.
  void SetProgress(int64_t newTotal, int64_t newDone);
  // "45%" ("%45" in Turkish) of done / total, when there is a total.
  void UpdatePercentText();
  // The title's dots, every 500 ms while the page is shown; nothing while
  // an update is busy, the downloads are paused or the status is below 0.
  void Animate();
  // Speed "0KB/S" and time "--:--:--", passed on to the popup when open.
  void ResetSpeedTexts();
  bool OnClickHint(const ui::EventArgs& event);
  bool OnHintEnter(const ui::EventArgs& event);
  bool OnHintLeave(const ui::EventArgs& event);

  // The open popup, or null (none, closing, or gone).
  PreDlcPopupForm* Popup() const;
  // Closes the popup with result 1, when open, and forgets it.
  void ClosePopup();

  // 0 checking, above 0 downloading, -1 paused or interrupted.
  int status = 0;
  // The status before a pause.
  int savedStatus = 0;
  // The last kMsgDownloadProgress: bytes of the pre-download and bytes fetched.
  int64_t total = 0;
  int64_t done = 0;
  // The last kMsgDownloadSpeed, kept by the main window.
  int64_t remainingSeconds = 0;
  int64_t speed = 0;
  // "(done/total)" as size texts.
  std::wstring sizeText;
  // Remaining time and speed, set by the main window on kMsgDownloadSpeed.
  std::wstring timeText;
  std::wstring speedText;
  // The title's animation step, 0 to 3.
  int dots = 0;

 private:
  // The title in the look of the status: "Downloading" or "Check
  // Resources", with `withDots` the current dots.
  std::wstring RunningTitle(bool withDots) const;
  void SetTitle(const std::wstring& text);
  void SetButtonLook(bool paused);

  ui::Label* textTitle_ = nullptr;
  ui::Label* textInfo_ = nullptr;
  ui::Progress* progress_ = nullptr;
  ui::Button* button_ = nullptr;
  ui::Control* boxHint_ = nullptr;

  PreDlcPopupForm* popup_ = nullptr;
  // True while the popup object lives.
  std::function<bool()> popupAlive_;
};

}  // namespace MainComponents
