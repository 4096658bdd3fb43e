/*
 * Decides what the start button shows and lists the steps that a refresh, a click or an install
 * confirmation sets going. The functions only build data: the caller applies the decision and runs
 * the steps in list order, so the order of the pushes is the order of the effects. A refresh looks
 * at a busy update state first and at the installed files after that. The text id it picks is also
 * the input of the next click, which chooses its plan by that id.
 */
#include "windows/start_button_rules.h"

namespace {

StartStep Restart(bool autoEnter, bool honourDisable) {
  StartStep step;
  step.kind = StartStep::Kind::kRestartUpdate;
  step.autoEnter = autoEnter;
  step.honourDisable = honourDisable;
  return step;
}

StartStep OfKind(StartStep::Kind kind) {
  StartStep step;
  step.kind = kind;
  return step;
}

void Append(std::vector<StartStep>* steps, const std::vector<StartStep>& more) {
  steps->insert(steps->end(), more.begin(), more.end());
}

// The ids 1 to 3 (prepare, remote map, version check) show the file check.
int BusyPage(StateId id) {
  // The range test decides the page: id 3 gives the check page, id 4 the download page. An id past
  // the busy range, such as a launcher pass in its enter-game state, gives the download page too.
  return id >= kPrepareStateId && id <= kCheckVersionStateId ? kAssetPageCheck : kAssetPageDownload;
}

}  // namespace

std::vector<StartStep> StartReports(StartAction action) {
  std::vector<StartStep> steps;
  for (StartStep::Report report : {StartStep::Report::kLauncherDetail, StartStep::Report::kAttributionEvent,
                                   StartStep::Report::kUiClick, StartStep::Report::kLauncherStep}) {
    StartStep step = OfKind(StartStep::Kind::kReport);
    step.action = action;
    step.report = report;
    steps.push_back(step);
  }
  return steps;
}

std::string StartReportValue(StartAction action, StartStep::Report report) {
  struct Values {
    const char* actionId;
    const char* event;
    const char* name;
  };
  // The rows stand in the declaration order of StartAction, whose value is the index below;
  // reordering the enum means moving the rows, or an action reports another one's values.
  static constexpr Values kValues[] = {
      {"14", "click_launch_download_game", "install"},
      {"16", "click_launch_continue_download_game", "continue"},
      {"20", "click_launch_update_game", "update"},
      {"18", "click_launch_play_game", "play"},
  };
  const Values& values = kValues[static_cast<int>(action)];
  switch (report) {
    case StartStep::Report::kLauncherDetail: return values.actionId;
    case StartStep::Report::kAttributionEvent: return values.event;
    case StartStep::Report::kUiClick:
    case StartStep::Report::kLauncherStep: return values.name;
  }
  // Reached only by a value outside the four named reports.
  return std::string();
}

StartButtonDecision DecideStartButton(const StartButtonSnapshot& now) {
  StartButtonDecision decision;
  const StateInfo& state = now.current;
  // Tested before the game mode and without looking at the id, so a launcher pass keeps the button
  // off in whatever state it is, paused or not.
  if (state.present && state.mode == kLauncherUpdateMode) {
    decision.enabled = false;
    decision.assetPage = BusyPage(state.id);
    return decision;
  }
  if (state.present && state.id >= kPrepareStateId && state.id <= kApplyUpdateStateId) {
    if (now.downloadsPaused) {
      decision.textId = kTextDownloadsPaused;
    } else {
      decision.textId = kTextStartGame;
      decision.clearText = true;
    }
    decision.enabled = false;
    decision.assetPage = BusyPage(state.id);
    return decision;
  }

  decision.enabled = true;
  decision.clearText = true;
  // An unfinished download counts even when the game is not installed, so an interrupted first
  // installation is continued rather than offered afresh.
  if (!now.installed && !now.unfinished) {
    decision.textId = kTextGetGame;
    decision.assetPage = kAssetPageSetup;
  } else if (now.unfinished) {
    decision.textId = kTextContinueDownload;
    // Uses msgBoxShown, not msgBoxOpen: one box since start, even a closed one, stops the
    // automatic continue. The autoUpdate setting has no say here. The button stays enabled, so the
    // player can still click.
    if (!now.errorShown && !now.msgBoxShown && !now.gameRunning) {
      decision.steps = StartReports(StartAction::kContinue);
      decision.steps.push_back(Restart(true, true));
    }
  } else if (now.updateAvailable) {
    decision.textId = kTextUpdateGame;
    if (AutoUpdateMayStart(now)) {
      decision.steps = StartReports(StartAction::kUpdate);
      decision.steps.push_back(Restart(true, true));
    }
  } else {
    decision.textId = kTextStartGame;
  }
  return decision;
}

std::vector<StartStep> PlanStartClick(const std::wstring& textId, int running, const std::vector<int>& freeSlots) {
  std::vector<StartStep> steps;
  // Comes before the text ids, so with a game running no click can restart the update, whatever
  // the button shows.
  if (running > 0) {
    if (!freeSlots.empty()) {
      StartStep start = OfKind(StartStep::Kind::kStartGame);
      start.slot = freeSlots.front();
      steps.push_back(start);
    } else {
      StartStep notice = OfKind(StartStep::Kind::kNotice);
      notice.noticeId = L"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE";
      steps.push_back(notice);
    }
    return steps;
  }
  if (textId == kTextGetGame) {
    steps.push_back(OfKind(StartStep::Kind::kCheckDiskSpace));
    steps.push_back(OfKind(StartStep::Kind::kCreateGameFolder));
    // A click puts the restart ahead of its reports, while the automatic starts in
    // DecideStartButton put the reports first.
    steps.push_back(Restart(true, false));
    Append(&steps, StartReports(StartAction::kInstall));
  } else if (textId == kTextStartGame) {
    steps.push_back(Restart(true, false));
    Append(&steps, StartReports(StartAction::kPlay));
  } else if (textId == kTextContinueDownload) {
    steps.push_back(Restart(true, true));
    Append(&steps, StartReports(StartAction::kContinue));
  } else if (textId == kTextUpdateGame) {
    steps.push_back(Restart(true, true));
    Append(&steps, StartReports(StartAction::kUpdate));
  }
  return steps;
}

std::vector<StartStep> PlanInstallConfirmed() {
  std::vector<StartStep> steps;
  steps.push_back(OfKind(StartStep::Kind::kCheckDiskSpace));
  steps.push_back(OfKind(StartStep::Kind::kCreateGameFolder));
  steps.push_back(Restart(false, false));
  Append(&steps, StartReports(StartAction::kInstall));
  return steps;
}

bool AutoUpdateMayStart(const StartButtonSnapshot& now) {
  return now.autoUpdate && !now.errorShown && !now.msgBoxOpen && !now.gameRunning;
}

bool RefreshAfterSettingsClosed(int result, bool mayStartAtOpening, bool mayStartNow) {
  // Only a change from off to on counts: if the update could already start at opening, closing the
  // window gives no new reason to refresh.
  return result != 0 && !mayStartAtOpening && mayStartNow;
}
