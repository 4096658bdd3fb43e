// What the start button `btn_game` shows and what it sets going, as pure
// functions of what the window reads: the refresh after the engine's
// kMsgRefresh, kMsgResourcesReloaded and kMsgRefreshStartButton, and the plan
// of a click. The window reads one snapshot, asks the rule, applies the text,
// the enabled state and the asset page, and runs the steps
// (windows/start_steps.h).
//
//   StartButtonSnapshot now = TakeStartButtonSnapshot(context);     // the window, thread 0
//   StartButtonDecision decision = DecideStartButton(now);
//   if (decision.textId) button->SetTextId(*decision.textId);
//   RunStartSteps(decision.steps, actions);
//
//   RunStartSteps(PlanStartClick(button->GetTextId(), running, freeSlots), actions);
//
// The button's text ids and what a click on each does:
//   STRING_GET_GAME          first installation (free space first)
//   STRING_DOWNLOAD_CONTINUE finish an interrupted game download
//   STRING_UPDATE_GAME       a newer game version is known
//   STRING_START_GAME        check the installation, then start the game
//   STRING_DLC_PAUSED        the downloads are paused (the button is off)
//
// Thread rules: none (pure).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/launcher_context.h"

inline constexpr wchar_t kTextGetGame[] = L"STRING_GET_GAME";
inline constexpr wchar_t kTextContinueDownload[] = L"STRING_DOWNLOAD_CONTINUE";
inline constexpr wchar_t kTextUpdateGame[] = L"STRING_UPDATE_GAME";
inline constexpr wchar_t kTextStartGame[] = L"STRING_START_GAME";
inline constexpr wchar_t kTextDownloadsPaused[] = L"STRING_DLC_PAUSED";

// The pages of the main window's `tab_assets`, by index.
inline constexpr int kAssetPageNone = 0;
inline constexpr int kAssetPageSetup = 1;
inline constexpr int kAssetPageDownload = 2;
inline constexpr int kAssetPageCheck = 3;

// What the refresh reads, taken at one moment.
struct StartButtonSnapshot {
  // The current update state (id and mode), or none.
  StateInfo current;
  // The download manager is paused.
  bool downloadsPaused = false;
  // "ZELT.exe" is in the game folder.
  bool installed = false;
  // "tmp_version_map.txt" is in the game folder: a download did not finish.
  bool unfinished = false;
  // The versions: local and remote game versions both known and different.
  bool updateAvailable = false;
  // The player's automatic update setting.
  bool autoUpdate = false;
  // The context's three flags: an update error is shown, a message box is
  // open, a message box was asked for since start.
  bool errorShown = false;
  bool msgBoxOpen = false;
  bool msgBoxShown = false;
  // The game runs (its instance lock is held).
  bool gameRunning = false;
};

// The four reports that go with a start of the game update.
enum class StartAction { kInstall, kContinue, kUpdate, kPlay };

// One step of what the button sets going, in the order they run.
struct StartStep {
  enum class Kind {
    // Free space for a fresh download; a short drive ends the steps (its
    // box tells the player why).
    kCheckDiskSpace,
    // The game folder is made.
    kCreateGameFolder,
    // LauncherContext::RestartUpdate(autoEnter, honourDisable).
    kRestartUpdate,
    // The report `report` of `action`.
    kReport,
    // The game is started in slot `slot` with its map's MD5, and the window
    // hides; a map that cannot be hashed shows STRING_ERROR_CHECK_GAME_FAILED.
    kStartGame,
    // A notice box with the content `noticeId` and one button.
    kNotice,
  };
  // Which of the four reports: in this order they are sent.
  enum class Report { kLauncherDetail, kAttributionEvent, kUiClick, kLauncherStep };

  Kind kind = Kind::kRestartUpdate;
  bool autoEnter = false;
  bool honourDisable = false;
  StartAction action = StartAction::kPlay;
  Report report = Report::kLauncherDetail;
  int slot = 0;
  std::wstring noticeId;

  bool operator==(const StartStep&) const = default;
};

// The four report steps of `action` in their order: detail, attribution,
// UI click, step.
std::vector<StartStep> StartReports(StartAction action);
// The value each report carries: the detail's action id ("14", "16", "20",
// "18"), the attribution event ("click_launch_..._game"), the UI click's
// action and the step ("install", "continue", "update", "play"); the UI
// click's type is always "click_button".
std::string StartReportValue(StartAction action, StartStep::Report report);

// What the refresh does to the button.
struct StartButtonDecision {
  // The new text id; none keeps the one the button has.
  std::optional<std::wstring> textId;
  // With a new text id: the literal text is cleared (else kept).
  bool clearText = false;
  bool enabled = false;
  int assetPage = kAssetPageNone;
  // The automatic continue or update: the reports, then the restart.
  std::vector<StartStep> steps;
};

// The refresh:
// - a launcher-mode state: the text stays, the button off, page 3 (check)
//   for the ids 1 to 3, else page 2 (download);
// - a game-mode state with an id 1 to 6: STRING_DLC_PAUSED (literal text
//   kept) while the downloads are paused, else STRING_START_GAME (literal
//   cleared); the button off; page 3 for ids 1 to 3, page 2 for 4 to 6;
// - otherwise (no state, the enter-game or the error state), the button on,
//   the literal text cleared:
//   - neither installed nor unfinished: STRING_GET_GAME, page 1 (setup);
//   - unfinished: STRING_DOWNLOAD_CONTINUE, page 0; and when no error is
//     shown, no box was ever asked for and the game does not run, the
//     "continue" reports and a restart (enter the game, honouring
//     DisableAutoEnterGame);
//   - installed with an update known: STRING_UPDATE_GAME, page 0; and when
//     autoUpdate is on, no error is shown, no box is open and the game does
//     not run, the "update" reports and the same restart;
//   - installed, no update known: STRING_START_GAME, page 0.
StartButtonDecision DecideStartButton(const StartButtonSnapshot& now);

// The plan of a click on the button showing `textId`, with `running` game
// instances and `freeSlots` the instance slots still free:
// - a game runs: start another in the first free slot, or, with none free,
//   the notice STRING_ERROR_EXCEED_MAX_GAME_INSTANCE; no reports;
// - STRING_GET_GAME: free space, the game folder, a restart that enters the
//   game (DisableAutoEnterGame not consulted), the "install" reports;
// - STRING_START_GAME: the same restart, the "play" reports;
// - STRING_DOWNLOAD_CONTINUE / STRING_UPDATE_GAME: a restart that enters
//   the game honouring DisableAutoEnterGame, the "continue" / "update"
//   reports;
// - any other text id: nothing.
std::vector<StartStep> PlanStartClick(const std::wstring& textId, int running, const std::vector<int>& freeSlots);

// The plan of the install-path window's confirmation: free space, the game
// folder, a restart that does not enter the game, the "install" reports.
std::vector<StartStep> PlanInstallConfirmed();

// Whether the automatic update may start once the settings window closes:
// autoUpdate on, no error shown, no box open, the game not running.
bool AutoUpdateMayStart(const StartButtonSnapshot& now);

// The decision the settings window's close leads to: true when the result
// confirmed the window (not 0), the flag taken at opening was off and the
// flag taken now is on; the window then refreshes the button.
bool RefreshAfterSettingsClosed(int result, bool mayStartAtOpening, bool mayStartNow);
