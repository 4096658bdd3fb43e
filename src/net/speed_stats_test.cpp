/*
 * Checks the speed arithmetic on its own and then its use inside a DownloadManager. The manager
 * tests set the clock, the tick and some figures by hand, so no real transfer or waiting is
 * involved. Results are read from three places: the report hooks, which fill ReportLog, the
 * recorded window messages, and the context's download log. Messages are flushed before they are
 * counted.
 */
#include "net/speed_stats.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

using Access = DownloadManagerTestAccess;

TEST(SpeedStatsTest, TheCapIsTheSettingTimes204) {
  EXPECT_EQ(SpeedCapFromSetting(true, 4096), 835584);
  EXPECT_EQ(SpeedCapFromSetting(false, 4096), 0);
  EXPECT_EQ(SpeedCapFromSetting(true, 0), 0);
  EXPECT_EQ(SpeedCapFromSetting(true, -5), 0);
}

TEST(SpeedStatsTest, TheSpeedIsTheMeanOfCutSamplesTimesTheTransfers) {
  std::deque<double> samples(20, 100000.0);
  EXPECT_EQ(AverageSpeed(samples, 3), 300000);
  EXPECT_EQ(AverageSpeed(samples, 0), 100000);
  EXPECT_EQ(AverageSpeed({1.9, 2.9}, 1), 1);  // 1 + 2, then 3 / 2 in integers
  EXPECT_EQ(AverageSpeed({}, 5), 0);
  // Too large for 32 bits, so the sample is held at the maximum instead of being cast.
  EXPECT_EQ(AverageSpeed({1e30}, 1), 2147483647);
  // 2,000,000 bytes left at 300,000 a second are 6.67 seconds, cut to 6.
  EXPECT_EQ(RemainingSeconds(2300000, 300000, 300000), 6);
  EXPECT_EQ(RemainingSeconds(100, 200, 300000), 0);
  EXPECT_EQ(RemainingSeconds(100, 0, 0), 0);
}

TEST(SpeedStatsTest, FiguresAsReportTexts) {
  // Single precision shows here: the exact quotient is about 95367.432, but the nearest float
  // below prints as 95367.430.
  EXPECT_EQ(MegabytesPerSecondText(100000000000), "95367.430");
  EXPECT_EQ(MegabytesPerSecondText(1048576), "1.000");
  EXPECT_EQ(MegabytesPerSecondText(0), "0.000");
  EXPECT_EQ(GigabytesText(1073741824), "1.000");
  // 10 MiB are 0.009765625 GB, rounded by the format to three places.
  EXPECT_EQ(GigabytesText(10485760), "0.010");
  EXPECT_EQ(GigabytesText(-1), "0.000");
}

// Holds one row per hook call, with the arguments in the order the hook receives them.
struct ReportLog {
  std::vector<std::vector<std::string>> steps, details, events;
};

// Runs a manager in a scratch folder with a manual clock and recording hooks. The member order
// matters: inside_ needs scratch_, and window_ and manager_ need context_, so those are declared
// first. The thread role comes before them all and, as members are destroyed in reverse, outlasts
// them. Shutdown is called in the destructor's body, while reports_, which the hooks write to,
// still exists.
class SpeedStatsManagerTest : public ::testing::Test {
 protected:
  SpeedStatsManagerTest() : inside_(scratch_.path()), window_(&context_), manager_(&context_) {
    // Made before Init, which puts the trace log in the save folder; opening a log does not create
    // its folder.
    std::filesystem::create_directories(scratch_.Path("save"));
    manager_.SetClockForTesting(clock_.AsFunction());
    manager_.reports.launcherStep = [this](std::string printInfo, std::string speed, std::string size,
                                           std::string actionType, std::string step, bool sendNow) {
      // The sendNow flag is stored as a word so that it fits in a row of strings.
      reports_.steps.push_back({printInfo, speed, size, actionType, step, sendNow ? "now" : "queued"});
    };
    manager_.reports.launcherDetail = [this](std::string id, std::string speed, std::string size, std::string time) {
      reports_.details.push_back({id, speed, size, time});
    };
    manager_.reports.attributionEvent = [this](std::string name, std::string a, std::string b, std::string c) {
      reports_.events.push_back({name, a, b, c});
    };
    manager_.Init();
  }
  ~SpeedStatsManagerTest() override {
    Access::ClearRunningTasks(manager_);
    manager_.Shutdown();
  }

  // The test's thread drives the manager as thread 1 would.
  nbase::ScopedThreadRoleForTests thread1_{kMiscThreadId};
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  LauncherContext context_;
  MainWindowRecorder window_;
  ManualClock clock_;
  DownloadManager manager_;
  ReportLog reports_;
};

