// The base of the pre-download pages that the main window's tab box
// `tab_predlc` shows (0 nothing offered, 1 the offer, 2 the pre-download
// running, 3 finished): a vertical box that knows the tab box it lives in,
// with the page operations and the answer to the game client's question
// what the pre-download is doing.
//
//   auto page = std::make_unique<MainComponents::TabPreDlc>(context);
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/tab_predlc_none.xml"), {}, window, nullptr, page.get());
//   page->SetTabBox(tabBox);
//   page->InitControls();
//   page->ReplyPreDownloadStatus();   // kMsgPreDownloadStatus (0, 0) to the game client
//
// Contract as the asset pages' (windows/tab_asset.h): InitControls finds
// the page's controls and binds their handlers, once, right after the page
// was built; ReleaseControls drops every control reference before the page
// is removed; Refresh(value) renews texts and state when the page is shown
// or the state changes, its value a refresh code of the engine (-1
// interrupted, -11 texts only after a language or skin reload, else the
// page's new status). This base is page 0: its operations do nothing and it
// answers status 0.
//
// Thread rules: Runs on thread 0. The answer is sent from thread 1 through the
// context.
#pragma once

#include "core/launcher_context.h"
#include "platform/ui/box.h"

namespace MainComponents {

class TabPreDlc : public ui::VBox {
 public:
  explicit TabPreDlc(LauncherContext& context) : context_(context) {}

  virtual void InitControls() {}
  virtual void ReleaseControls() {}
  virtual void Refresh(int /*value*/) {}
  // Posts kMsgPreDownloadStatus (0, status) to the game client; status 0 here.
  virtual void ReplyPreDownloadStatus();

  void SetTabBox(ui::TabBox* tabBox) { tabBox_ = tabBox; }
  ui::TabBox* GetTabBox() const { return tabBox_; }

 protected:
  LauncherContext& context() const { return context_; }
  // An update state with id 1, 2, 3, 5 or 6 is current (either mode).
  bool IsUpdateBusy() const;
  // The download manager's transfers are paused.
  static bool IsDownloadPaused();
  // Tells the game client `status` (kMsgPreDownloadStatus (0, status)).
  void PostStatus(int status);
  // The pre-download of either slot is in its file step.
  bool IsPreDownloadDownloading() const;
  // "Pre-downloading will start once other downloads are complete.": the
  // box a click gets while an update is busy.
  void ShowOccupiedBox();

 private:
  LauncherContext& context_;
  ui::TabBox* tabBox_ = nullptr;
};

}  // namespace MainComponents
