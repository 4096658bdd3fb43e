// What the pre-download pages and the pre-download popup decide, as pure
// functions: the status the pages tell the game client (kMsgPreDownloadStatus),
// the percent text and the progress value of the progress page, its title's
// dots, and where the popup stands beside the launcher. The pages and the
// popup around them read the context and do the kit calls.
//
//   PreDownloadStatusInputs in;
//   in.shownPage = 2;
//   in.downloadsPaused = true;
//   ReplyPreDownloadStatusCode(in);                      // 2: shown, not transferring
//   PreDownloadPercentText(100, 45, kTurkishLanguage);   // L"%45"
//   PlacePreDlcPopup(launcher, anchorTop, {318, 212}, PreDlcPopupGap(150), workArea);
//
// Thread rules: none (pure).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/geometry.h"

// The pages of the main window's tab box `tab_predlc`.
inline constexpr int kPreDlcNonePage = 0;
inline constexpr int kPreDlcBeforePage = 1;
inline constexpr int kPreDlcDownloadPage = 2;
inline constexpr int kPreDlcFinishPage = 3;

// The language whose percent sign stands before the number ("tr").
inline constexpr int kTurkishLanguage = 10;

// The second parameter of kMsgPreDownloadStatus: what the pre-download is
// doing.
inline constexpr int kPreDlcStatusNone = 0;         // nothing offered, or no page shown
inline constexpr int kPreDlcStatusOffered = 1;      // the offer page
inline constexpr int kPreDlcStatusStopped = 2;      // the progress page, not transferring
inline constexpr int kPreDlcStatusTransferring = 3; // the progress page, checking or downloading
inline constexpr int kPreDlcStatusFinished = 4;     // the finished page

// What the answer to the game client's question depends on.
struct PreDownloadStatusInputs {
  // The page `tab_predlc` shows, -1 when none.
  int shownPage = -1;
  // An update state with id 1, 2, 3, 5 or 6 is current (either mode).
  bool updateBusy = false;
  // The download manager is paused.
  bool downloadsPaused = false;
  // The progress page's status: 0 checking, above 0 downloading, -1 paused
  // or interrupted.
  int pageStatus = 0;
};

// The status each page answers with: page 1 offered, page 3 finished, page
// 2 stopped while an update is busy, the downloads are paused or its status
// is below 0, else transferring; page 0, no page or any other value none.
int ReplyPreDownloadStatusCode(const PreDownloadStatusInputs& in);

// The progress page's percent: the integer part of done / total x 100 in
// single precision, written "%45" for the Turkish language and "45%" for
// every other. Nothing when total is not above 0.
std::optional<std::wstring> PreDownloadPercentText(int64_t total, int64_t done, int languageType);

// The progress bar's value: 100 x done / total in single precision, 100
// when total is below 1.
float PreDownloadProgressValue(int64_t total, int64_t done);

// `title` followed by "", ".", ".." or "..." for dots 0 to 3 (taken modulo
// 4).
std::wstring TitleWithDots(const std::wstring& title, int dots);

// The gap between the popup and the launcher's edges: 5 design pixels,
// scaled by the display scale with MulDiv's rounding (6 at 125 %, 8 at
// 150 %).
int PreDlcPopupGap(int scalePercent);

// Where the popup of `popup` size stands: its right edge `gap` pixels
// inside the right edge of `launcher` (the launcher's window rectangle less
// its shadow, screen pixels), its bottom edge `gap` pixels above the
// anchor, whose top is `anchorTop` pixels below the top of `launcher`. Then
// kept inside `workArea` (the work area of the launcher's monitor): moved
// left and up when it would stick out right or below, and right and down
// when it would stick out left or above (which wins when the popup is
// larger than the area), so it stays on that monitor also where the
// monitor lies left of or above the primary one.
ui::Rect PlacePreDlcPopup(const ui::Rect& launcher, int anchorTop, ui::Size popup, int gap,
                          const ui::Rect& workArea);
