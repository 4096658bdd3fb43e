// The main window's channel content: the titles, the poster carousel, the
// news tabs, the activity page in the web view and the jump-link buttons.
// Filled in with that content itself; until then the window shows what its
// skin gives (the title's text id, an empty web view and no links).
#include "windows/main_form.h"

void MainForm::InitTitleLabels() {}

void MainForm::UpdateTitles() {}

void MainForm::InitPosterCarousel() {}

void MainForm::RebuildPosterCarousel() {}

void MainForm::ClearPosterCarousel() {}

void MainForm::ShowNextPoster() {}

void MainForm::InitNewsTabs() {}

void MainForm::RebuildNewsTabs() {}

void MainForm::ClearNewsTabs() {}

void MainForm::InitWebView() {}

void MainForm::LoadActivityPage() {}

void MainForm::RebuildJumpLinks() {}
