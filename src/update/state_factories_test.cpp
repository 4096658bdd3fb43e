// Switching states through the factory table, and telling whether a
// continuation's state is still the current one.

#include "update/state_factories.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

class StateFactoriesTest : public ::testing::Test {
 protected:
  StateFactoriesTest() : inside_(scratch_.path()) {}

  // Declared before inside_, whose constructor takes this folder's path; members are destroyed in
  // reverse, so the guard goes before the folder does.
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  StateRecorder made_;
  EngineDriverForTests engine_;
};

TEST_F(StateFactoriesTest, AnEmptyFactoryKeepsTheCurrentState) {
  engine_.SetState(std::make_unique<StandInForTests>(kPrepareStateId, kGameUpdateMode));
  // Starts as true so that the false expected below can only come from the call.
  bool switched = true;
  engine_.Run([&] { switched = SwitchToState(GetStateFactories().checkVersion, kGameUpdateMode); });
  EXPECT_FALSE(switched);
  EXPECT_EQ(CurrentId(), kPrepareStateId);

  GetStateFactories().checkVersion = made_.Mode(kCheckVersionStateId);
  // Asks for the other mode than the replaced state had, so the mode check below cannot pass on a
  // leftover value.
  engine_.Run([&] { switched = SwitchToState(GetStateFactories().checkVersion, kLauncherUpdateMode); });
  EXPECT_TRUE(switched);
  EXPECT_EQ(CurrentId(), kCheckVersionStateId);
  EXPECT_EQ(LauncherContext::Instance().GetCurrentStateInfo().mode, kLauncherUpdateMode);
}

TEST_F(StateFactoriesTest, FailureRoadByMode) {
  made_.InstallAll();
  struct Case {
    UpdateMode mode;
    bool withThirdText;
    StateId next;
    const char* thirdText;
  };
  // The flag matters only on the way to the exception state; the launcher row's empty text is
  // never compared.
  const Case cases[] = {
      {kGameUpdateMode, true, kExceptionStateId, "third"},
      {kGameUpdateMode, false, kExceptionStateId, ""},
      {kLauncherUpdateMode, true, kEnterGameStateId, ""},
  };
  for (const Case& c : cases) {
    auto failing = std::make_unique<StandInForTests>(kDownloadFilesStateId, c.mode);
    failing->errorCode = -3;
    failing->errorText = "Download Failed";
    failing->errorDetail = "data/a.pak";
    // Set in every case, so the empty text expected in the second row shows that the flag held it
    // back.
    failing->thirdText = "third";
    engine_.SetState(std::move(failing));
    engine_.Run([&] { SwitchToFailureState(*LauncherContext::Instance().currentState(), c.withThirdText); });
    EXPECT_EQ(CurrentId(), c.next);
    const StateRecord record = made_.records().back();
    EXPECT_EQ(record.id, c.next);
    if (c.next == kExceptionStateId) {
      EXPECT_EQ(record.failure.errorCode, -3);
      EXPECT_EQ(record.failure.errorText, "Download Failed");
      EXPECT_EQ(record.failure.errorDetail, "data/a.pak");
      EXPECT_EQ(record.failure.thirdText, c.thirdText);
    }
  }
}

TEST_F(StateFactoriesTest, AContinuationKnowsWhetherItsStateIsStillCurrent) {
  uint64_t first = 0;
  engine_.SetState(std::make_unique<StandInForTests>(kCheckVersionStateId, kGameUpdateMode));
  engine_.Run([&] { first = LauncherContext::Instance().currentState()->runToken; });
  bool current = false;
  engine_.Run([&] { current = IsCurrentRun(first); });
  EXPECT_TRUE(current);

  // Replaced by another state, then by a new state of the same id and mode:
  // the first state's continuation belongs to neither.
  engine_.SetState(std::make_unique<StandInForTests>(kExceptionStateId, kGameUpdateMode));
  engine_.SetState(std::make_unique<StandInForTests>(kCheckVersionStateId, kGameUpdateMode));
  engine_.Run([&] { current = IsCurrentRun(first); });
  // The id equals the first state's again, so the false result below must rest on the run token.
  EXPECT_EQ(CurrentId(), kCheckVersionStateId);
  EXPECT_FALSE(current);
}

}  // namespace
