// The state that fetches the remote version map when the directory answer
// did not carry it: "version_map.txt" (game) or "launcher_version_map.txt"
// (launcher) from the download servers, into the remote table of the mode
// and, unchanged, into the temporary map file that marks an unfinished
// update. Its first tick hands over to the version check, or to the failure
// state of the mode.
//
//   context.SetState(std::make_unique<RequestRemoteState>(kGameUpdateMode));
//   // OnEnter: kMsgRefresh (0, 0), the blocking request, kMsgCheckProgress (0, 95)
//   // first tick: CheckVersionState, or ExceptionState with the error texts
//
// The map is checked where it enters: an entry whose path could leave its
// folder, a malformed digest or size, or a version text that is not a plain
// folder name fails the state ("Load Failed:" and the reason, the answer as
// detail) and nothing of it is kept. A temporary map that cannot be written
// fails it too ("Save Failed:" and the path), since the finished update
// could not replace the installed map otherwise.
//
// Thread rules: Runs on thread 1, like every state.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "core/version_tables.h"

class RequestRemoteState : public State {
 public:
  explicit RequestRemoteState(UpdateMode mode);

  StateId GetId() const override { return kRequestRemoteStateId; }
  void OnEnter(State* previous) override;
  void OnTick() override;
  void OnExit(State* next) override;
  void OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                     std::string message) override;

 private:
  // The failure of a map whose version text cannot name a folder.
  void RefuseVersionText(const std::string& answer);

  // The remote table of the mode and the temporary map file (empty in game
  // mode without a game folder).
  VersionTable table_ = VersionTable::kRemoteGame;
  std::wstring tmpMapPath_;
};
