/*
 * Runs the install-path window from opening to its answer. Clicks, keys and the system close all
 * lead to confirming, cancelling or changing the folder, and the first two end in CloseAndDeliver.
 * A picked folder goes through ShowInstallFolder, which makes every check that can refuse it
 * before it stores or shows anything. The labels are looked up once in InitWindow and stay null
 * when the skin lacks them, so each use tests for that.
 */
#include "windows/setup_path_form.h"

#include <memory>
#include <utility>

#include "core/dialog_requests.h"
#include "core/free_space.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/base/thread_check.h"
#include "platform/ui/box.h"
#include "uikit_ext/string_table.h"
#include "windows/folder_dialog.h"
#include "windows/setup_path_rules.h"
#include "windows/size_text.h"

SetupPathForm::SetupPathForm(LauncherContext& context) : context_(context) {
  NBASE_CHECK_THREAD(0);
}

void SetupPathForm::InitWindow() {
  NBASE_CHECK_THREAD(0);
  // One handler on the root serves all the buttons, since clicks bubble up to it. Without a box as
  // root the buttons do nothing, but the keys still work.
  if (ui::Box* root = GetRoot() != nullptr ? GetRoot()->AsBox() : nullptr) {
    root->AttachBubbledEvent(ui::EventType::kClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
  }
  textSetPath_ = dynamic_cast<ui::Label*>(FindControl(L"text_set_path"));
  needSpace_ = dynamic_cast<ui::Label*>(FindControl(L"lable_need_space"));
  freeSpace_ = dynamic_cast<ui::Label*>(FindControl(L"lable_free_space"));

  // The stored folder as it is (it is the install folder already).
  const std::wstring stored = context_.GetGamePath();
  if (textSetPath_ != nullptr) textSetPath_->SetText(stored);
  // When measuring fails, the notice is shown and both space lines are left unset; the window
  // opens all the same.
  if (const std::optional<uint64_t> available = MeasureFreeSpace(stored)) ShowSpaceLines(*available);
}

bool SetupPathForm::OnClick(const ui::EventArgs& event) {
  if (event.sender == nullptr) return true;
  // The handler sees clicks from any control below the root, so the sender's name decides and
  // other names are ignored.
  const std::wstring& name = event.sender->GetName();
  if (name == L"btn_ok") {
    OnClickOk();
  } else if (name == L"btn_change") {
    OnClickChange();
  } else if (name == L"btn_close") {
    CloseFormWithCancel();
  }
  return true;
}

bool SetupPathForm::OnSysCommand(int64_t command) {
  NBASE_CHECK_THREAD(0);
  if (command != ui::kScClose) return false;
  CloseFormWithCancel();
  return true;
}

bool SetupPathForm::OnKeyDown(int key, uint32_t /*modifiers*/) {
  NBASE_CHECK_THREAD(0);
  if (key == ui::kKeyEscape) {
    CloseFormWithCancel();
  } else if (key == ui::kKeyReturn) {
    OnClickOk();
  }
  return false;
}

void SetupPathForm::OnClickOk() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(1);
}

void SetupPathForm::CloseFormWithCancel() {
  NBASE_CHECK_THREAD(0);
  CloseAndDeliver(0);
}

void SetupPathForm::OnClickChange() {
  NBASE_CHECK_THREAD(0);
  auto dialog = std::make_unique<FolderDialog>(this);
  dialog->SetTitle(StringTable::Instance().GetText(L"STRING_SELECT_PATH"));
  // The weak binding drops an answer that comes after this window has gone, so `this` is not used
  // then.
  dialog->SetCallback(ToWeakCallback([this](int result, std::wstring path) {
    if (result == 1) ShowInstallFolder(path, true);
  }));
  // The move gives the dialog away, so its title and callback must be set before this.
  RunModalAsync(std::move(dialog));
}

void SetupPathForm::ShowInstallFolder(const std::wstring& folder, bool apply) {
  NBASE_CHECK_THREAD(0);
  // For "/srv/g" this gives "/srv/g/Varnholt Game"; none means that the joined path is too long.
  const std::optional<std::wstring> install = JoinInstallFolder(folder);
  if (!install) {
    ShowNotice(L"STRING_ERROR_PATH_TOO_LONG");
    return;
  }
  // Measured before anything is stored, so a folder that fails here never replaces the current
  // one.
  const std::optional<uint64_t> available = MeasureFreeSpace(*install);
  if (!available) return;
  if (apply) {
    // The order matters: saving and reading the version work on the path set here, and the main
    // window is told to refresh only after both.
    context_.SetGamePath(*install);
    // The folder is the game folder of this run even when the settings
    // file cannot be written; the next start would offer the old one.
    context_.SaveEnvConfig();
    context_.ReadGameVersion();
    context_.PostMainWindowMessage(kMsgRefresh, 0, 0);
  }
  if (textSetPath_ != nullptr) textSetPath_->SetText(*install);
  ShowSpaceLines(*available);
}

std::optional<uint64_t> SetupPathForm::MeasureFreeSpace(const std::wstring& installFolder) {
  uint64_t available = 0;
  const FreeSpaceHooks& hooks = GetFreeSpaceHooks();
  // A hook that is not set counts as a failed measurement. The notice is shown here, so callers
  // only have to stop.
  if (!hooks.measure || !hooks.measure(installFolder, &available)) {
    ShowNotice(L"STRING_ERROR_INVALID_DISKSPACE");
    return std::nullopt;
  }
  return available;
}

void SetupPathForm::ShowSpaceLines(uint64_t available) {
  const StringTable& texts = StringTable::Instance();
  if (needSpace_ != nullptr) {
    needSpace_->SetText(FillTextArgument(texts.GetText(L"STRING_INSTALL_NEED_SPACE"), kRequiredFreeSizeText));
  }
  if (freeSpace_ != nullptr) {
    freeSpace_->SetText(FillTextArgument(texts.GetText(L"STRING_INSTALL_FREE_SPACE"), FormatSizeText(available)));
    // Set on every call, because the same label may have to turn from red back to the normal
    // colour when another folder is picked.
    freeSpace_->SetStateTextColor(ui::ControlState::kNormal, FreeSpaceColor(available));
    freeSpace_->Invalidate();
  }
}

void SetupPathForm::ShowNotice(const std::wstring& contentId) {
  ShowMsgBox(context_, GetHWND(), L"STRING_ERROR_NOTICE", contentId, L"", L"STRING_CONFIRM", nullptr, false);
}