TEST_F(SpeedStatsManagerTest, SamplesBecomeASpeedAtMostOnceASecond) {
  // Three running tasks make the multiplier 3, so samples of 100,000 give a speed of 300,000.
  Access::AddIdleRunningTasks(manager_, 3);
  manager_.totalBytes = 2300000;
  manager_.downloadedBytes = 300000;
  Access::SetTick(manager_, 500);  // less than a second after the last computation (0)
  for (int i = 0; i < 19; ++i) manager_.AddSpeedSample(100000.0);
  window_.Flush();
  EXPECT_EQ(window_.Count(kMsgDownloadSpeed), 0u) << "only stored";
  EXPECT_EQ(manager_.currentSpeedValue(), 0);
  Access::SetTick(manager_, 1000);
  // The 20th sample arrives exactly 1000 ms after the initial 0, which is enough, since just a gap
  // below 1000 is turned away.
  manager_.AddSpeedSample(100000.0);
  EXPECT_EQ(manager_.currentSpeedValue(), 300000);
  EXPECT_EQ(manager_.highestSpeedValue(), 300000);
  EXPECT_EQ(manager_.lowestSpeedValue(), 100000000000) << "30 samples or fewer: no lowest yet";
  EXPECT_EQ(Access::SampledBytes(manager_), 300000);
  // 999 ms after the last computation, so this sample is stored and no second message goes out.
  Access::SetTick(manager_, 1999);
  manager_.AddSpeedSample(100000.0);
  window_.Flush();
  const std::vector<RecordedMessage> posted = window_.Messages(kMsgDownloadSpeed);
  ASSERT_EQ(posted.size(), 1u);
  // wParam carries the remaining seconds, (2300000 − 300000) / 300000 cut to 6, and lParam the
  // speed.
  EXPECT_EQ(posted[0].wParam, 6);
  EXPECT_EQ(posted[0].lParam, 300000);
}

TEST_F(SpeedStatsManagerTest, TheLowestSpeedNeedsMoreThanThirtySamplesAndKeepsItsPath) {
  Access::SetLastProgressPath(manager_, "./update/slow.pak");
  // Too early for a computation, so the first 30 samples just pile up.
  Access::SetTick(manager_, 100);
  for (int i = 0; i < 30; ++i) manager_.AddSpeedSample(5000.0);
  Access::SetTick(manager_, 1100);
  manager_.AddSpeedSample(5000.0);  // the 31st
  // No task is running, and the multiplier is then 1, not 0, which leaves the mean of 5000 as it
  // is.
  EXPECT_EQ(manager_.lowestSpeedValue(), 5000);
  EXPECT_EQ(manager_.lowestSpeedLocation(), "./update/slow.pak");
  // Only the last 60 samples are kept.
  for (int i = 0; i < 100; ++i) manager_.AddSpeedSample(1.0);
  // 131 samples went in; the oldest 71 were dropped.
  EXPECT_EQ(Access::SampleCount(manager_), 60u);
}

TEST_F(SpeedStatsManagerTest, WhilePausedSamplesAreOnlyStored) {
  manager_.TogglePause();
  // Far beyond the one-second pacing, so the pause alone can be what holds the computation back.
  Access::SetTick(manager_, 50000);
  manager_.AddSpeedSample(100000.0);
  EXPECT_EQ(manager_.currentSpeedValue(), 0);
  EXPECT_EQ(Access::SampleCount(manager_), 1u);
  window_.Flush();
  EXPECT_EQ(window_.Count(kMsgDownloadSpeed), 0u);
}

TEST_F(SpeedStatsManagerTest, PausingWithASpeedSendsThePauseReports) {
  manager_.ResetStats();  // startTick := now
  clock_.Advance(10000);  // ten seconds later
  // A speed above 0 is needed for the reports to go out at all. The reported speed is computed
  // anew, 20971520 / 10 = 2097152, which happens to equal this value.
  Access::SetCurrentSpeed(manager_, 2097152);
  Access::SetSampledBytes(manager_, 20971520);  // 20 MiB since the base 0
  manager_.TogglePause();
  EXPECT_TRUE(manager_.paused);
  ASSERT_EQ(reports_.steps.size(), 1u);
  // 2097152 bytes are 2.000 MB, and 20971520 bytes are 0.0195 GB, printed as 0.020.
  EXPECT_EQ(reports_.steps[0], (std::vector<std::string>{"", "2.000", "0.020", "pause", "", "now"}));
  ASSERT_EQ(reports_.details.size(), 1u);
  EXPECT_EQ(reports_.details[0], (std::vector<std::string>{"15", "2.000", "0.020", "10"}));
  ASSERT_EQ(reports_.events.size(), 1u);
  EXPECT_EQ(reports_.events[0], (std::vector<std::string>{"click_launch_pause_game", "2.000", "0.020", "10"}));
  const DownloadLog log = context_.GetDownloadLog();
  EXPECT_EQ(log.downloadSpeed, 2097152u);
  EXPECT_EQ(log.downloadSize, 20971520u);
  EXPECT_EQ(log.downloadTime, 10u);
  window_.Flush();
  const std::vector<RecordedMessage> paused = window_.Messages(kMsgDownloadPaused);
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_EQ(paused[0].wParam, 0);
  // lParam is the new state: 1 for paused, 0 for running again.
  EXPECT_EQ(paused[0].lParam, 1);
}

