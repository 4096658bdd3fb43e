// PreDlcForm: the confirmation the pre-download offer shows before the
// pre-download of the next game version starts, built from
// "predlc/skin.xml". It tells the player how much will be downloaded (the
// context's pre-download size) and how much space the pre-download folder's
// drive has free, and answers 1 (confirm) or 0 (cancel) by the modal-form
// protocol (windows/modal_form.h).
//
//   auto form = std::make_unique<PreDlcForm>(context);
//   ModalForm::Open(std::move(form), mainWindow, [](int result) { /* 1: start */ });
//
// Confirm: `btn_confirm` and Enter (the key goes on to the focused
// control). Cancel: `btn_cancel`, `btn_close`, Esc and the system close
// (Alt+F4). In Arabic the two size rows are right-aligned with each value
// left of its title. A free space that cannot be measured leaves its value
// empty; the form is shown anyway.
//
// Thread rules: Runs on thread 0. The free space is measured through the
// process's free-space hook (core/free_space.h), on thread 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/label.h"
#include "windows/modal_form.h"

class LauncherContext;

// The language whose rows read from right to left ("ar").
inline constexpr int kArabicLanguage = 13;

class PreDlcForm : public ModalForm {
 public:
  explicit PreDlcForm(LauncherContext& context);

  std::wstring GetWindowClassName() const override { return L"PreDlcForm"; }
  std::wstring GetSkinFolder() override { return L"predlc"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  void InitWindow() override;
  bool OnSysCommand(int64_t command) override;
  bool OnKeyDown(int key, uint32_t modifiers) override;

  // The size to download (the context's pre-download size) and the space
  // free to the player on the drive of the pre-download folder, each as
  // FormatSizeText; the space is empty when it cannot be measured.
  void UpdateSizeTexts();

  // Close, then deliver 1 / 0.
  void OnConfirm();
  void OnCancel();

 private:
  // Right-aligns the row and puts its value before its title.
  static void MirrorRow(ui::Control* row, ui::Control* title, ui::Control* value);

  LauncherContext& context_;
  ui::Label* textSizeValue_ = nullptr;
  ui::Label* textSpaceValue_ = nullptr;
};
