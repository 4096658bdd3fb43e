// The main window's asset pages in `tab_assets` (nothing, the install
// folder, the download, the file check) and the check progress.
#include <memory>

#include "platform/ui/markup_reader.h"
#include "platform/base/thread_check.h"
#include "windows/main_form.h"
#include "windows/start_button_rules.h"
#include "windows/tab_asset.h"
#include "windows/tab_asset_check.h"
#include "windows/tab_asset_download.h"
#include "windows/tab_asset_setup.h"

// The start button and `tab_assets` are needed together, so a skin that lacks either gets no asset
// pages at all and the button stays unconnected.
void MainForm::InitAssetPages() {
  NBASE_CHECK_THREAD(0);
  if (btnGame_ == nullptr || tabAssets_ == nullptr) return;
  savedButtonTextId.clear();
  struct AssetPage {
    std::unique_ptr<MainComponents::TabAsset> page;
    const wchar_t* skin;
  };
  // The array order becomes the item order in `tab_assets`, which is selected by index below, so
  // moving an entry changes the page an index shows.
  AssetPage pages[] = {
      {std::make_unique<MainComponents::TabAsset>(), L"main/tab_asset_none.xml"},
      {std::make_unique<MainComponents::TabAssetSetup>(context_), L"main/tab_asset_setup.xml"},
      {std::make_unique<MainComponents::TabAssetDownload>(context_), L"main/tab_asset_download.xml"},
      {std::make_unique<MainComponents::TabAssetCheck>(), L"main/tab_asset_check.xml"},
  };
  for (AssetPage& entry : pages) {
    MainComponents::TabAsset* page = entry.page.get();
    page->SetWindow(this, tabAssets_);
    if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupCache::Get(entry.skin)) {
      ui::BuildFromMarkup(*doc, [this](std::wstring_view name) { return CreateControl(name); }, this, nullptr,
                          page);
    }
    // Add takes ownership and empties `entry.page`; the raw `page` taken earlier is what remains
    // to work with. When Add returns null that pointer can't be relied on, so InitControls is
    // skipped.
    if (tabAssets_->Add(std::move(entry.page)) == nullptr) continue;
    page->InitControls();
  }
  btnGame_->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnClickStartGame(event); }));
  btnGame_->SetTextId(kTextStartGame);
  btnGame_->SetEnabled(false);
  tabAssets_->SelectItem(kAssetPageNone);
}

void MainForm::ShowCheckProgress(int64_t countPair, int64_t percent) {
  NBASE_CHECK_THREAD(0);
  // A negative selection has to be caught before the cast to size_t, which would turn -1 into a
  // huge index.
  if (btnGame_ == nullptr || tabAssets_ == nullptr || tabAssets_->GetCurSel() < 0) return;
  ui::Control* shown = tabAssets_->GetItemAt(static_cast<size_t>(tabAssets_->GetCurSel()));
  // The page shown decides what is used: the file check takes both values, the download page the
  // percentage alone, and other pages ignore the call.
  if (auto* check = dynamic_cast<MainComponents::TabAssetCheck*>(shown)) {
    check->ShowProgress(countPair, percent);
  } else if (auto* download = dynamic_cast<MainComponents::TabAssetDownload*>(shown)) {
    download->ShowApplyProgress(percent);
  }
}
