/*
 * Shows the game folder and lets the player replace it or repair the game, working on the launcher
 * context directly. A new folder travels from OnClickFindGame through a modal dialog to
 * ValidateGamePath, which checks it before anything is changed. Refresh derives both buttons'
 * enabled state from the context's current state, and InitControls calls it last, once the buttons
 * are bound.
 */
#include "windows/tab_page_resource.h"

#include <memory>
#include <utility>

#include "core/dialog_requests.h"
#include "core/game_process.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/event_reports.h"
#include "platform/base/thread_check.h"
#include "uikit_ext/string_table.h"
#include "windows/folder_dialog.h"
#include "windows/setting_form.h"
#include "windows/setting_rules.h"

namespace SettingComponents {

void TabPageResource::InitControls(const std::wstring& pageName, SettingForm* form) {
  NBASE_CHECK_THREAD(0);
  TabPage::InitControls(pageName, form);
  if (ui::Control* tip = FindControl(L"local_tip")) tip->SetAttribute(L"tooltiptextid", L"STRING_RESOURCE_LOCAL_TIP");
  if (ui::Control* tip = FindControl(L"repair_tip")) tip->SetAttribute(L"tooltiptextid", L"STRING_RESOURCE_REPAIR_TIP");
  textGamePath_ = dynamic_cast<ui::Label*>(FindControl(L"text_game_path"));
  if (textGamePath_ != nullptr) textGamePath_->SetText(form->context().GetGamePath());
  btnFindGame_ = BindButton(L"btn_find_game", [this] { OnClickFindGame(); });
  btnRepairGame_ = BindButton(L"btn_repair_game", [this] { OnClickRepair(); });
  Refresh();
}

void TabPageResource::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  textGamePath_ = nullptr;
  btnFindGame_ = btnRepairGame_ = nullptr;
  TabPage::ReleaseControls();
}

void TabPageResource::Refresh() {
  NBASE_CHECK_THREAD(0);
  if (form() == nullptr) return;
  const StateInfo current = form()->context().GetCurrentStateInfo();
  if (btnFindGame_ != nullptr) btnFindGame_->SetEnabled(IsFindGameEnabled(current));
  if (btnRepairGame_ != nullptr) btnRepairGame_->SetEnabled(IsRepairEnabled(current));
}

void TabPageResource::OnClickFindGame() {
  NBASE_CHECK_THREAD(0);
  if (form() == nullptr) return;
  auto dialog = std::make_unique<FolderDialog>(form());
  dialog->SetTitle(StringTable::Instance().GetText(L"STRING_SELECT_PATH"));
  // A result after the page is gone is dropped.
  dialog->SetCallback(ToWeakCallback([this](int code, std::wstring folder) { ValidateGamePath(code, folder); }));
  // Ownership of the dialog goes with this call, so title and callback have to be set before it.
  RunModalAsync(std::move(dialog));
}

void TabPageResource::ValidateGamePath(int code, const std::wstring& folder) {
  NBASE_CHECK_THREAD(0);
  if (code == 0 || form() == nullptr) return;
  LauncherContext& context = form()->context();
  // Tested before the first change, so a refused folder leaves label, settings and context as they
  // were.
  if (folder.empty() || !context.IsGameInstalled(folder)) {
    ShowMsgBox(context, form()->GetHWND(), L"STRING_ERROR_NOTICE", L"STRING_ERROR_INVALID_GAME_PATH", L"",
               L"STRING_CONFIRM", nullptr, false);
    return;
  }
  if (textGamePath_ != nullptr) textGamePath_->SetText(folder);
  // The edited copy is kept in step, since the window's Confirm puts the edited settings into
  // effect and would otherwise bring the old folder back.
  form()->editedSettings().gamePath = folder;
  // Thread 1 reads the game folder: it changes under the context's lock.
  context.SetGamePath(folder);
  // Neither this call nor ReadGameVersion is given a folder, so the context must already hold the
  // new one. The refresh is posted last, when path and version are both renewed.
  context.SaveEnvConfig();
  context.ReadGameVersion();
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);
  ReportUiClick(context, "setting_button", "game_path");
}

void TabPageResource::OnClickRepair() {
  NBASE_CHECK_THREAD(0);
  if (form() == nullptr) return;
  // Taken up front: the steps after CloseFormWithCancel work on `context` and no longer ask
  // form().
  SettingForm* owner = form();
  LauncherContext& context = owner->context();
  if (IsGameRunning()) {
    // The game holds its files: nothing is removed while it runs. With its
    // window brought to the front the launcher steps aside; without one
    // the player is told why nothing happened.
    if (context.BringGameToFront()) {
      owner->CloseFormWithCancel();
      context.PostMainWindowMessage(kMsgHideWindow, 0, 0);
      return;
    }
    ShowMsgBox(context, owner->GetHWND(), L"STRING_ERROR_NOTICE", L"STRING_ERROR_GAME_RUNNING", L"",
               L"STRING_CONFIRM", nullptr, false);
    return;
  }
  // Disabled before the window is closed, while the button pointer is still valid, so that a
  // second click cannot start another repair.
  if (btnRepairGame_ != nullptr) btnRepairGame_->SetEnabled(false);
  owner->CloseFormWithCancel();
  context.RemoveGameFiles();
  ReportUiClick(context, "setting_button", "click_repair");
}

}  // namespace SettingComponents
