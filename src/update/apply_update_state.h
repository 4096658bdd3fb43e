// The update state that turns the files fetched into "update" into installed
// ones. DownloadFilesState hands over to it once every file of the run is
// there.
//
//   context.versionTable(VersionTable::kUpdateGame) = files;
//   context.SetState(std::make_unique<ApplyUpdateState>(kGameUpdateMode));
//   ... each engine tick applies about one second's worth of files ...
//   // all applied: EnterGameState; a file failed: ExceptionState
//
// Game mode: each file is patched (when a patch was fetched) or taken as
// fetched, moved into the game folder (retried on sharing, lock and access
// errors, with a copy as fallback and, once per run, the holders of a locked
// file asked to end), copied to its second name where the file-name map has
// one, and recorded in "apply_list.txt" at once, so that an interrupted run
// neither fetches nor applies it again. The last slice makes the fetched
// version map current. Launcher mode: the launcher's own files at once, its
// program, browser-runtime and font files staged in "update" for the
// self-replacement.
//
// What it promises beyond that:
// - a patched file replaces the installed one only when its MD5 is the
//   update table's; otherwise it fails, and the next run of the version
//   fetches that file whole (apply_patch_refusals.h);
// - a path of a version map, of the file-name map or of a staged list never
//   leaves the game or the program folder; an unsafe one fails as error 123;
// - a copy replaces a file only once the new content is complete;
// - a file an interrupted run already put in place (its content is the
//   update table's) counts as applied;
// - the staged flags are set only for files staged in full, and the staged
//   lists of an earlier run are kept and merged until the self-replacement
//   has applied them.
//
// Thread rules: Runs on thread 1, like every state (made, entered, ticked
// and freed there). A slice blocks thread 1 for about a second plus the file in hand.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/version_map.h"

class ApplyUpdateState : public State {
 public:
  explicit ApplyUpdateState(UpdateMode mode);

  StateId GetId() const override { return kApplyUpdateStateId; }
  // Posts kMsgRefresh; launcher mode: the whole launcher step; game mode: the
  // work list from the update table, the apply record of the remote version.
  void OnEnter(State* previous) override;
  // Game mode: one slice while pending; then EnterGameState or the failure
  // state. Launcher mode: EnterGameState, after the skin reload when the
  // skin archive changed.
  void OnTick() override;
  void OnExit(State* next) override;

  // One slice of the game step: files until the work list is empty or a
  // second has passed (at least one file). Sets the result at the end.
  void ApplyGameUpdate();
  // The whole launcher step; result 1 or -1.
  void ApplyLauncherUpdate();

  // The millisecond clock of the slices (GetTickCount by default).
  void SetClockForTesting(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
  // Replaces the waits between attempts (a real sleep by default); an empty
  // function restores the real sleep. Must not race with an apply.
  static void SetSleepForTesting(std::function<void(int milliseconds)> sleep);

  const std::deque<std::string>& workList() const { return workList_; }
  int32_t total() const { return total_; }
  const std::vector<std::string>& failures() const { return failures_; }
  const ApplyList& applyRecord() const { return record_; }
  bool occupied() const { return occupied_; }
  const std::string& holderNames() const { return holderNames_; }

 private:
  struct GameRun;
  // Applies one path; true when it is in place.
  bool ApplyGameFile(const GameRun& run, const std::string& path);
  // Patches `source` from the old file; false with the failure recorded.
  bool PatchGameFile(const GameRun& run, const std::string& path, const std::string& source,
                     const std::string& target, const std::string& oldFile, bool* alreadyInPlace);
  // Moves `source` over `target` with the retries; 0 or the last error.
  int MoveIntoPlace(const GameRun& run, const std::string& path, const std::string& source,
                    const std::string& target);
  void AddFailure(const std::string& path, int32_t error);
  void FinishGameRun(const GameRun& run);
  uint32_t NowMs() const;

  std::deque<std::string> workList_;
  int32_t total_ = 0;
  std::vector<std::string> failures_;
  ApplyList record_;
  bool occupied_ = false;
  bool lockedFilesHandled_ = false;
  std::string holderNames_;
  std::function<uint32_t()> clock_;
};

// Error numbers of this step beyond the Windows ones: a patched file whose
// MD5 is not the update table's, and a path that would leave its folder.
inline constexpr int32_t kApplyPatchMismatch = 10001;
inline constexpr int32_t kApplyUnsafePath = 123;
