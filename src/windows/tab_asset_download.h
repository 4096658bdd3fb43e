// The asset page of a running download (page 2 of `tab_assets`): the
// download's figures, its progress bar `progress`, the pause and continue
// button and the info, speed and time texts. The main window keeps its
// figures from messages 2128 and 2129 and tells it of a pause (2130).
//
//   page->speed = bytesPerSecond;
//   page->remainingSeconds = seconds;
//   page->UpdateInfoText();
//   page->UpdateSpeedText();
//   page->UpdateTimeText();
//
// The page's texts and its button come with the asset pages themselves;
// until then the operations below leave the page as it is built.
//
// Thread rules: thread 0 only.
#pragma once

#include <cstdint>

#include "windows/tab_asset.h"

namespace MainComponents {

class TabAssetDownload : public TabAsset {
 public:
  // The pause button's look: 1 paused (continue image), else running.
  void SetPaused(int64_t value);
  void UpdateInfoText();
  void UpdateSpeedText();
  void UpdateTimeText();

  int64_t totalBytes = 0;
  int64_t doneBytes = 0;
  double speed = 0;  // bytes per second
  int32_t remainingSeconds = 0;
};

}  // namespace MainComponents
