// The first state of every update run, in both modes. On entry it stops a
// background pre-download that is fetching files, collects the local files
// whose MD5 must be computed (only when the local version map is missing or
// unreadable, plus "launcher.exe" in launcher mode), and asks the directory
// service for the download servers and options; the request blocks, so the
// answer is in before OnEnter returns. Its first tick hashes the collected
// files into the local version table (posting kMsgCheckProgress with 0..90) and
// hands over to the version check when the answer carried the remote game map
// ("CDN"), else to the remote map request; a failed answer leads to the
// error state (game mode) or to the game (launcher mode).
//
//   LauncherContext::Instance().SetState(std::make_unique<PrepareState>(kGameUpdateMode));
//   ... the engine ticks it once ...
//
// What it takes from the directory reply is checked first: an empty address
// list, a remote map with an entry or version that could leave its folder,
// fail the run with an error text (directory_reply.h).
//
// Thread rules: Runs on thread 1, like every state.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/version_tables.h"

class PrepareState : public State {
 public:
  explicit PrepareState(UpdateMode mode);
  ~PrepareState() override;

  StateId GetId() const override { return kPrepareStateId; }
  void OnEnter(State* previous) override;
  void OnTick() override;
  // Empties the queue.
  void OnExit(State* next) override;
  void OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                     std::string message) override;

  // The directory answer's readers of the two modes; each sets the result.
  void ParseGameDirectoryReply(int32_t code, const std::string& url, const std::string& answer,
                               const std::string& message);
  void ParseLauncherDirectoryReply(int32_t code, const std::string& answer);

  // Fill the table names, map paths and the queue of the mode.
  void ScanLauncherFiles();
  void ScanGameFiles();

  // For tests and the engine's progress: what was queued.
  int32_t total() const { return total_; }
  size_t queued() const { return queue_.size(); }
  bool mapReceived() const { return mapReceived_; }

 private:
  // Stops a pre-download that is running and empties its slot.
  void StopPreDownload();
  // Hashes the whole queue into the local table.
  void HashQueue();
  // Queues every file below `root` (the root folder), skipping `exclusions`.
  void QueueFolder(const std::string& root, const std::vector<std::string>& exclusions);
  // A game-mode failure with its texts; the answer is saved when long.
  void FailWithAnswer(const std::string& errorText, const std::string& answer);

  VersionTable localTable_ = VersionTable::kLocalGame;
  VersionTable remoteTable_ = VersionTable::kRemoteGame;
  std::wstring localMapPath_;
  std::wstring tmpMapPath_;
  std::string rootFolder_;
  bool mapReceived_ = false;
  int32_t total_ = 0;
  std::deque<std::string> queue_;
};

// The sentence shown instead of a long directory answer, which is saved to
// "exception/response.txt".
inline constexpr char kSavedAnswerDetail[] = "The information has been saved to file:exception/response.txt";
// Answers longer than this many bytes are saved instead of shown.
inline constexpr size_t kMaxShownAnswerBytes = 128;

// The check progress after one more file was hashed: (1 - remaining /
// total) * 90 in single precision, truncated.
int64_t HashProgressPercent(size_t remaining, int32_t total);
