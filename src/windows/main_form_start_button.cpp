// The start button and the game update flow of the main window: its text,
// enabled state and the asset page follow the update state machine
// (windows/start_button_rules.h), and its click starts the game update.
#include <vector>

#include "core/game_process.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "windows/main_form.h"
#include "windows/start_button_rules.h"
#include "windows/start_steps.h"
#include "windows/tab_asset.h"

namespace {

// Reads the engine state, the settings and the window flags into one value and leaves the
// decisions to separate rule functions; the window methods only apply the result to the controls
// and run the steps it lists. A refresh and the closing of the settings each take a new snapshot,
// while a click is planned from the button's current text id and the running game instances. The
// three window methods all check for thread 0.
StartButtonSnapshot TakeSnapshot(const LauncherContext& context) {
  StartButtonSnapshot now;
  now.current = context.GetCurrentStateInfo();
  now.downloadsPaused = DownloadManager::Instance().paused;
  now.installed = context.IsGameInstalled(L"");
  now.unfinished = context.HasUnfinishedDownload();
  now.updateAvailable = context.IsGameUpdateAvailable();
  now.autoUpdate = context.GetSettings().autoUpdate;
  now.errorShown = context.windowFlags.errorShown;
  now.msgBoxOpen = context.windowFlags.msgBoxOpen;
  now.msgBoxShown = context.windowFlags.msgBoxShown;
  now.gameRunning = IsGameRunning();
  return now;
}

}  // namespace

void MainForm::RefreshStartButton() {
  NBASE_CHECK_THREAD(0);
  // A skin may lack either control. Then nothing happens at all, and the decision's steps do not
  // run either.
  if (btnGame_ == nullptr || tabAssets_ == nullptr) return;
  const StartButtonDecision decision = DecideStartButton(TakeSnapshot(context_));
  if (decision.textId) {
    if (decision.clearText) btnGame_->SetText(L"");
    btnGame_->SetTextId(*decision.textId);
  }
  btnGame_->SetEnabled(decision.enabled);
  tabAssets_->SelectItem(decision.assetPage);
  // Checked before the cast to size_t, where a selection of -1 would turn into a huge index.
  if (tabAssets_->GetCurSel() >= 0) {
    if (auto* page = dynamic_cast<MainComponents::TabAsset*>(
            tabAssets_->GetItemAt(static_cast<size_t>(tabAssets_->GetCurSel())))) {
      page->Refresh(0);
    }
  }
  RunStartSteps(decision.steps, DefaultStartStepActions(context_));
}

bool MainForm::OnClickStartGame(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (btnGame_ == nullptr || event.sender != btnGame_) return true;
  std::vector<int> freeSlots;
  // A statement of its own, because freeSlots must be filled before it is passed on and the order
  // in which arguments are evaluated is not fixed.
  const int running = CountGameInstances(&freeSlots);
  RunStartSteps(PlanStartClick(btnGame_->GetTextId(), running, freeSlots), DefaultStartStepActions(context_));
  return true;
}

void MainForm::OnSettingsClosed(bool autoUpdateMayStart, int result) {
  NBASE_CHECK_THREAD(0);
  if (RefreshAfterSettingsClosed(result, autoUpdateMayStart, AutoUpdateMayStart(TakeSnapshot(context_)))) {
    RefreshStartButton();
  }
}