TEST_F(SpeedStatsManagerTest, PausingWithoutASpeedSendsNoReportButTheMessage) {
  manager_.TogglePause();
  EXPECT_TRUE(reports_.steps.empty());
  EXPECT_TRUE(reports_.details.empty());
  EXPECT_TRUE(reports_.events.empty());
  window_.Flush();
  EXPECT_EQ(window_.Count(kMsgDownloadPaused), 1u);
}

TEST_F(SpeedStatsManagerTest, ContinuingResetsTheStatisticsAndReports) {
  manager_.TogglePause();
  // Set after the pause, so the pause itself had no speed and sent no report. The first rows below
  // therefore belong to continuing.
  Access::SetCurrentSpeed(manager_, 5000);
  clock_.Set(777777);
  manager_.TogglePause();  // continues
  EXPECT_FALSE(manager_.paused);
  EXPECT_EQ(manager_.currentSpeedValue(), 0);
  EXPECT_EQ(manager_.lowestSpeedValue(), 100000000000);
  EXPECT_EQ(manager_.startTick, 777777u);
  ASSERT_EQ(reports_.details.size(), 1u);
  // Continuing reports the event with empty figures.
  EXPECT_EQ(reports_.details[0], (std::vector<std::string>{"16", "", "", ""}));
  ASSERT_EQ(reports_.events.size(), 1u);
  EXPECT_EQ(reports_.events[0], (std::vector<std::string>{"click_launch_continue_download_game", "", "", ""}));
  window_.Flush();
  const std::vector<RecordedMessage> paused = window_.Messages(kMsgDownloadPaused);
  ASSERT_EQ(paused.size(), 2u);
  EXPECT_EQ(paused[1].lParam, 0);
}

TEST_F(SpeedStatsManagerTest, ARunShorterThanASecondReportsTheCurrentSpeed) {
  manager_.ResetStats();
  // Half a second is cut to 0 elapsed seconds, so the 3000 bytes are not divided and the current
  // speed is reported.
  clock_.Advance(500);
  Access::SetCurrentSpeed(manager_, 1048576);
  Access::SetSampledBytes(manager_, 3000);
  manager_.ReportSpeed("done");
  ASSERT_EQ(reports_.steps.size(), 1u);
  EXPECT_EQ(reports_.steps[0][1], "1.000");
  EXPECT_EQ(reports_.steps[0][3], "done");
  // No speed: no report.
  Access::SetCurrentSpeed(manager_, 0);
  manager_.ReportSpeed("done");
  EXPECT_EQ(reports_.steps.size(), 1u);
}

// The log starts with 5000 bytes and 100 seconds. With 4000 bytes sampled, the fetched amount is
// −1000 and the speed −1000 / 3 = −333; both are shown as 0.000. The log's size is replaced by
// 4000, its speed is held at 0, and its time grows to 100 + 3 = 103.
TEST_F(SpeedStatsManagerTest, ASummaryWithoutASpeedStillCountsWhenAsked) {
  context_.EditDownloadLog([](DownloadLog& log) {
    log.downloadSize = 5000;
    log.downloadTime = 100;
  });
  manager_.ResetStats();
  clock_.Advance(3000);
  Access::SetSampledBytes(manager_, 4000);  // below the base: no negative figures
  // The false lets the summary through although ResetStats left the current speed at 0.
  manager_.ReportSummary("23", "apply_update_game_success", false);
  ASSERT_EQ(reports_.details.size(), 1u);
  EXPECT_EQ(reports_.details[0], (std::vector<std::string>{"23", "0.000", "0.000", "3"}));
  ASSERT_EQ(reports_.events.size(), 1u);
  EXPECT_EQ(reports_.events[0][0], "apply_update_game_success");
  const DownloadLog log = context_.GetDownloadLog();
  EXPECT_EQ(log.downloadSize, 4000u);
  EXPECT_EQ(log.downloadTime, 103u);
  EXPECT_EQ(log.downloadSpeed, 0u);
  // With the flag and no speed, nothing.
  manager_.ReportSummary("17", "download_game_finish", true);
  EXPECT_EQ(reports_.details.size(), 1u);
}

TEST_F(SpeedStatsManagerTest, ASpeedLimitChangeFromAnotherThreadRunsOnThreadOne) {
  TestFrameworkThread engine(1);
  // While thread 1 runs, its members run there.
  engine.Run([this] { manager_.AddSpeedSample(10.0); });
  manager_.UpdateSpeedLimit(kDownloadModePreDownload);  // posted; another mode: nothing
  // An empty task gives the posted change its turn on the engine thread before the count is read.
  engine.Run([] {});
  EXPECT_EQ(Access::SampleCount(manager_), 1u);
  manager_.UpdateSpeedLimit(kDownloadModeGame);  // posted; the mode in force: samples dropped
  engine.Run([] {});
  EXPECT_EQ(Access::SampleCount(manager_), 0u);
}

}  // namespace
