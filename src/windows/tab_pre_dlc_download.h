// Page 2 of the pre-download tab box: the pre-download running, with its
// figures (kept from messages 2128 and 2129), the texts shown for them, the
// title's animation and the hover popup.
//
//   page->SetProgress(total, done);          // 2129
//   page->remainingSeconds = seconds;        // 2128, with the texts
//   page->Animate();                         // every 500 ms while shown
//
// The page's controls, its pause button and its answers to the game client
// come with the pre-download pages themselves; until then the operations
// below keep the figures only and the page answers as page 0.
//
// Thread rules: thread 0 only.
#pragma once

#include <cstdint>
#include <string>

#include "windows/tab_pre_dlc.h"

class PreDlcPopupForm;

namespace MainComponents {

class TabPreDlcDownload : public TabPreDlc {
 public:
  explicit TabPreDlcDownload(LauncherContext& context);

  // 2129 (total, done).
  void SetProgress(int64_t total, int64_t done);
  // 2130: 1 paused, anything else running again.
  void OnPauseChanged(int64_t paused);
  // The title's dots, every 500 ms while the page is shown.
  void Animate();
  // Speed "0KB/S" and time "--:--:--", passed on to the popup when open.
  void ResetSpeedTexts();

  // 0 checking, above 0 downloading, -1 paused or interrupted.
  int status = 0;
  int savedStatus = 0;
  int64_t total = 0;
  int64_t done = 0;
  int64_t remainingSeconds = 0;
  int64_t speed = 0;
  std::wstring sizeText;
  std::wstring timeText;
  std::wstring speedText;
  int dots = 0;
  // The hover popup while the mouse is over the page's hint box; the kit
  // owns it.
  PreDlcPopupForm* popup = nullptr;
};

}  // namespace MainComponents
