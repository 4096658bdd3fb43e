// The base of the pre-download pages that the main window's tab box
// `tab_predlc` shows (0 nothing offered, 1 the offer, 2 the pre-download
// running, 3 finished): a vertical box that knows the tab box it lives in,
// with the page operations and the answer to the game client's question
// what the pre-download is doing.
//
//   auto page = std::make_unique<MainComponents::TabPreDlc>(context);
//   page->SetTabBox(tabBox);
//   page->InitControls();
//   page->ReplyPreDownloadStatus();   // 2527 (0, 0) to the game client
//
// Contract as the asset pages' (windows/tab_asset.h); Refresh's value is a
// refresh code of the engine (-1 interrupted, -11 texts only, else the
// page's new status). This base is page 0: its operations do nothing and it
// answers status 0.
//
// Thread rules: thread 0 only. The answer is sent from thread 1 through the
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
  // Posts 2527 (0, status) to the game client; status 0 here.
  virtual void ReplyPreDownloadStatus();

  void SetTabBox(ui::TabBox* tabBox) { tabBox_ = tabBox; }
  ui::TabBox* GetTabBox() const { return tabBox_; }

 protected:
  LauncherContext& context() const { return context_; }

 private:
  LauncherContext& context_;
  ui::TabBox* tabBox_ = nullptr;
};

}  // namespace MainComponents
