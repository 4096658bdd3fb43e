// The base of the asset pages that the main window's tab box `tab_assets`
// shows (nothing, the install folder, the download progress, the file
// check): a vertical box with three operations of its own, which do
// nothing here.
//
//   auto page = std::make_unique<MainComponents::TabAssetDownload>();
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/tab_asset_download.xml"), {}, window, nullptr, page.get());
//   page->InitControls();
//
// Contract: InitControls finds the page's controls and binds their
// handlers, once, right after the page was built; ReleaseControls drops
// every control reference before the page is removed (main window
// teardown); Refresh renews texts and state when the page is shown or the
// state changes (the asset pages take no account of its value).
//
// Thread rules: Runs on thread 0.
#pragma once

#include "platform/ui/box.h"

namespace MainComponents {

class TabAsset : public ui::VBox {
 public:
  virtual void InitControls() {}
  virtual void ReleaseControls() {}
  virtual void Refresh(int /*value*/) {}
};

}  // namespace MainComponents
