// The update state that fetches every file of the update table into the
// folder "update" beside the program, each whole or as a binary patch, and
// hands over to the apply state once all have arrived. In game mode it first
// asks the servers which patch suffix they offer ("ZELT.exe.patch" present:
// ".patch", else ".zvdiff") and takes over the files that the background
// pre-download of the same game version already holds.
//
//   context.versionTable(VersionTable::kUpdateGame) = files;   // the version check's diff
//   context.SetState(std::make_unique<DownloadFilesState>(kGameUpdateMode));
//   ... engine ticks: the transfers run on the pump, the state counts them ...
//   // every file done: ApplyUpdateState; a failure: the failure state
//
// What it promises:
// - Every path of the update table is checked before anything is queued: a
//   path that would leave "update", or an entry without a valid MD5, fails
//   the state with an error text naming the fault and the path as detail.
// - A game update never writes the game map's "launcher.exe": that path is
//   where a staged launcher waits, so it is left out (the apply state leaves
//   it out too).
// - Sizes are summed in 64 bits; sizes and digests are judged by the
//   download manager's rules (a size of 0 is checked against the MD5 of no
//   bytes, a negative one refused).
// - A failure keeps the download manager's code and message; a local file
//   held by another process names that file with "(Occupied)" and carries
//   the occupied-file notice as its third text.
//
// Thread rules: Runs on thread 1, like every state (made, entered, ticked,
// called back and freed there). The pre-download notice box is shown on thread 0 and its
// answer only posts a window message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"

class DownloadFilesState : public State {
 public:
  explicit DownloadFilesState(UpdateMode mode);

  StateId GetId() const override { return kDownloadFilesStateId; }
  // Game mode: the patch-suffix probe, whose answer queues the downloads;
  // launcher mode: the downloads at once.
  void OnEnter(State* previous) override;
  // A failure: the failure state. All queued files done: the "done" speed
  // report, the summary (game mode), then the apply state of this mode.
  void OnTick() override;
  void OnExit(State* next) override;
  void OnFileDownloaded(int32_t code, std::string fileName, std::string message) override;
  void OnCheckDone(int32_t code, std::string url, bool found, std::string message) override;

  // Queues the update table's files (taking pre-downloaded ones over) and
  // posts kMsgRefresh (0, 0) before and kMsgDownloadProgress (total, present)
  // after.
  void StartDownloads();

  // Files handed to the download manager in this run, and those of them
  // that finished well.
  int32_t queued() const { return queued_; }
  int32_t done() const { return done_; }

 private:
  // One file of the run: its name in "update" (the update table's path, or
  // that path with the patch suffix), its request name, and the MD5 and size
  // of what is fetched.
  struct PlannedFile {
    std::string name;
    std::string remote;
    std::string md5;
    int64_t size = 0;
  };
  // The files of the update table in key order, every one checked; false,
  // with the failure recorded, when an entry cannot be fetched safely.
  bool PlanFiles(std::vector<PlannedFile>* files);
  void Fail(int32_t code, const std::string& text, const std::string& detail);

  int32_t queued_ = 0;
  int32_t done_ = 0;
};

// The text between the first ":(" ("open:(", "mkdir:(") and the last ")
// failed" of a download manager's message, when both are there in that
// order with at least one character between them; otherwise the whole
// message.
std::string OccupiedPathOfMessage(const std::string& message);

// The Windows error number after the last ":" of a message that holds
// "failed,errno:"; -1 when the message holds no such number.
int32_t ErrorNumberOfMessage(const std::string& message);
