/*
 * Checks the button rules by tables: each row sets up a snapshot or a click and names the text,
 * page and steps expected. Describe turns a list of steps into one line of text, so a row compares
 * kinds, order and report values in a single string, and a failure prints both plans in readable
 * form. The refresh table goes through the branches one by one, a loop then covers the busy states
 * in combination with the file flags, and the last tests take the click plans, the install
 * confirmation and the closing of the settings window.
 */
#include "windows/start_button_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"

namespace {

// A step as one short line, so a table can list what runs in order.
std::string Describe(const StartStep& step) {
  switch (step.kind) {
    case StartStep::Kind::kCheckDiskSpace: return "space";
    case StartStep::Kind::kCreateGameFolder: return "folder";
    case StartStep::Kind::kRestartUpdate:
      // Both flags show in the text: "enter" or "stay" for autoEnter, and "honour" only when
      // honourDisable is set. A plan with a wrong flag therefore fails the string comparison.
      return std::string("restart") + (step.autoEnter ? " enter" : " stay") + (step.honourDisable ? " honour" : "");
    case StartStep::Kind::kReport: {
      // Indexed by the value of StartStep::Report, so the names must stay in the order of that
      // enum.
      static const char* const kKinds[] = {"detail", "attribution", "click", "step"};
      // The value comes from StartReportValue, so the plan tables check its strings as well: kPlay
      // with kLauncherDetail reads "detail 18".
      return std::string(kKinds[static_cast<int>(step.report)]) + " " + StartReportValue(step.action, step.report);
    }
    case StartStep::Kind::kStartGame: return "start " + std::to_string(step.slot);
    case StartStep::Kind::kNotice: return "notice " + os::WideToUtf8(step.noticeId);
  }
  return "?";
}

std::string Describe(const std::vector<StartStep>& steps) {
  std::string text;
  // The separator goes in front of each step but the first; an empty list gives "", which is how
  // the tables write "no steps".
  for (const StartStep& step : steps) text += (text.empty() ? "" : ", ") + Describe(step);
  return text;
}

// The plan of an automatic continue: reports first, restart last. The click on the same text has
// these steps with the restart in front, so the two strings can't be shared.
const std::string kContinueThenRestart =
    "detail 16, attribution click_launch_continue_download_game, click continue, step continue, restart enter honour";
const std::string kUpdateThenRestart =
    "detail 20, attribution click_launch_update_game, click update, step update, restart enter honour";

// The first field marks the state as present; without it DecideStartButton ignores the id and the
// mode.
StateInfo Game(StateId id) { return StateInfo{true, id, kGameUpdateMode}; }
StateInfo Launcher(StateId id) { return StateInfo{true, id, kLauncherUpdateMode}; }

TEST(StartButtonRulesTest, RefreshTable) {
  struct Case {
    const char* what;
    StartButtonSnapshot now;
    const wchar_t* textId;  // null: unchanged
    bool clearText;
    bool enabled;
    int page;
    std::string steps;
  };
  // Builds a row's snapshot from a common base, an installed game with automatic updates on, and
  // lets the row change only what it is about. A row for a missing game must therefore clear
  // installed itself.
  auto with = [](auto change) {
    StartButtonSnapshot now;
    now.installed = true;
    now.autoUpdate = true;
    change(now);
    return now;
  };
  const Case cases[] = {
      {"launcher prepare", with([](auto& s) { s.current = Launcher(kPrepareStateId); }), nullptr, false, false,
       kAssetPageCheck, ""},
      {"launcher version check", with([](auto& s) { s.current = Launcher(kCheckVersionStateId); }), nullptr, false,
       false, kAssetPageCheck, ""},
      {"launcher download", with([](auto& s) { s.current = Launcher(kDownloadFilesStateId); }), nullptr, false,
       false, kAssetPageDownload, ""},
      {"launcher enter game", with([](auto& s) { s.current = Launcher(kEnterGameStateId); }), nullptr, false, false,
       kAssetPageDownload, ""},
      {"game prepare", with([](auto& s) { s.current = Game(kPrepareStateId); }), kTextStartGame, true, false,
       kAssetPageCheck, ""},
      {"game remote map", with([](auto& s) { s.current = Game(kRequestRemoteStateId); }), kTextStartGame, true,
       false, kAssetPageCheck, ""},
      {"game patch list", with([](auto& s) { s.current = Game(kRequestPatchStateId); }), kTextStartGame, true,
       false, kAssetPageDownload, ""},
      {"game download", with([](auto& s) { s.current = Game(kDownloadFilesStateId); }), kTextStartGame, true,
       false, kAssetPageDownload, ""},
      {"game apply", with([](auto& s) { s.current = Game(kApplyUpdateStateId); }), kTextStartGame, true, false,
       kAssetPageDownload, ""},
      {"paused download", with([](auto& s) {
         s.current = Game(kDownloadFilesStateId);
         s.downloadsPaused = true;
       }),
       kTextDownloadsPaused, false, false, kAssetPageDownload, ""},
      {"paused, launcher pass", with([](auto& s) {
         // The launcher mode is decided before the pause is looked at, so the text stays unchanged
         // instead of turning into the paused text.
         s.current = Launcher(kDownloadFilesStateId);
         s.downloadsPaused = true;
       }),
       nullptr, false, false, kAssetPageDownload, ""},
      {"nothing installed", with([](auto& s) { s.installed = false; }), kTextGetGame, true, true, kAssetPageSetup,
       ""},
      {"nothing installed, error state", with([](auto& s) {
         // The error state lies outside the busy range, so the files decide and the button is on.
         s.installed = false;
         s.current = Game(kExceptionStateId);
       }),
       kTextGetGame, true, true, kAssetPageSetup, ""},
      {"paused but idle", with([](auto& s) {
         // A pause changes the text only in a busy state; the enter-game state falls through to
         // the idle rules.
         s.downloadsPaused = true;
         s.current = Game(kEnterGameStateId);
       }),
       kTextStartGame, true, true, kAssetPageNone, ""},
      {"unfinished, not installed", with([](auto& s) { s.installed = false; s.unfinished = true; }),
       kTextContinueDownload, true, true, kAssetPageNone, kContinueThenRestart},
      {"unfinished wins over update", with([](auto& s) {
         // With both flags set, the older download has to be finished first: the branch for
         // unfinished stands above the one for updates.
         s.unfinished = true;
         s.updateAvailable = true;
       }),
       kTextContinueDownload, true, true, kAssetPageNone, kContinueThenRestart},
      {"unfinished, autoUpdate off", with([](auto& s) {
         // Same steps as with the setting on, since continuing a download does not depend on
         // autoUpdate.
         s.unfinished = true;
         s.autoUpdate = false;
       }),
       kTextContinueDownload, true, true, kAssetPageNone, kContinueThenRestart},
      {"unfinished, error shown", with([](auto& s) {
         // The text still offers the continue, but nothing starts by itself while the error is
         // shown.
         s.unfinished = true;
         s.errorShown = true;
         s.current = Game(kExceptionStateId);
       }),
       kTextContinueDownload, true, true, kAssetPageNone, ""},
      {"unfinished, a box was asked for once", with([](auto& s) {
         // Only msgBoxShown is set, as after a box that has been closed again; that alone holds
         // the automatic continue back.
         s.unfinished = true;
         s.msgBoxShown = true;
       }),
       kTextContinueDownload, true, true, kAssetPageNone, ""},
      {"unfinished, a box is open (and so was asked for)", with([](auto& s) {
         s.unfinished = true;
         s.msgBoxOpen = true;
         s.msgBoxShown = true;
       }),
       kTextContinueDownload, true, true, kAssetPageNone, ""},
      {"unfinished, game running", with([](auto& s) {
         s.unfinished = true;
         s.gameRunning = true;
       }),
       kTextContinueDownload, true, true, kAssetPageNone, ""},
      {"update, autoUpdate on", with([](auto& s) { s.updateAvailable = true; }), kTextUpdateGame, true, true,
       kAssetPageNone, kUpdateThenRestart},
      {"update from the enter-game state", with([](auto& s) {
         s.updateAvailable = true;
         s.current = Game(kEnterGameStateId);
       }),
       kTextUpdateGame, true, true, kAssetPageNone, kUpdateThenRestart},
      {"update, autoUpdate off", with([](auto& s) {
         s.updateAvailable = true;
         s.autoUpdate = false;
       }),
       kTextUpdateGame, true, true, kAssetPageNone, ""},
      {"update, a box was asked for once but is closed", with([](auto& s) {
         // The counterpart of the continue row above: for an update a closed box does not matter,
         // only msgBoxOpen does.
         s.updateAvailable = true;
         s.msgBoxShown = true;
       }),
       kTextUpdateGame, true, true, kAssetPageNone, kUpdateThenRestart},
      {"update, a box is open", with([](auto& s) {
         s.updateAvailable = true;
         s.msgBoxOpen = true;
         s.msgBoxShown = true;
       }),
       kTextUpdateGame, true, true, kAssetPageNone, ""},
      {"update, error shown", with([](auto& s) {
         s.updateAvailable = true;
         s.errorShown = true;
       }),
       kTextUpdateGame, true, true, kAssetPageNone, ""},
      {"update, game running", with([](auto& s) {
         s.updateAvailable = true;
         s.gameRunning = true;
       }),
       kTextUpdateGame, true, true, kAssetPageNone, ""},
      {"installed and current", with([](auto&) {}), kTextStartGame, true, true, kAssetPageNone, ""},
      {"installed and current, game running", with([](auto& s) { s.gameRunning = true; }), kTextStartGame, true,
       true, kAssetPageNone, ""},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, as the expectations below are the same lines for
    // all rows.
    SCOPED_TRACE(c.what);
    const StartButtonDecision decision = DecideStartButton(c.now);
    if (c.textId == nullptr) {
      // For an unchanged text clearText is not compared, because it has a meaning only together
      // with a new text id.
      EXPECT_FALSE(decision.textId.has_value());
    } else {
      // An ASSERT, since the next line reads the optional; a failure here leaves the test, so
      // later rows are not run.
      ASSERT_TRUE(decision.textId.has_value());
      EXPECT_EQ(*decision.textId, c.textId);
      EXPECT_EQ(decision.clearText, c.clearText);
    }
    EXPECT_EQ(decision.enabled, c.enabled);
    EXPECT_EQ(decision.assetPage, c.page);
    EXPECT_EQ(Describe(decision.steps), c.steps);
  }
}

// The button is never on while a state 1 to 6 of either mode runs.
TEST(StartButtonRulesTest, NeverEnabledWhileBusy) {
  // Two modes, six ids and sixteen flag sets make 192 snapshots.
  for (UpdateMode mode : {kLauncherUpdateMode, kGameUpdateMode}) {
    for (StateId id = kPrepareStateId; id <= kApplyUpdateStateId; ++id) {
      for (int flags = 0; flags < 16; ++flags) {
        StartButtonSnapshot now;
        now.current = StateInfo{true, id, mode};
        // Each bit of the counter drives one flag: 5 is binary 0101, so installed and
        // updateAvailable are on, unfinished and downloadsPaused off.
        now.installed = flags & 1;
        now.unfinished = flags & 2;
        now.updateAvailable = flags & 4;
        now.downloadsPaused = flags & 8;
        // Kept on so that the idle branches would add steps for an unfinished download or an
        // update; the empty list below then shows that the busy state alone held them back.
        now.autoUpdate = true;
        const StartButtonDecision decision = DecideStartButton(now);
        EXPECT_FALSE(decision.enabled) << mode << " " << id << " " << flags;
        EXPECT_TRUE(decision.steps.empty()) << mode << " " << id << " " << flags;
      }
    }
  }
}

TEST(StartButtonRulesTest, ClickTable) {
  struct Case {
    const wchar_t* textId;
    int running;
    std::vector<int> freeSlots;
    std::string steps;
  };
  // In the rows with no running game the free slot 0 is given but plays no part, as slots are read
  // only when a game runs. The paused text and the empty text match no branch and give an empty
  // plan. With slots 1 and 2 free the front one is taken, so the list's order matters.
  const Case cases[] = {
      {kTextGetGame, 0, {0},
       "space, folder, restart enter, detail 14, attribution click_launch_download_game, click install, "
       "step install"},
      {kTextStartGame, 0, {0},
       "restart enter, detail 18, attribution click_launch_play_game, click play, step play"},
      {kTextContinueDownload, 0, {0},
       "restart enter honour, detail 16, attribution click_launch_continue_download_game, click continue, "
       "step continue"},
      {kTextUpdateGame, 0, {0},
       "restart enter honour, detail 20, attribution click_launch_update_game, click update, step update"},
      {kTextDownloadsPaused, 0, {0}, ""},
      {L"", 0, {0}, ""},
      // A running game: never an update, never a report.
      {kTextGetGame, 1, {}, "notice STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"},
      {kTextUpdateGame, 1, {}, "notice STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"},
      {kTextStartGame, 1, {}, "notice STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"},
      {kTextStartGame, 1, {1, 2}, "start 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(PlanStartClick(c.textId, c.running, c.freeSlots)), c.steps)
        << os::WideToUtf8(c.textId) << " running " << c.running;
  }
}

// The confirmation differs from a click on STRING_GET_GAME in one step: its restart has autoEnter
// off, hence "stay" in place of "enter".
TEST(StartButtonRulesTest, InstallConfirmedDoesNotEnterTheGame) {
  EXPECT_EQ(Describe(PlanInstallConfirmed()),
            "space, folder, restart stay, detail 14, attribution click_launch_download_game, click install, "
            "step install");
}

TEST(StartButtonRulesTest, SettingsClosed) {
  struct Case {
    int result;
    bool atOpening;
    bool now;
    bool refresh;
  };
  // The row with result 2 shows that a value other than 0 confirms the window, not just 1.
  const Case cases[] = {
      {1, false, true, true},   // turned on in the window: the update may start now
      {0, false, true, false},  // cancelled
      {1, true, true, false},   // it could start already: the refreshes did it
      {1, false, false, false},
      {2, false, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefreshAfterSettingsClosed(c.result, c.atOpening, c.now), c.refresh)
        << c.result << c.atOpening << c.now;
  }
  // Starts from a snapshot with only autoUpdate on, the least that lets the update start.
  StartButtonSnapshot now;
  now.autoUpdate = true;
  EXPECT_TRUE(AutoUpdateMayStart(now));
  now.msgBoxShown = true;  // only an open box holds it back
  EXPECT_TRUE(AutoUpdateMayStart(now));
  // A pointer to member lets one loop set each blocking flag in turn.
  for (bool StartButtonSnapshot::*flag :
       {&StartButtonSnapshot::errorShown, &StartButtonSnapshot::msgBoxOpen, &StartButtonSnapshot::gameRunning}) {
    // A fresh copy for each flag, so one flag alone must be enough to block the start.
    StartButtonSnapshot blocked = now;
    blocked.*flag = true;
    EXPECT_FALSE(AutoUpdateMayStart(blocked));
  }
  // Last, because it changes the shared snapshot: without the setting nothing starts, even with
  // the blocking flags clear.
  now.autoUpdate = false;
  EXPECT_FALSE(AutoUpdateMayStart(now));
}

}  // namespace
