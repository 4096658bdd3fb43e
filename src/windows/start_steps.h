// Runs what the start button (or the install-path window's confirmation)
// sets going: the steps windows/start_button_rules.h plans, in their order,
// through a set of actions that do the real work.
//
//   StartStepActions actions = DefaultStartStepActions(context);
//   RunStartSteps(PlanStartClick(textId, running, freeSlots), actions);
//
// Tests put recording actions in place of the real ones (the free-space
// check keeps its own seam, core/free_space.h).
//
// Thread rules: Runs on thread 0 (the window's handlers). The actions only post:
// the restart and the reports go to thread 1, the boxes to thread 0's
// later tasks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows/start_button_rules.h"

class LauncherContext;

struct StartStepActions {
  // False when the drive is short (a box tells the player) and the steps end.
  std::function<bool()> checkDiskSpace;
  std::function<void()> createGameFolder;
  std::function<void(bool autoEnter, bool honourDisable)> restartUpdate;
  std::function<void(StartAction action, StartStep::Report report)> report;
  std::function<void(int slot)> startGame;
  std::function<void(const std::wstring& noticeId)> notice;
};

// The real actions over `context` (which must outlive them):
// - checkDiskSpace: CheckDiskSpace with no follow-up;
// - createGameFolder: CreateDirTreeW of the game folder;
// - restartUpdate: LauncherContext::RestartUpdate;
// - report: ReportLauncherDetail (the action id), ReportAttributionEvent
//   (the event), ReportUiClick ("click_button", the action),
//   ReportLauncherStep (the step, queued), other arguments empty;
// - startGame: the MD5 of the game folder's "version_map.txt"; when it can
//   be read, LauncherContext::StartGame in that slot and then kMsgHideWindow
//   whatever the start's outcome; when not, the notice
//   STRING_ERROR_CHECK_GAME_FAILED;
// - notice: ShowMsgBox over the main window, title STRING_ERROR_NOTICE, the
//   content, the single button STRING_CONFIRM, no callback.
StartStepActions DefaultStartStepActions(LauncherContext& context);

// Runs the steps in order; a free-space check that fails ends them. False
// when it did.
bool RunStartSteps(const std::vector<StartStep>& steps, const StartStepActions& actions);
