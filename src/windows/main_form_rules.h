// What the main window decides from the engine's state and the numbers its
// messages carry, as pure functions; the window code around them reads the
// launcher context and does the kit calls.
//
//   if (IsIdleForRestart(context.GetCurrentStateInfo())) context.RestartUpdateCheck();
//   if (std::optional<float> value = DownloadProgressValue(total, done)) progress->SetValue(*value);
//
// Thread rules: none (pure).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/launcher_context.h"

// No current state, or a game-mode state whose id is not 1 to 6 (the
// enter-game or the error state): a show request (kMsgShowWindow) may then
// start a new check or game update. A launcher-mode state, or a game-mode state
// with an id from 1 to 6, is left alone.
bool IsIdleForRestart(const StateInfo& current);

// Closing would interrupt an update: the current state is in launcher mode,
// or in game mode with an id from 1 to 6, or a pre-download state exists.
bool IsUpdateUnderway(const StateInfo& current, const StateInfo& preDownload);

// The asset page's progress bar for a download progress message
// (kMsgDownloadProgress): nothing when done exceeds the total; 100 when the
// total is 0 or less; else done / total x 100 in single precision.
std::optional<float> DownloadProgressValue(int64_t total, int64_t done);

// Remaining seconds as "hh:mm:ss" (hours not cut at 24); below 0 counts
// as 0.
std::wstring FormatHms(int64_t seconds);

// What the pre-download progress page tells the game client: its figures
// while it is the page shown and it is transferring, else (0, 0).
struct PreDownloadFigures {
  bool downloadPageShown = false;
  // An update state with id 1, 2, 3, 5 or 6 is current (either mode).
  bool updateBusy = false;
  // The download manager is paused.
  bool downloadsPaused = false;
  // The page shows its paused state (its status is below 0).
  bool pagePaused = false;
  int64_t total = 0;
  int64_t done = 0;
  int64_t remainingSeconds = 0;
  int64_t speed = 0;
};

// The answer to kMsgGameAskProgress: kMsgPreDownloadProgress (total, done) of
// the download page when it is shown, else (0, 0).
std::pair<int64_t, int64_t> ProgressAnswer(const PreDownloadFigures& figures);
// The answer to kMsgGameAskSpeed: kMsgPreDownloadSpeed (remaining seconds,
// speed) of the download page when it is shown and neither an update state is
// busy, nor the downloads nor the page are paused; else (0, 0).
std::pair<int64_t, int64_t> SpeedAnswer(const PreDownloadFigures& figures);
