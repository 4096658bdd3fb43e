/*
 * Checks which actions a start click or an install confirmation sets off, and in what order. The
 * fixture swaps the global free-space hooks for fakes and replaces the other actions with ones
 * that append a line to done_, so the planning rules, the runner and the free-space check run for
 * real. Each test picks the free space, runs a plan and compares done_ with the expected lines;
 * measured_ shows whether a drive was asked about at all.
 */
#include "windows/start_steps.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// The click's steps run with the real free-space check over an injected
// free-space source; the other actions are recorded.
class StartStepsTest : public ::testing::Test {
 protected:
  StartStepsTest() : saved_(GetFreeSpaceHooks()) {
    GetFreeSpaceHooks().askPlayer = [this](FreeSpaceBox box) {
      // A box with literal content is recorded by its text, one with a content id by that id,
      // which is why the expected lines show both forms.
      done_.push_back("box " + (box.contentId.empty() ? os::WideToUtf8(box.content) : box.contentId));
    };
    GetFreeSpaceHooks().text = [](const std::string& id) {
      return id == "STRING_ERROR_NEED_DISKSPACE" ? std::wstring(L"Not enough disk space. %ls needed.")
                                                 : std::wstring();
    };
    context_.SetGamePath(L"/games/Varnholt Game");
    // The real set comes first so that checkDiskSpace stays in place; the assignments below
    // overwrite the other five.
    actions_ = DefaultStartStepActions(context_);
    actions_.createGameFolder = [this] { done_.push_back("folder"); };
    actions_.restartUpdate = [this](bool autoEnter, bool honourDisable) {
      done_.push_back(std::string("restart ") + (autoEnter ? "enter" : "stay") + (honourDisable ? " honour" : ""));
    };
    actions_.report = [this](StartAction action, StartStep::Report report) {
      done_.push_back("report " + StartReportValue(action, report));
    };
    actions_.startGame = [this](int slot) { done_.push_back("start " + std::to_string(slot)); };
    actions_.notice = [this](const std::wstring& id) { done_.push_back("notice " + os::WideToUtf8(id)); };
  }
  // The hooks are global and the fakes capture this fixture, so they must be put back before it
  // goes away.
  ~StartStepsTest() override { GetFreeSpaceHooks() = saved_; }

  // Every drive measured offers `available` bytes (none: not measurable).
  void FreeSpace(std::optional<uint64_t> available) {
    GetFreeSpaceHooks().measure = [this, available](const std::wstring& drive, uint64_t* bytes) {
      measured_.push_back(os::WideToUtf8(drive));
      if (!available) return false;
      *bytes = *available;
      return true;
    };
  }

  // The steps run on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0_{kMainThreadId};
  const FreeSpaceHooks saved_;
  LauncherContext context_;
  StartStepActions actions_;
  std::vector<std::string> done_;
  std::vector<std::string> measured_;
};

TEST_F(StartStepsTest, DownloadClickWithTheFreeSpace) {
  const std::vector<std::string> install = {
      "folder", "restart enter", "report 14", "report click_launch_download_game", "report install",
      "report install"};
  struct Case {
    const char* what;
    std::optional<uint64_t> available;
    bool ran;
    std::vector<std::string> done;
  };
  // The limit is inclusive: exactly 4 GiB passes, while 7 * kGiB / 2, which is 3.5 GiB, gives only
  // the box and ends the run.
  const Case cases[] = {
      {"10 GiB", 10 * kGiB, true, install},
      {"exactly 4 GiB", 4 * kGiB, true, install},
      {"3.5 GiB", 7 * kGiB / 2, false, {"box Not enough disk space.  4.00G needed."}},
      // A drive that cannot be measured never blocks: one notice per drive.
      {"not measurable", std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    done_.clear();
    measured_.clear();
    FreeSpace(c.available);
    EXPECT_EQ(RunStartSteps(PlanStartClick(kTextGetGame, 0, {0}), actions_), c.ran);
    std::vector<std::string> expected = c.done;
    // Here the expected list is two boxes followed by the whole install list, because a failed
    // measurement is announced but does not end the steps.
    if (!c.available) {
      expected.insert(expected.begin(), {"box STRING_ERROR_INVALID_DISKSPACE", "box STRING_ERROR_INVALID_DISKSPACE"});
      expected.insert(expected.end(), install.begin(), install.end());
    }
    EXPECT_EQ(done_, expected);
    ASSERT_FALSE(measured_.empty());
  }
}

TEST_F(StartStepsTest, OtherClicksNeverMeasure) {
  FreeSpace(kGiB);  // short, but only a fresh download asks
  EXPECT_TRUE(RunStartSteps(PlanStartClick(kTextUpdateGame, 0, {0}), actions_));
  EXPECT_EQ(done_, (std::vector<std::string>{"restart enter honour", "report 20", "report click_launch_update_game",
                                             "report update", "report update"}));
  done_.clear();
  // One game running and no free slot: the plan is a lone notice, which still counts as a
  // completed run.
  EXPECT_TRUE(RunStartSteps(PlanStartClick(kTextGetGame, 1, {}), actions_));
  EXPECT_EQ(done_, (std::vector<std::string>{"notice STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"}));
  EXPECT_TRUE(measured_.empty());
}

TEST_F(StartStepsTest, InstallConfirmedIsRefusedOnAShortDrive) {
  FreeSpace(3 * kGiB);
  EXPECT_FALSE(RunStartSteps(PlanInstallConfirmed(), actions_));
  EXPECT_EQ(done_, (std::vector<std::string>{"box Not enough disk space.  4.00G needed."}));
  done_.clear();
  FreeSpace(5 * kGiB);
  EXPECT_TRUE(RunStartSteps(PlanInstallConfirmed(), actions_));
  // Only the first two lines are checked; "stay" shows that autoEnter is false here, unlike the
  // download click's "enter".
  EXPECT_EQ(done_.front(), "folder");
  EXPECT_EQ(done_[1], "restart stay");
}

}  // namespace
