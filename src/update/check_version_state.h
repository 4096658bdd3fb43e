// The version check: compares the local and the remote version table of the
// mode into the table of files to fetch, takes out what an interrupted apply
// step already put in place, and decides what comes next:
// - files to fetch: the patch list (patches on and a version to patch from)
//   or the download, in game mode only after the free-space check;
// - nothing to fetch: the temporary map becomes the installed map, the local
//   version is read again, and EnterGameState follows (after a skin reload
//   when the launcher's update removed the skin archive).
//
//   context.SetState(std::make_unique<CheckVersionState>(kGameUpdateMode));
//   // OnEnter: kMsgRefresh (0, 0), the diff, kMsgCheckProgress (0, 100); result 1
//   // first tick: the decision above
//
// When the game drive is short of space the player is asked, and
// ExceptionState (without its dialog) is current meanwhile. The answer
// CONTINUE resumes the update at the patch list or the download, but only
// while that exception state is still current; an answer that comes after
// the engine moved on does nothing. The skin reload's continuation likewise
// switches only while this state is current.
//
// The game map's "launcher.exe" is never fetched by a game update (see
// DropStagedLauncherEntry). A temporary map that cannot replace the
// installed map fails the state ("Save Failed:" and the path).
//
// Thread rules: Runs on thread 1, like every state. The free-space answer arrives on
// thread 0 and is handed back to thread 1 as a posted task; the skin reload
// runs on thread 0 and returns the same way.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"
#include "core/version_tables.h"

class CheckVersionState : public State {
 public:
  explicit CheckVersionState(UpdateMode mode);

  StateId GetId() const override { return kCheckVersionStateId; }
  void OnEnter(State* previous) override;
  void OnTick() override;
  // Empties the delete list.
  void OnExit(State* next) override;

 private:
  // Takes the apply record (game) or the removed skin archive (launcher)
  // into account.
  void TakeEarlierWork();
  // Files to fetch: the free-space check (game mode), then the next state.
  void GoFetch();
  // Nothing to fetch: the installed map replaced, the version re-read and
  // EnterGameState. False when the map could not be replaced.
  bool Finish();

  VersionTable localTable_ = VersionTable::kLocalGame;
  VersionTable remoteTable_ = VersionTable::kRemoteGame;
  VersionTable updateTable_ = VersionTable::kUpdateGame;
  VersionTable patchTable_ = VersionTable::kGamePatch;
  std::wstring tmpMapPath_;
  std::wstring mapPath_;
  // The paths the local table holds and the remote one no longer does.
  std::vector<std::string> deleteList_;
};
