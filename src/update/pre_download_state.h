// The background pre-download: fetches, before it is released, the files of
// the next game version into "./update/predownload/<version>", each under
// its MD5 text as file name, so that the game update of that version later
// takes them from disk (predownloaded_file.h). It lives in the context's
// pre-download slot, not as the current state: the engine ticks it after the
// current state, and the pre-download callbacks (state_callbacks.h) reach it
// whatever the current state is.
//
//   context.StartPreDownload();   // thread 1: a new PreDownloadState in the slot
//   // ticks: the pre-download gate (or the directory), "version_map.txt" of
//   // the pre-download servers, the patch list, the patch-suffix probe, the
//   // downloads, then the end: kMsgPreDownloadPage (3, 0) when every file
//   // is there, kMsgPreDownloadPage (1, 0) to offer a pre-download the
//   // player has not asked for yet, or the error box; the state then leaves
//   // the slot by itself.
//
// The steps: 0 idle, 1 gate, 2 directory, 3 remote version map, 4 patch
// list, 5 probe and downloads, 6 finish, 7 error. "tmp_predownload_version_
// map.txt" in the version's folder marks a pre-download under way; it is
// renamed to "predownload_version_map.txt" once nothing is left to fetch.
//
// What it promises beyond the plain steps:
// - The version text names a folder only when it is three decimal numbers
//   joined by "_"; any other version ends with "PreDlc check failed:-2".
// - Every path and MD5 of the files to fetch is checked before anything is
//   queued; a bad entry ends the run with the path as detail.
// - Two entries with the same content share one local file, fetched once.
// - The version's record is written atomically, and a failed write or
//   rename is an error, never a finished pre-download.
// - An error end cancels the transfers this state queued, and no others;
//   the files already fetched stay with their resume records for the next
//   run. Leaving during the downloads (the prepare state of a game update,
//   the stop request) cancels the transfers too.
// - The error box's answer stops only the run that showed it.
//
// Thread rules: Runs on thread 1, like every state (made, entered, ticked,
// called back and freed there). step() may be read from any thread under the context's
// state lock (WithStatesLocked); it is an atomic. The error box's answer
// runs on thread 0 and only posts to thread 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/state.h"
#include "core/version_map.h"

class PreDownloadState : public State {
 public:
  // The steps.
  static constexpr int kIdle = 0;
  static constexpr int kGate = 1;
  static constexpr int kDirectory = 2;
  static constexpr int kRemoteVersion = 3;
  static constexpr int kPatchList = 4;
  static constexpr int kDownloads = 5;
  static constexpr int kFinish = 6;
  static constexpr int kError = 7;

  // Always game mode.
  PreDownloadState();

  StateId GetId() const override { return kPreDownloadStateId; }
  // Makes "./update/predownload", step 1, posts kMsgPreDownloadPage (2, 0).
  void OnEnter(State* previous) override;
  void OnTick() override;
  // During the downloads: every transfer cancelled (their resume files
  // stay). Then step, remaining and result 0.
  void OnExit(State* next) override;
  void OnFileDownloaded(int32_t code, std::string fileName, std::string message) override;
  void OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                     std::string message) override;
  void OnCheckDone(int32_t code, std::string url, bool found, std::string message) override;
  void OnProgress(double speed) override;
  bool IsDownloadingFiles() const override { return step() == kDownloads; }

  // The replies of steps 2 and 3.
  void ParseGateReply(const std::string& reply);
  void ParseRemoteVersionReply(const std::string& reply);
  // Queues the files of "_update_predownload_version_" (patches where the
  // patch list has them) and posts kMsgDownloadProgress and kMsgPreDownloadPage
  // (2, 1).
  void StartDownloads();
  // Step 5 with nothing pending: once every file is in, the record is
  // completed and step 6 follows.
  void CompleteDownload();
  // Step 6: the page of the outcome, then the state leaves the slot.
  void Finish();

  int step() const { return step_.load(); }
  // Files queued and not yet finished well.
  int32_t remaining() const { return remaining_; }
  // The comparison found files to fetch that are not downloaded yet.
  bool hasFiles() const { return hasFiles_; }

 private:
  void GoTo(int step);
  // step 7 with the failure's code and texts.
  void Fail(int32_t code, const std::string& text, const std::string& detail);
  // The version's folder: "./update/predownload/<wanted version>".
  std::string VersionFolder() const;
  // "tmp_predownload_version_map.txt" becomes "predownload_version_map.txt"
  // when it is there; false when the rename failed.
  bool PromoteRecord();
  // Step 7 with result below 0.
  void ErrorEnd();

  std::atomic<int> step_{kIdle};
  int32_t remaining_ = 0;
  bool hasFiles_ = false;
};
