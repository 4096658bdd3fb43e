#include "windows/tab_pre_dlc_download.h"

namespace MainComponents {

TabPreDlcDownload::TabPreDlcDownload(LauncherContext& context)
    : TabPreDlc(context), sizeText(L"(--/--)") {
  ResetSpeedTexts();
}

void TabPreDlcDownload::SetProgress(int64_t newTotal, int64_t newDone) {
  total = newTotal;
  done = newDone;
}

// The page's own controls answer these once the pre-download pages are
// built; until then there is nothing on the page to change.
void TabPreDlcDownload::OnPauseChanged(int64_t /*paused*/) {}

void TabPreDlcDownload::Animate() {}

void TabPreDlcDownload::ResetSpeedTexts() {
  speedText = L"0KB/S";
  timeText = L"--:--:--";
}

}  // namespace MainComponents
