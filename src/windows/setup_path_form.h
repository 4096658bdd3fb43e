// SetupPathForm, the install-path window ("setup/skin.xml"): before the
// first installation it shows where the game goes, the space it needs and
// the space free there, lets the player pick another folder (the game then
// goes into its subfolder "Varnholt Game") and answers 1 (install) or 0
// (closed). It opens and delivers by the modal-form protocol
// (windows/modal_form.h) over the main window.
//
//   ModalForm::Open(std::make_unique<SetupPathForm>(context), mainWindow,
//                   page->ToWeakCallback([page](int result) { page->OnSetupPathClosed(result); }));
//
// What it promises:
// - At opening it shows the stored game folder and the space lines for it,
//   storing nothing.
// - A folder picked with `btn_change` is stored as the game folder at once
//   ("EnvConfig.json" saved, the game version read again, the main window
//   refreshed); closing the window afterwards does not undo it.
// - A folder whose free space cannot be measured, or whose install folder
//   would be longer than the launcher takes, is refused with a box over this
//   window; the folder shown and stored stays as it was.
// - The free space is that of the nearest existing folder of the install
//   folder (which does not exist yet); a short drive is only shown in red:
//   the install page's own check decides after the answer 1.
// - `btn_ok` and Enter answer 1 without checks; `btn_close`, Esc and the
//   system close answer 0.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/label.h"
#include "windows/modal_form.h"

class LauncherContext;

class SetupPathForm : public ModalForm {
 public:
  explicit SetupPathForm(LauncherContext& context);

  std::wstring GetWindowClassName() const override { return L"SetupPathForm"; }
  std::wstring GetSkinFolder() override { return L"setup"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  void InitWindow() override;
  // The system close cancels; other commands go to the kit.
  bool OnSysCommand(int64_t command) override;
  // Esc cancels, Enter confirms (neither key is marked handled).
  bool OnKeyDown(int key, uint32_t modifiers) override;

  // Shows the install folder made of `folder` (the folder the player
  // picked) with the space lines; with `apply` it becomes the stored game
  // folder first. See the header comment for the refusals.
  void ShowInstallFolder(const std::wstring& folder, bool apply);
  // Closes, then delivers 1.
  void OnClickOk();
  // Closes, then delivers 0 (the cancel the settings window has too).
  void CloseFormWithCancel();
  // Opens the folder browser; its answer 1 shows and stores the folder.
  void OnClickChange();

 private:
  bool OnClick(const ui::EventArgs& event);
  // The bytes free to the player where `installFolder` will be (its
  // nearest existing folder); none, with the box shown, when they cannot
  // be measured.
  std::optional<uint64_t> MeasureFreeSpace(const std::wstring& installFolder);
  // The needed and free space lines, the free one red when short.
  void ShowSpaceLines(uint64_t available);
  // A notice over this window: title STRING_ERROR_NOTICE, one button.
  void ShowNotice(const std::wstring& contentId);

  LauncherContext& context_;
  ui::Label* textSetPath_ = nullptr;
  ui::Label* needSpace_ = nullptr;
  ui::Label* freeSpace_ = nullptr;
};
