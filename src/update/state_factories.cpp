/*
 * Makes the next state through a replaceable table and hands it to the launcher context. Both
 * switch functions build the new state before they touch the current one, so when they return
 * false the current state is still in place.
 */
#include "update/state_factories.h"

#include <utility>

#include "core/launcher_context.h"
#include "platform/base/thread_check.h"

StateFactories& GetStateFactories() {
  // A local static is built on the first call, so the table exists whenever it is asked for, even
  // during the construction of other statics.
  static StateFactories factories;
  return factories;
}

bool SwitchToState(const StateFactories::ModeFactory& factory, UpdateMode mode) {
  NBASE_CHECK_THREAD(1);
  if (!factory) return false;
  std::unique_ptr<State> next = factory(mode);
  if (!next) return false;
  LauncherContext::Instance().SetState(std::move(next));
  return true;
}

bool SwitchToFailureState(const State& failed, bool withThirdText) {
  NBASE_CHECK_THREAD(1);
  const StateFactories& factories = GetStateFactories();
  std::unique_ptr<State> next;
  if (failed.mode != kLauncherUpdateMode) {
    if (!factories.exception) return false;
    // The texts are copied, since the failed state may be gone before the new one uses them.
    StateFailure failure;
    failure.errorCode = failed.errorCode;
    failure.errorText = failed.errorText;
    failure.errorDetail = failed.errorDetail;
    if (withThirdText) failure.thirdText = failed.thirdText;
    next = factories.exception(std::move(failure));
  } else {
    if (!factories.enterGame) return false;
    next = factories.enterGame();
  }
  if (!next) return false;
  // `failed` may be freed by this call; nothing of it is read afterwards.
  LauncherContext::Instance().SetState(std::move(next));
  return true;
}

bool IsCurrentRun(uint64_t runToken) {
  NBASE_CHECK_THREAD(1);
  const State* current = LauncherContext::Instance().currentState();
  // Without a current state the answer is false for any token.
  return current != nullptr && current->runToken == runToken;
}
