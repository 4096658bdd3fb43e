// The main window's decisions from the engine's state and its messages'
// numbers, as tables.
#include "windows/main_form_rules.h"

#include <gtest/gtest.h>


namespace {

// Relies on a default StateInfo having present false; the rows using it expect no state to be
// found.
StateInfo None() { return StateInfo{}; }
StateInfo Game(StateId id) { return StateInfo{true, id, kGameUpdateMode}; }
StateInfo Launcher(StateId id) { return StateInfo{true, id, kLauncherUpdateMode}; }

// With no pre-download and a current state present, idle and underway are opposites. The two
// pre-download rows are the ones where both are true, since only IsUpdateUnderway takes that state
// into account.
TEST(MainFormRulesTest, IdleForARestartAndUpdateUnderway) {
  const struct {
    const char* what;
    StateInfo current;
    StateInfo preDownload;
    bool idle;
    bool underway;
  } kCases[] = {
      {"no state", None(), None(), true, false},
      {"game prepare", Game(kPrepareStateId), None(), false, true},
      {"game patch list", Game(kRequestPatchStateId), None(), false, true},
      {"game apply", Game(kApplyUpdateStateId), None(), false, true},
      {"game enter game", Game(kEnterGameStateId), None(), true, false},
      {"game error", Game(kExceptionStateId), None(), true, false},
      {"launcher prepare", Launcher(kPrepareStateId), None(), false, true},
      {"launcher enter game", Launcher(kEnterGameStateId), None(), false, true},
      {"launcher error", Launcher(kExceptionStateId), None(), false, true},
      {"enter game with a pre-download", Game(kEnterGameStateId), StateInfo{true, kPreDownloadStateId, 1}, true,
       true},
      {"a pre-download only", None(), StateInfo{true, kPreDownloadStateId, 1}, true, true},
  };
  for (const auto& c : kCases) {
    // All rows share the two checks below, so the trace names the row that failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsIdleForRestart(c.current), c.idle);
    EXPECT_EQ(IsUpdateUnderway(c.current, c.preDownload), c.underway);
  }
}

TEST(MainFormRulesTest, DownloadProgressValue) {
  EXPECT_EQ(DownloadProgressValue(100, 101), std::nullopt);  // done beyond the total: nothing changes
  EXPECT_EQ(DownloadProgressValue(0, 0), std::optional<float>(100.0f));
  // -5 is not below -7, so the pair passes the first check and the total of 0 or less then gives
  // 100.
  EXPECT_EQ(DownloadProgressValue(-5, -7), std::optional<float>(100.0f));
  EXPECT_EQ(DownloadProgressValue(200, 50), std::optional<float>(25.0f));
  // The expected value repeats the function's float division and multiplication in the same order,
  // so exact equality can be asked for.
  EXPECT_EQ(DownloadProgressValue(3, 1), std::optional<float>(1.0f / 3.0f * 100.0f));
  // Beyond 2^31 bytes.
  EXPECT_EQ(DownloadProgressValue(int64_t{8} << 30, int64_t{6} << 30), std::optional<float>(75.0f));
}

TEST(MainFormRulesTest, FormatHms) {
  EXPECT_EQ(FormatHms(0), L"00:00:00");
  // 3725 is 1 x 3600 + 2 x 60 + 5.
  EXPECT_EQ(FormatHms(3725), L"01:02:05");
  EXPECT_EQ(FormatHms(59), L"00:00:59");
  // 360061 seconds leave 61 after 100 hours, so one minute and one second; two digits are a
  // minimum width, not a limit.
  EXPECT_EQ(FormatHms(100 * 3600 + 61), L"100:01:01");
  EXPECT_EQ(FormatHms(-1), L"00:00:00");
}

// Progress depends on the page being shown alone, so it keeps its figures in the busy and paused
// rows, while any one of those three flags turns the speed answer into zeros.
TEST(MainFormRulesTest, TheGameClientsProgressAndSpeedAnswers) {
  // The base for the rows below: each lambda copies it and sets a single flag, so a wrong answer
  // points to that flag.
  PreDownloadFigures shown;
  shown.downloadPageShown = true;
  // Above the 32-bit range, so a narrowed total would not compare equal.
  shown.total = 5000000000;
  shown.done = 1234;
  shown.remainingSeconds = 65;
  shown.speed = 1048576;
  const struct {
    const char* what;
    PreDownloadFigures figures;
    std::pair<int64_t, int64_t> progress;
    std::pair<int64_t, int64_t> speed;
  } kCases[] = {
      {"no download page", PreDownloadFigures{}, {0, 0}, {0, 0}},
      {"the download page transferring", shown, {5000000000, 1234}, {65, 1048576}},
      {"an update busy", [&] { auto f = shown; f.updateBusy = true; return f; }(), {5000000000, 1234}, {0, 0}},
      {"downloads paused", [&] { auto f = shown; f.downloadsPaused = true; return f; }(), {5000000000, 1234}, {0, 0}},
      {"the page paused", [&] { auto f = shown; f.pagePaused = true; return f; }(), {5000000000, 1234}, {0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProgressAnswer(c.figures), c.progress);
    EXPECT_EQ(SpeedAnswer(c.figures), c.speed);
  }
}

}  // namespace
