// SettingForm: the launcher's modal settings window, built from
// "setting/skin.xml" over the main window. Three pages lie one below the
// other in a scrolling page list (general settings, game resources,
// version information), with a list of three tabs on the left that follows
// the scroll position and scrolls to a page when clicked.
//
//   auto form = std::make_unique<SettingForm>(context);
//   ModalForm::Open(std::move(form), mainForm, [](int result) { /* 1 confirmed, 0 not */ });
//   // kMsgRefresh while it is open:
//   for (SettingComponents::TabPage* page : settings->pages()) page->Refresh();
//
// What it promises:
// - The general page edits a copy of the context's settings, taken when
//   the window is built. Confirm (the confirm button, Enter) commits the
//   speeds typed in the edit boxes, hands the copy to
//   LauncherContext::ApplySettings, closes and delivers 1; every other
//   close (the cancel and close buttons, Esc, the system close command,
//   kMsgHideWindow) drops the copy and delivers 0.
// - The other pages act at once: a new game folder is saved when it is
//   chosen, the repair and the two update buttons close the window and
//   start their work, the links open in the browser.
// - Esc and Enter act by the control that has the focus (PlanSettingKey):
//   in the download speed box they commit the value and keep the window.
//
// Thread rules: Runs on thread 0. The context is read through its accessors;
// engine work is asked for through its requests, which post to thread 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/launcher_context.h"
#include "windows/modal_form.h"
#include "windows/setting_tab_page.h"

namespace ui {
class ListBox;
}

class SettingForm : public ModalForm {
 public:
  explicit SettingForm(LauncherContext& context);

  std::wstring GetWindowClassName() const override { return L"SettingForm"; }
  std::wstring GetSkinFolder() override { return L"setting"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  void InitWindow() override;
  // The system close command cancels; other commands go to the kit.
  bool OnSysCommand(int64_t command) override;
  // Esc and Enter (see above); the key is never marked handled.
  bool OnKeyDown(int key, uint32_t modifiers) override;

  // Commits the typed speeds, takes the edited settings into effect,
  // closes, then delivers 1.
  void Confirm();
  // Closes, then delivers 0.
  void CloseFormWithCancel();

  // Marks tab `index` and scrolls the page list to its page; an index
  // outside 0 to 2 is ignored.
  void ScrollToPage(int index);
  // The page list's scroll-change event: the selected page is told, and
  // the tab of the page now at the top is marked.
  void OnPagesScrolled();

  // The page shown (its tab marked); -1 until the window is built.
  int currentPage() const { return currentPage_; }
  // The edited copy of the settings; the general page writes it.
  LauncherSettings& editedSettings() { return edited_; }
  LauncherContext& context() const { return context_; }
  // The pages in the page list, in order; empty once the window closes.
  const std::vector<SettingComponents::TabPage*>& pages() const { return pages_; }

 protected:
  void OnModalClose() override;

 private:
  // Tab j selected and its label disabled exactly when j is `index`.
  void MarkTabs(int index);
  // Where each page begins in the page list.
  std::vector<int> PageOffsets() const;

  LauncherContext& context_;
  LauncherSettings edited_;
  ui::ListBox* settingBtns_ = nullptr;
  ui::ListBox* settingPages_ = nullptr;
  std::vector<SettingComponents::TabPage*> pages_;
  int currentPage_ = -1;
  // Set while a tab's own scroll moves the page list: its scroll-change
  // events then leave the tabs alone.
  bool scrollingToTab_ = false;
};
