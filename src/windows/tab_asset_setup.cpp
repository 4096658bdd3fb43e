/*
 * Shows the install folder and, once the player has confirmed it in a modal window, starts the
 * installation. The click handler opens the form over the main window, the form's result comes
 * back to OnSetupPathClosed, and a nonzero result runs the planned steps through the replaceable
 * actions. The folder text is read from the context only in InitControls and Refresh, so a path
 * changed later shows after the next Refresh.
 */
#include "windows/tab_asset_setup.h"

#include <memory>

#include "platform/base/thread_check.h"
#include "platform/ui/button.h"
#include "platform/ui/window_list.h"
#include "windows/setup_path_form.h"
#include "windows/start_button_rules.h"

namespace MainComponents {

// The member actions is declared before context_ and so is built first; it therefore takes the
// parameter, not the member.
TabAssetSetup::TabAssetSetup(LauncherContext& context)
    : actions(DefaultStartStepActions(context)), context_(context) {
  NBASE_CHECK_THREAD(0);
}

void TabAssetSetup::InitControls() {
  NBASE_CHECK_THREAD(0);
  textTitle_ = dynamic_cast<ui::Label*>(FindControl(L"text_title"));
  textSetPath_ = dynamic_cast<ui::Label*>(FindControl(L"text_set_path"));
  if (textTitle_ != nullptr) textTitle_->SetTextId(L"STRING_SET_PATH");
  if (textSetPath_ != nullptr) textSetPath_->SetText(context_.GetGamePath());
  if (ui::Control* button = FindControl(L"btn_set_path")) {
    button->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnClickSetPath(event); }));
  }
}

void TabAssetSetup::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  textTitle_ = nullptr;
  textSetPath_ = nullptr;
}

void TabAssetSetup::Refresh(int /*value*/) {
  NBASE_CHECK_THREAD(0);
  if (textTitle_ != nullptr) {
    textTitle_->SetText(L"");
    textTitle_->SetTextId(L"STRING_SET_PATH");
  }
  if (textSetPath_ != nullptr) textSetPath_->SetText(context_.GetGamePath());
}

bool TabAssetSetup::OnClickSetPath(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  if (event.sender == nullptr || event.sender->GetName() != L"btn_set_path") return true;
  ui::Window* owner = ui::FindWindowByHandle(context_.mainWindow());
  if (owner == nullptr) return true;
  ModalForm::Open(std::make_unique<SetupPathForm>(context_), owner,
                  ToWeakCallback([this](int result) { OnSetupPathClosed(result); }));
  return true;
}

void TabAssetSetup::OnSetupPathClosed(int result) {
  NBASE_CHECK_THREAD(0);
  if (result == 0) return;
  // The result is dropped: false means the free-space check has already told the player.
  RunStartSteps(PlanInstallConfirmed(), actions);
}

}  // namespace MainComponents
