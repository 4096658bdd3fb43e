// The file check page of the main window (page 3 of `tab_assets`): shown
// while the prepare, remote-map and version-check states run, with the
// count of files hashed and the bar (kMsgCheckProgress,
// MainForm::ShowCheckProgress).
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/label.h"
#include "platform/ui/progress.h"
#include "windows/tab_asset.h"

namespace MainComponents {

class TabAssetCheck : public TabAsset {
 public:
  void InitControls() override;
  void ReleaseControls() override;

  // The check's figures: wParam 0 shows no count, else "(done/total)" with
  // its low 16 bits first and the rest (shifted right by 16) second; the
  // bar gets the percent.
  void ShowProgress(int64_t countPair, int64_t percent);

 private:
  ui::Label* textCheckAsset_ = nullptr;
  ui::Progress* progress_ = nullptr;
};

}  // namespace MainComponents
