// The install page of the main window (page 1 of `tab_assets`): shown while
// the game is neither installed nor half downloaded, with the folder the
// game goes into and the button that opens the install-path window. The
// window's confirmation starts the installation (without starting the game
// at its end).
//
//   auto page = std::make_unique<MainComponents::TabAssetSetup>(context);
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/tab_asset_setup.xml"), {}, window, nullptr, page.get());
//   page->InitControls();
//
// Thread rules: Runs on thread 0.
#pragma once

#include "core/launcher_context.h"
#include "platform/ui/event.h"
#include "platform/ui/label.h"
#include "windows/start_steps.h"
#include "windows/tab_asset.h"

namespace MainComponents {

class TabAssetSetup : public TabAsset {
 public:
  explicit TabAssetSetup(LauncherContext& context);

  void InitControls() override;
  void ReleaseControls() override;
  void Refresh(int value) override;

  // `btn_set_path`: the install-path window over the main window.
  bool OnClickSetPath(const ui::EventArgs& event);
  // The install-path window's answer: 1 checks the free space, makes the
  // game folder and starts the game update with the "install" reports.
  void OnSetupPathClosed(int result);

  // What the confirmation runs; tests replace parts of it.
  StartStepActions actions;

 private:
  LauncherContext& context_;
  ui::Label* textTitle_ = nullptr;
  ui::Label* textSetPath_ = nullptr;
};

}  // namespace MainComponents
