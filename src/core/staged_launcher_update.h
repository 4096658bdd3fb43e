// What the launcher's own update left waiting in "update" for the exit or
// the next start: a new "launcher.exe", browser-engine files, font files,
// the fate of the skin archive, and whether the launcher-update notice may
// still be shown. One record in the launcher context.
//
//   StagedLauncherUpdate& staged = context.stagedUpdate;
//   staged.launcherStaged = true;                        // the apply step, thread 1
//   if (staged.launcherStaged.exchange(false)) Restart();  // the enter-game state
//   if (staged.fontsStaged) RemoveFonts();                // the exit, thread 0
//
// Thread rules: the update states write it on thread 1; the exit path reads
// it on thread 0 after thread 1 has stopped. Every field is atomic; no
// ordering between two of them is relied on.
#pragma once

#include <atomic>
#include <cstdint>

struct StagedLauncherUpdate {
  StagedLauncherUpdate() = default;
  StagedLauncherUpdate(const StagedLauncherUpdate&) = delete;
  StagedLauncherUpdate& operator=(const StagedLauncherUpdate&) = delete;

  // Every field back to its value at construction (also at each engine
  // start).
  void Reset();

  // A new "launcher.exe" waits in "update".
  std::atomic<bool> launcherStaged{false};
  // The launcher-update notice may be shown (once, then cleared).
  std::atomic<bool> launcherUpdateNoticePending{true};
  // Browser-engine files wait in "update".
  std::atomic<bool> cefStaged{false};
  // Font files wait in "update".
  std::atomic<bool> fontsStaged{false};
  // 0 skin archive unchanged; 1 "resources.zip" replaced by the launcher
  // update; -1 "resources.zip" removed.
  std::atomic<int32_t> skinUpdateState{0};
};
