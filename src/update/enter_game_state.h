// The resting state of the update engine: every finished game update and
// every launcher check ends here. On entry it offers the restart into a
// staged launcher update or, when the player asked to play, starts the game
// with the MD5 of its "version_map.txt". Then, from the engine tick, it
// asks the main window to reload its news now and then, sends one queued
// report a tick, re-checks the launcher for updates, and checks the servers
// for a newer game version and for a next version to pre-download (the
// check chain: pre-download gate, directory, game map, pre-download map,
// patch list), starting the pre-download when the player asked for it.
//
//   context.SetState(std::make_unique<EnterGameState>());
//   // OnEnter: kMsgRefresh, the notice or the game start
//   // ticks: kMsgRebuildPages every refresh interval, the launcher check every update
//   //        interval, the check chain every pre-download interval
//
// What it promises beyond the plain steps:
// - A game that does not start shows the player STRING_ERROR_CHECK_GAME_FAILED
//   and leaves the launcher visible; only a started game hides it.
// - The chain runs inside one tick (its requests block). While a
//   pre-download state exists it leaves the download manager's server lists
//   as it found them, so the running pre-download keeps its servers.
// - Server replies are read through type checks: a reply that is not an
//   object, or a "version" of an unexpected kind, ends the chain quietly.
// - A pre-download version names a folder, so it is taken only when it is
//   three decimal numbers joined by "_" (IsVersionFolderText, core/version_triple.h).
// - An answer to the launcher-update notice that arrives after this state
//   was replaced does nothing.
//
// Thread rules: Runs on thread 1, like every state (made, entered, ticked,
// called back and freed there). The notice's answer runs on thread 0 and only reads the current state's
// token under the context's state lock, clears launcherStaged, closes the
// main window and starts the replace copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/version_map.h"

// The periods of the state's three timers, in milliseconds.
struct EnterGameIntervals {
  uint32_t refreshMs = 0;      // kMsgRebuildPages
  uint32_t updateMs = 0;       // the launcher re-check
  uint32_t preDownloadMs = 0;  // the check chain
};
// From the settings' RefreshInterval and UpdateInterval (minutes, taken
// when 1 to 99): refresh that many minutes or 8 h; update that many
// minutes or 12 h; pre-download the update minutes or 30, plus one minute.
EnterGameIntervals EnterGameIntervalsOf(int32_t refreshInterval, int32_t updateInterval);

// True when `now` is at least `interval` after `last`, the difference taken
// as unsigned 32-bit (a wrapped clock makes every timer due).
bool TimerDue(uint32_t now, uint32_t last, uint32_t interval);

// The version text of a version map reply: "version" as a string, or the
// text of its "md5" when it is an object. "" for a reply that is not a JSON
// object or holds no such member.
std::string VersionTextOfReply(const std::string& reply);

// The byte count of the pre-download files `update`: for each entry the
// size of its patch when patches are on (`patchOption` above 0) and
// `patches` lists the path, else the entry's own size; summed in 64 bits.
uint64_t PreDownloadSizeOf(const VersionMap& update, const VersionMap& patches, int32_t patchOption);

class EnterGameState : public State {
 public:
  EnterGameState();
  // With a millisecond clock in place of the monotonic one.
  explicit EnterGameState(std::function<uint32_t()> clock);

  StateId GetId() const override { return kEnterGameStateId; }
  void OnEnter(State* previous) override;
  void OnTick() override;
  void OnExit(State* /*next*/) override {}
  void OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                     std::string message) override;

  // The steps of the check chain, each with its reply text.
  void OnGateReply(const std::string& reply);
  void OnDirectoryReply(const std::string& reply);
  void OnRemoteVersionReply(const std::string& reply);
  void OnPreDownloadVersionReply(const std::string& reply);
  void OnPreDownloadPatchListReply(const std::string& reply);
  void FinishPreDownloadCheck();

  // 0 idle, 1 to 5 the request of the chain under way.
  int step() const { return step_; }
  const EnterGameIntervals& intervals() const { return intervals_; }

 private:
  // GetTickCount modulo 0x7FFFFFFF.
  uint32_t Now() const;
  void OfferLauncherRestart();
  void StartGame();
  void StartCheckChain();
  // Copies `servers` into the base list and asks for `name`, as `step`.
  void Request(int step, const std::vector<std::string>& servers, const std::string& name);

  const std::function<uint32_t()> clock_;
  EnterGameIntervals intervals_;
  int step_ = 0;
  std::vector<std::string> downloadAddresses_;
  std::vector<std::string> preDownloadAddresses_;
};
