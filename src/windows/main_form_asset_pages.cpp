// The main window's asset pages in `tab_assets` (nothing, the install
// folder, the download, the file check) and the check progress. Filled in
// with the asset pages themselves; until then `tab_assets` stays empty.
#include "windows/main_form.h"

void MainForm::InitAssetPages() {}

void MainForm::ShowCheckProgress(int64_t /*countPair*/, int64_t /*percent*/) {}
