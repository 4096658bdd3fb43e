// The factory table filled with the update states.

#include "update/update_states.h"

#include <memory>

#include <gtest/gtest.h>

#include "core/engine_hooks.h"
#include "testing/support/engine_test_support.h"
#include "update/state_factories.h"

namespace {

// Calls each factory and checks the id of the state it makes, which catches two entries swapped in
// the table.
TEST(UpdateStatesTest, EveryBuiltStateHasItsFactory) {
  ScopedEngineHooks hooks;
  // A copy rather than a reference, so the last line can put back what the table held before the
  // install.
  const StateFactories saved = GetStateFactories();
  InstallUpdateStates();
  const StateFactories& factories = GetStateFactories();
  struct Case {
    // Points into the live table, so the loop calls the installed entries themselves.
    const StateFactories::ModeFactory* factory;
    StateId id;
  };
  const Case cases[] = {
      {&factories.prepare, kPrepareStateId},           {&factories.requestRemote, kRequestRemoteStateId},
      {&factories.checkVersion, kCheckVersionStateId}, {&factories.requestPatch, kRequestPatchStateId},
      {&factories.downloadFiles, kDownloadFilesStateId}, {&factories.applyUpdate, kApplyUpdateStateId},
  };
  for (const Case& c : cases) {
    // Both modes are tried, as a factory that ignored its argument would still pass with one of
    // them.
    for (UpdateMode mode : {kLauncherUpdateMode, kGameUpdateMode}) {
      // Checked before the call, because an empty entry cannot be called.
      ASSERT_TRUE(*c.factory) << c.id;
      std::unique_ptr<State> state = (*c.factory)(mode);
      ASSERT_TRUE(state);
      EXPECT_EQ(state->GetId(), c.id);
      EXPECT_EQ(state->mode, mode);
    }
  }
  ASSERT_TRUE(GetEngineHooks().makePrepareState);
  EXPECT_EQ(GetEngineHooks().makePrepareState(kLauncherUpdateMode)->GetId(), kPrepareStateId);
  // The states of the end of a run are always game mode.
  ASSERT_TRUE(factories.enterGame && factories.exception);
  EXPECT_EQ(factories.enterGame()->GetId(), kEnterGameStateId);
  EXPECT_EQ(factories.enterGame()->mode, kGameUpdateMode);
  StateFailure failure;
  // The code and text set here must come out of the new state unchanged, which shows that the
  // factory hands the failure on.
  failure.errorCode = -4;
  failure.errorText = "Download Failed:";
  std::unique_ptr<State> exception = factories.exception(failure);
  EXPECT_EQ(exception->GetId(), kExceptionStateId);
  EXPECT_EQ(exception->errorCode, -4);
  EXPECT_EQ(exception->errorText, "Download Failed:");
  ASSERT_TRUE(GetEngineHooks().makePreDownloadState);
  EXPECT_EQ(GetEngineHooks().makePreDownloadState()->GetId(), kPreDownloadStateId);
  GetStateFactories() = saved;
}

}  // namespace
