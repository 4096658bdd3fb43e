#include "windows/pre_download_rules.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Page x busy x paused x status: only the progress page looks at the
// other three, and any one of them stops it.
TEST(PreDownloadRulesTest, TheStatusTheGameClientIsTold) {
  struct Case {
    int page;
    bool busy;
    bool paused;
    int status;
    int code;
  };
  std::vector<Case> cases = {
      {2, false, false, 0, kPreDlcStatusTransferring},  // checking
      {2, false, false, 1, kPreDlcStatusTransferring},  // downloading
      {2, false, false, 7, kPreDlcStatusTransferring},
      {2, false, false, -1, kPreDlcStatusStopped},      // paused or interrupted
      {2, true, false, 0, kPreDlcStatusStopped},        // a game update runs
      {2, true, false, 1, kPreDlcStatusStopped},
      {2, false, true, 0, kPreDlcStatusStopped},        // the downloads are paused
      {2, false, true, 1, kPreDlcStatusStopped},
      {2, true, true, 1, kPreDlcStatusStopped},
      {2, true, true, -1, kPreDlcStatusStopped},
  };
  // The other pages answer the same whatever the rest says.
  const struct {
    int page;
    int code;
  } kFixed[] = {{-1, kPreDlcStatusNone}, {0, kPreDlcStatusNone}, {1, kPreDlcStatusOffered},
                {3, kPreDlcStatusFinished}, {4, kPreDlcStatusNone}};
  for (const auto& fixed : kFixed) {
    for (bool busy : {false, true}) {
      for (bool paused : {false, true}) {
        for (int status : {-1, 0, 1}) cases.push_back({fixed.page, busy, paused, status, fixed.code});
      }
    }
  }
  for (const Case& c : cases) {
    PreDownloadStatusInputs in;
    in.shownPage = c.page;
    in.updateBusy = c.busy;
    in.downloadsPaused = c.paused;
    in.pageStatus = c.status;
    EXPECT_EQ(ReplyPreDownloadStatusCode(in), c.code)
        << "page " << c.page << " busy " << c.busy << " paused " << c.paused << " status " << c.status;
  }
}

TEST(PreDownloadRulesTest, PercentTextPutsTheSignFirstInTurkishOnly) {
  struct Case {
    int64_t total;
    int64_t done;
    int language;
    std::optional<std::wstring> text;
  };
  const Case cases[] = {
      {100, 45, 0, L"45%"},
      {100, 45, kTurkishLanguage, L"%45"},
      {100, 45, 13, L"45%"},  // Arabic keeps the sign after the number
      {3, 2, 0, L"66%"},      // the integer part, not rounded
      {1000000, 999999, 0, L"99%"},
      {1, 1, kTurkishLanguage, L"%100"},
      {3 << 20, 0, 0, L"0%"},
      {0, 0, 0, std::nullopt},  // nothing to show yet
      {-5, 1, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreDownloadPercentText(c.total, c.done, c.language), c.text)
        << c.done << " of " << c.total << ", language " << c.language;
  }
}

TEST(PreDownloadRulesTest, ProgressValueIsFullWithoutATotal) {
  EXPECT_FLOAT_EQ(PreDownloadProgressValue(200, 50), 25.0f);
  EXPECT_FLOAT_EQ(PreDownloadProgressValue(3 << 20, 512), 100.0f * 512 / (3 << 20));
  EXPECT_FLOAT_EQ(PreDownloadProgressValue(0, 0), 100.0f);
  EXPECT_FLOAT_EQ(PreDownloadProgressValue(-1, 10), 100.0f);
}

TEST(PreDownloadRulesTest, TitleDotsCycleThroughFourSteps) {
  const std::wstring expected[] = {L"Downloading", L"Downloading.", L"Downloading..", L"Downloading...",
                                   L"Downloading"};
  for (int dots = 0; dots < 5; ++dots) EXPECT_EQ(TitleWithDots(L"Downloading", dots), expected[dots]) << dots;
}

TEST(PreDownloadRulesTest, PopupGapFollowsTheScaleWithHalvesAwayFromZero) {
  const struct {
    int scale;
    int gap;
  } kCases[] = {{100, 5}, {125, 6}, {150, 8}, {175, 9}, {200, 10}};
  for (const auto& c : kCases) EXPECT_EQ(PreDlcPopupGap(c.scale), c.gap) << c.scale;
}

// The popup stands above the anchor at the launcher's right edge, each
// with the gap, and stays on the launcher's monitor: near every edge of the
// work area, and on monitors left of and above the primary one (negative
// coordinates), where a clamp to 0 would move it onto another monitor.
TEST(PreDownloadRulesTest, PopupStandsBesideTheLauncherOnItsMonitor) {
  const ui::Size popup{318, 212};
  const ui::Rect primary{0, 0, 1920, 1040};
  struct Case {
    const char* what;
    ui::Rect launcher;
    int anchorTop;
    int gap;
    ui::Rect workArea;
    ui::Point at;
  };
  const Case cases[] = {
      {"at 100 %", {100, 60, 1440, 810}, 440, 5, primary, {1440 - 318 - 5, 60 + 440 - 5 - 212}},
      {"at 125 %", {100, 60, 1775, 997}, 550, 6, primary, {1775 - 318 - 6, 60 + 550 - 6 - 212}},
      {"at 150 %", {20, 30, 2030, 1155}, 660, 8, {0, 0, 2400, 1400}, {2030 - 318 - 8, 30 + 660 - 8 - 212}},
      {"launcher above the top edge", {100, -400, 1440, 350}, 100, 5, primary, {1117, 0}},
      {"launcher past the right edge", {800, 60, 2140, 810}, 440, 5, primary, {1920 - 318, 283}},
      {"launcher past the left edge", {-1300, 60, 40, 810}, 440, 5, primary, {0, 283}},
      {"anchor below the bottom edge", {100, 900, 1440, 1650}, 440, 5, primary, {1117, 1040 - 212}},
      {"monitor left of the primary", {-1800, 60, -460, 810}, 440, 5, {-1920, 0, 0, 1040}, {-783, 283}},
      {"monitor above the primary", {100, -1000, 1440, -250}, 100, 5, {0, -1080, 1920, -40}, {1117, -1080}},
      {"monitor above, launcher inside", {100, -1000, 1440, -250}, 440, 5, {0, -1080, 1920, -40}, {1117, -777}},
      {"work area smaller than the popup", {-50, -50, 150, 60}, 40, 5, {0, 0, 200, 100}, {0, 0}},
  };
  for (const Case& c : cases) {
    const ui::Rect placed = PlacePreDlcPopup(c.launcher, c.anchorTop, popup, c.gap, c.workArea);
    EXPECT_EQ(placed.left, c.at.x) << c.what;
    EXPECT_EQ(placed.top, c.at.y) << c.what;
    EXPECT_EQ(placed.width(), popup.cx) << c.what;
    EXPECT_EQ(placed.height(), popup.cy) << c.what;
  }
}

}  // namespace
