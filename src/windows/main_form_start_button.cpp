// The start button and the game update flow of the main window: its text
// and state follow the update state machine, and its click starts the game
// update. Filled in with the start button itself; until then the button
// keeps what the skin gives it and a click starts nothing.
#include "windows/main_form.h"

void MainForm::RefreshStartButton() {}

bool MainForm::OnClickStartGame(const ui::EventArgs& /*event*/) { return true; }

void MainForm::OnSettingsClosed(bool /*autoUpdateMayStart*/, int /*result*/) {}
