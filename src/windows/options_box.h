// OptionsBox: the launcher's modal list of radio options with an OK
// button, built from "optionsbox/skin.xml" and answered with the index of
// the option selected. The options are made in the `option_vlist` box with
// the skin class "btn_radio", named "0", "1", ... in one radio group; the
// preset option starts selected. OK and the system close command deliver
// the selected index; Esc and the close button close without a result. It
// opens and delivers by the modal-form protocol (windows/modal_form.h).
//
//   auto box = std::make_unique<OptionsBox>();
//   box->SetContent(L"STRING_SHUT_OPTION_NOTICE", true);
//   box->SetOptions(L"shutdown_options", {L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}, true);
//   box->SetOkText(L"STRING_CONFIRM", true);
//   ModalForm::Open(std::move(box), mainWindow, [](int index) { ... });
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>
#include <vector>

#include "windows/modal_form.h"
#include "windows/text_slot.h"

class OptionsBox : public ModalForm {
 public:
  OptionsBox() = default;

  // Each text a text id (isId) or literal text; the options share one flag.
  void SetContent(std::wstring text, bool isId);
  void SetOptions(std::wstring groupName, std::vector<std::wstring> options, bool areIds);
  // The option that starts selected (and is delivered unless the player
  // selects another).
  void SetSelected(int index) { selected_ = index; }
  int GetSelected() const { return selected_; }
  void SetOkText(std::wstring text, bool isId);

  // Close, then deliver the selected index.
  void Confirm();

  std::wstring GetWindowClassName() const override { return L"OptionsBox"; }
  std::wstring GetSkinFolder() override { return L"optionsbox"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  void InitWindow() override;
  bool OnSysCommand(int64_t command) override;
  bool OnKeyDown(int key, uint32_t modifiers) override;

 private:
  TextSlot content_;
  std::wstring groupName_;
  std::vector<std::wstring> options_;
  bool optionsAreIds_ = false;
  int selected_ = 0;
  TextSlot ok_;
};
