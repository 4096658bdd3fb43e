#include "windows/tab_asset_setup.h"

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/window_list.h"
#include "windows/setup_path_form.h"
#include "windows/start_button_rules.h"

namespace MainComponents {

TabAssetSetup::TabAssetSetup(LauncherContext& context)
    : actions(DefaultStartStepActions(context)), context_(context) {}

void TabAssetSetup::InitControls() {
  textTitle_ = dynamic_cast<ui::Label*>(FindControl(L"text_title"));
  textSetPath_ = dynamic_cast<ui::Label*>(FindControl(L"text_set_path"));
  if (textTitle_ != nullptr) textTitle_->SetTextId(L"STRING_SET_PATH");
  if (textSetPath_ != nullptr) textSetPath_->SetText(context_.GetGamePath());
  if (ui::Control* button = FindControl(L"btn_set_path")) {
    button->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnClickSetPath(event); }));
  }
}

void TabAssetSetup::ReleaseControls() {
  textTitle_ = nullptr;
  textSetPath_ = nullptr;
}

void TabAssetSetup::Refresh(int /*value*/) {
  if (textTitle_ != nullptr) {
    textTitle_->SetText(L"");
    textTitle_->SetTextId(L"STRING_SET_PATH");
  }
  if (textSetPath_ != nullptr) textSetPath_->SetText(context_.GetGamePath());
}

bool TabAssetSetup::OnClickSetPath(const ui::EventArgs& event) {
  if (event.sender == nullptr || event.sender->GetName() != L"btn_set_path") return true;
  ui::Window* owner = ui::FindWindowByHandle(context_.mainWindow());
  if (owner == nullptr) return true;
  ModalForm::Open(std::make_unique<SetupPathForm>(context_), owner,
                  ToWeakCallback([this](int result) { OnSetupPathClosed(result); }));
  return true;
}

void TabAssetSetup::OnSetupPathClosed(int result) {
  if (result == 0) return;
  RunStartSteps(PlanInstallConfirmed(), actions);
}

}  // namespace MainComponents
