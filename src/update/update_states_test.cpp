// The factory table filled with the update states.

#include "update/update_states.h"

#include <memory>

#include <gtest/gtest.h>

#include "core/engine_hooks.h"
#include "core/engine_test_support.h"
#include "update/state_factories.h"

namespace {

TEST(UpdateStatesTest, EveryBuiltStateHasItsFactory) {
  ScopedEngineHooks hooks;
  const StateFactories saved = GetStateFactories();
  InstallUpdateStates();
  const StateFactories& factories = GetStateFactories();
  struct Case {
    const StateFactories::ModeFactory* factory;
    StateId id;
  };
  const Case cases[] = {
      {&factories.prepare, kPrepareStateId},           {&factories.requestRemote, kRequestRemoteStateId},
      {&factories.checkVersion, kCheckVersionStateId}, {&factories.requestPatch, kRequestPatchStateId},
      {&factories.downloadFiles, kDownloadFilesStateId},
  };
  for (const Case& c : cases) {
    for (UpdateMode mode : {kLauncherUpdateMode, kGameUpdateMode}) {
      ASSERT_TRUE(*c.factory) << c.id;
      std::unique_ptr<State> state = (*c.factory)(mode);
      ASSERT_TRUE(state);
      EXPECT_EQ(state->GetId(), c.id);
      EXPECT_EQ(state->mode, mode);
    }
  }
  ASSERT_TRUE(GetEngineHooks().makePrepareState);
  EXPECT_EQ(GetEngineHooks().makePrepareState(kLauncherUpdateMode)->GetId(), kPrepareStateId);
  GetStateFactories() = saved;
}

}  // namespace
