/*
 * Fills the factory table and two engine hooks with functions that each build a new state when
 * called. The states themselves are not made here. Each call overwrites the entries, so a test
 * that wants its own factory must set it after this one.
 */
#include "update/update_states.h"

#include <memory>
#include <utility>

#include "core/engine_hooks.h"
#include "update/apply_update_state.h"
#include "update/check_version_state.h"
#include "update/download_files_state.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"
#include "update/pre_download_state.h"
#include "update/prepare_state.h"
#include "update/request_patch_state.h"
#include "update/request_remote_state.h"
#include "update/state_factories.h"

namespace {

// T needs a constructor taking an UpdateMode. The written return type lets the unique_ptr<T>
// convert to a pointer to State.
template <typename T>
StateFactories::ModeFactory MakeFactory() {
  return [](UpdateMode mode) -> std::unique_ptr<State> { return std::make_unique<T>(mode); };
}

}  // namespace

void InstallUpdateStates() {
  StateFactories& factories = GetStateFactories();
  factories.prepare = MakeFactory<PrepareState>();
  factories.requestRemote = MakeFactory<RequestRemoteState>();
  factories.checkVersion = MakeFactory<CheckVersionState>();
  factories.requestPatch = MakeFactory<RequestPatchState>();
  factories.downloadFiles = MakeFactory<DownloadFilesState>();
  factories.applyUpdate = MakeFactory<ApplyUpdateState>();
  factories.enterGame = []() -> std::unique_ptr<State> { return std::make_unique<EnterGameState>(); };
  factories.exception = [](StateFailure failure) -> std::unique_ptr<State> {
    return std::make_unique<ExceptionState>(std::move(failure));
  };
  EngineHooks& hooks = GetEngineHooks();
  // Takes its value from the table, so `factories.prepare` must be filled first.
  hooks.makePrepareState = factories.prepare;
  hooks.makePreDownloadState = []() -> std::unique_ptr<State> { return std::make_unique<PreDownloadState>(); };
}
