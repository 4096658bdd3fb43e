// The state that fetches the list of patches for the local version:
// "patch_list.txt" in the patch folder of the mode (State::BuildPatchUrl)
// into the patch table of the mode. Whatever the answer, its first tick hands
// over to DownloadFilesState; a patch list the servers do not have, or one
// that is no valid version map, leaves the patch table empty and every file
// is then fetched whole.
//
//   context.SetState(std::make_unique<RequestPatchState>(kGameUpdateMode));
//   // OnEnter: the patch table emptied, the blocking request; no message
//   // first tick: DownloadFilesState
//
// A version that does not name one plain folder makes no request (the state
// fails with "Invalid patch folder" and goes on the same way). A refused
// list keeps its reason: "Request Failed:" or "Load Failed:" and the
// message, with the URL or the answer as detail.
//
// Thread rules: Runs on thread 1, like every state.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "core/version_tables.h"

class RequestPatchState : public State {
 public:
  explicit RequestPatchState(UpdateMode mode);

  StateId GetId() const override { return kRequestPatchStateId; }
  void OnEnter(State* previous) override;
  void OnTick() override;
  void OnExit(State* next) override;
  void OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                     std::string message) override;

 private:
  // "_game_patch_version_" or "_launcher_patch_version_".
  VersionTable patchTable_ = VersionTable::kGamePatch;
};
