#include "windows/tab_asset_download.h"

namespace MainComponents {

// The page's controls are bound and drawn by the asset pages' own code;
// until it is there these keep the figures only.
void TabAssetDownload::SetPaused(int64_t /*value*/) {}

void TabAssetDownload::UpdateInfoText() {}

void TabAssetDownload::UpdateSpeedText() {}

void TabAssetDownload::UpdateTimeText() {}

}  // namespace MainComponents
