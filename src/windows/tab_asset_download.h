// The asset page of a running download or apply (page 2 of `tab_assets`):
// the download's figures, its bar `progress`, the pause and continue button
// `btn_download_ctrl` and the info, speed and time texts. The main window
// keeps the figures from kMsgDownloadSpeed and kMsgDownloadProgress and tells
// it of a pause (kMsgDownloadPaused); the apply step's percentage
// (kMsgCheckProgress) goes to the bar with the button hidden.
//
//   page->speed = bytesPerSecond;
//   page->remainingSeconds = seconds;
//   page->UpdateInfoText();
//   page->UpdateSpeedText();
//   page->UpdateTimeText();
//
// The texts come from the language file and go through
// util/text_substitution: a "%" in them never reads a value.
//
// Thread rules: Runs on thread 0. The pause toggle is posted to thread 1.
#pragma once

#include <cstdint>

#include "core/launcher_context.h"
#include "platform/ui/button.h"
#include "platform/ui/event.h"
#include "platform/ui/label.h"
#include "platform/ui/progress.h"
#include "windows/tab_asset.h"

namespace MainComponents {

class TabAssetDownload : public TabAsset {
 public:
  // The page of the process's context.
  TabAssetDownload();
  explicit TabAssetDownload(LauncherContext& context);

  void InitControls() override;
  void ReleaseControls() override;
  // The texts cleared ("Resources loading, please wait..." as the time
  // text), the button shown; while the downloads are paused the texts are
  // built again from the figures kept.
  void Refresh(int value) override;

  // `btn_download_ctrl`: the button off, the pause toggled on thread 1; the
  // kMsgDownloadPaused that follows turns it on again.
  bool OnClickDownloadCtrl(const ui::EventArgs& event);
  // The button's look: 1 paused (the continue image, and the speed text
  // "0.00KB"), else running. The button keeps its width and height.
  void SetPaused(int64_t value);
  // "Downloading game resources: 25.00% ( 1.00M/ 4.00M)" (the launcher's
  // own text while a launcher-mode state runs); nothing while the total is
  // not above 0.
  void UpdateInfoText();
  void UpdateSpeedText();
  void UpdateTimeText();

  // The apply step's percentage: the bar, with the button hidden.
  void ShowApplyProgress(int64_t percent);

  int64_t totalBytes = 0;
  int64_t doneBytes = 0;
  double speed = 0;  // bytes per second
  int32_t remainingSeconds = 0;

 private:
  LauncherContext& context_;
  ui::Label* textInfo_ = nullptr;
  ui::Label* textTime_ = nullptr;
  ui::Label* textSpeed_ = nullptr;
  ui::Button* button_ = nullptr;
};

}  // namespace MainComponents
