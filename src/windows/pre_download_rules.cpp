/*
 * Turns page states, amounts and pixel rectangles into the values the pre-download pages and popup
 * use. No state is kept between calls. The popup's caller passes the result of PreDlcPopupGap on
 * to PlacePreDlcPopup.
 */
#include "windows/pre_download_rules.h"

#include <algorithm>

#include "platform/ui/dpi.h"

int ReplyPreDownloadStatusCode(const PreDownloadStatusInputs& in) {
  switch (in.shownPage) {
    case kPreDlcBeforePage:
      return kPreDlcStatusOffered;
    case kPreDlcDownloadPage:
      return in.updateBusy || in.downloadsPaused || in.pageStatus < 0 ? kPreDlcStatusStopped
                                                                      : kPreDlcStatusTransferring;
    case kPreDlcFinishPage:
      return kPreDlcStatusFinished;
    default:
      return kPreDlcStatusNone;
  }
}

std::optional<std::wstring> PreDownloadPercentText(int64_t total, int64_t done, int languageType) {
  if (total <= 0) return std::nullopt;
  const float ratio = static_cast<float>(done) / static_cast<float>(total);
  // The cast drops the fraction, so 199 of 200 gives 99, not 100.
  const int percent = static_cast<int>(ratio * 100.0f);
  const std::wstring number = std::to_wstring(percent);
  return languageType == kTurkishLanguage ? L"%" + number : number + L"%";
}

float PreDownloadProgressValue(int64_t total, int64_t done) {
  // Testing total first avoids dividing by zero.
  const float ratio = total < 1 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
  return 100.0f * ratio;
}

std::wstring TitleWithDots(const std::wstring& title, int dots) {
  // In C++ -1 % 4 is -1; adding 4 makes it 3, so the cast to size_t never sees a negative count.
  const int count = ((dots % 4) + 4) % 4;
  return title + std::wstring(static_cast<size_t>(count), L'.');
}

int PreDlcPopupGap(int scalePercent) {
  constexpr int kGap = 5;
  // A scale of zero or below falls back to the unscaled gap.
  return scalePercent == 100 || scalePercent <= 0 ? kGap : ui::MulDiv(kGap, scalePercent, 100);
}

ui::Rect PlacePreDlcPopup(const ui::Rect& launcher, int anchorTop, ui::Size popup, int gap,
                          const ui::Rect& workArea) {
  int x = launcher.right - popup.cx - gap;
  int y = launcher.top + anchorTop - gap - popup.cy;
  // With a work area from -1920 to 0, width 318 and x -223, min gives -318 and max keeps it.
  x = std::max(std::min(x, workArea.right - popup.cx), workArea.left);
  y = std::max(std::min(y, workArea.bottom - popup.cy), workArea.top);
  return ui::Rect{x, y, x + popup.cx, y + popup.cy};
}
