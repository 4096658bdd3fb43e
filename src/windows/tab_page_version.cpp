/*
 * Shows the two versions and starts the matching update. Refresh reads state, texts and versions
 * anew from the context and the string table, so it can be called at any time after InitControls
 * and does nothing without a form. Both click handlers send their reports, switch their button
 * off, close the window and only then ask the context to restart the work.
 */
#include "windows/tab_page_version.h"

#include "core/game_process.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/event_reports.h"
#include "platform/base/thread_check.h"
#include "uikit_ext/string_table.h"
#include "windows/setting_form.h"
#include "windows/setting_rules.h"

namespace SettingComponents {

void TabPageVersion::InitControls(const std::wstring& pageName, SettingForm* form) {
  NBASE_CHECK_THREAD(0);
  TabPage::InitControls(pageName, form);
  btnLauncherUpdate_ = BindButton(L"btn_launcher_update", [this] { OnClickUpdateLauncher(); });
  btnGameUpdate_ = BindButton(L"btn_game_update", [this] { OnClickUpdateGame(); });
  labelLauncherVersion_ = dynamic_cast<ui::Label*>(FindControl(L"label_launcher_version"));
  // Blanks whatever the markup put there; Refresh at the end of InitControls writes the real text.
  if (labelLauncherVersion_ != nullptr) labelLauncherVersion_->SetText(L"");
  labelGameVersion_ = dynamic_cast<ui::Label*>(FindControl(L"label_game_version"));
  if (labelGameVersion_ != nullptr) labelGameVersion_->SetText(L"");

  const struct {
    const wchar_t* button;
    const char* linkKey;
  } kLinks[] = {{L"btn_agreement", "Service"}, {L"btn_privacy", "Privacy"}};
  for (const auto& link : kLinks) {
    // The key is copied into the handler, because kLinks is gone once InitControls returns. The
    // returned button is not kept, as nothing here changes a link's state later.
    BindButton(link.button, [this, key = std::string(link.linkKey)] {
      if (this->form() != nullptr) this->form()->context().OpenUrl(key, true);
    });
  }
  Refresh();
}

void TabPageVersion::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  btnLauncherUpdate_ = btnGameUpdate_ = nullptr;
  labelLauncherVersion_ = labelGameVersion_ = nullptr;
  TabPage::ReleaseControls();
}

void TabPageVersion::Refresh() {
  NBASE_CHECK_THREAD(0);
  if (form() == nullptr) return;
  LauncherContext& context = form()->context();
  // Both update buttons follow the rule of the resource page's repair button.
  const bool enabled = IsRepairEnabled(context.GetCurrentStateInfo());
  if (btnLauncherUpdate_ != nullptr) btnLauncherUpdate_->SetEnabled(enabled);
  if (btnGameUpdate_ != nullptr) btnGameUpdate_->SetEnabled(enabled);
  // Fetched on each refresh instead of being kept, so the labels follow a change of the language.
  const std::wstring format = StringTable::Instance().GetText(L"STRING_VERSION_LABEL");
  if (labelLauncherVersion_ != nullptr) {
    labelLauncherVersion_->SetText(VersionLabelText(format, context.GetLauncherVersion()));
  }
  if (labelGameVersion_ != nullptr) labelGameVersion_->SetText(VersionLabelText(format, context.GetDisplayVersion()));
}

void TabPageVersion::OnClickUpdateLauncher() {
  NBASE_CHECK_THREAD(0);
  if (form() == nullptr) return;
  SettingForm* owner = form();
  // The reference is taken before the window closes, because the update check is started through
  // it afterwards.
  LauncherContext& context = owner->context();
  ReportLauncherDetail(context, "21", "", "", "");
  ReportAttributionEvent(context, "click_launch_update_launcher", "", "", "");
  if (btnLauncherUpdate_ != nullptr) btnLauncherUpdate_->SetEnabled(false);
  owner->CloseFormWithCancel();
  context.RestartUpdateCheck();
}

void TabPageVersion::OnClickUpdateGame() {
  NBASE_CHECK_THREAD(0);
  if (form() == nullptr) return;
  SettingForm* owner = form();
  LauncherContext& context = owner->context();
  // BringGameToFront is tried only when the game runs. If it runs but cannot be brought to the
  // front, the condition is false and the update goes ahead, unlike the repair, which shows a
  // message box and stops there.
  if (IsGameRunning() && context.BringGameToFront()) {
    owner->CloseFormWithCancel();
    context.PostMainWindowMessage(kMsgHideWindow, 0, 0);
    return;
  }
  ReportLauncherDetail(context, "20", "", "", "");
  ReportAttributionEvent(context, "click_launch_update_game", "", "", "");
  if (btnGameUpdate_ != nullptr) btnGameUpdate_->SetEnabled(false);
  owner->CloseFormWithCancel();
  context.RestartUpdate(true, true);
}

}  // namespace SettingComponents
