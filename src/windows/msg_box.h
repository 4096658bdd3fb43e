// MsgBox: the launcher's modal message box, built from "msgbox/skin.xml": a
// title, a content text, an optional small grey detail text and up to two
// buttons, answered with 1 (the yes button) or 0 (the no button, the close
// button, Esc and the system close command). Each text is a text id of the
// string table or literal text; a button whose text is empty is hidden.
// It opens and delivers by the modal-form protocol (windows/modal_form.h).
//
//   auto box = std::make_unique<MsgBox>(&LauncherContext::Instance(), /*countsAsOpen=*/true);
//   box->SetTitle(L"STRING_NOTICE", true);
//   box->SetContent(L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", true);
//   box->SetButtonTextIds(L"STRING_CANCEL", L"STRING_CONFIRM");
//   MsgBox::Show(std::move(box), owner, [](int answer) { ... }, /*swapStyles=*/true);
//
// Closing (any way) notes in the context that a box counted as open is
// gone and posts the main window's refresh (kMsgRefresh). The card grows with
// its texts (AdjustHeightToContent, FitCardHeight); with the swap flag the yes
// button takes the no button's look and the other way round.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "windows/modal_form.h"
#include "windows/text_slot.h"

class LauncherContext;

class MsgBox : public ModalForm {
 public:
  // `context` gets the box's notes and the refresh message (may be null in
  // tests of the box alone); `countsAsOpen` when the box was asked through
  // ShowMsgBox.
  MsgBox(LauncherContext* context, bool countsAsOpen);

  // The text slots, each a text id (isId) or literal text.
  void SetTitle(std::wstring text, bool isId);
  void SetContent(std::wstring text, bool isId);
  void SetDetail(std::wstring text, bool isId);
  // Both buttons literal, or both by text id.
  void SetButtonTexts(std::wstring noText, std::wstring yesText);
  void SetButtonTextIds(std::wstring noId, std::wstring yesId);

  // Opens `box` over `owner` by the modal-form protocol and, once shown,
  // exchanges the button looks when `swapStyles`. False when it could not
  // be shown (the callback is then never called).
  static bool Show(std::unique_ptr<MsgBox> box, ui::Window* owner, std::function<void(int answer)> callback,
                   bool swapStyles);

  // Close, then deliver 1 / 0.
  void OnYes();
  void OnNo();
  // Fits the card's height to its texts (FitCardHeight with the skin's
  // height, the owner's client height and the content's).
  void AdjustHeightToContent();

  std::wstring GetWindowClassName() const override { return L"MsgBox"; }
  std::wstring GetSkinFolder() override { return L"msgbox"; }
  std::wstring GetSkinFile() override { return L"skin.xml"; }
  void InitWindow() override;
  bool OnSysCommand(int64_t command) override;
  bool OnKeyDown(int key, uint32_t modifiers) override;

 protected:
  void OnModalClose() override;

 private:
  void SwapButtonStyles();

  LauncherContext* context_;
  bool countsAsOpen_;
  TextSlot title_;
  TextSlot content_;
  TextSlot detail_;
  bool buttonsAreIds_ = false;
  std::wstring noText_;
  std::wstring yesText_;
  int skinCardHeight_ = 0;  // the card's height as the skin gives it
};
