// The small popup beside the launcher that the pre-download progress page
// shows while the mouse is over it: the pre-download's size, remaining time
// and speed.
//
//   popup->SetTexts(L"00:01:05", L" 1.50M/S");
//
// The popup's window and its placement come with the pre-download dialogs;
// until then nothing opens one.
//
// Thread rules: thread 0 only.
#pragma once

#include <string>

#include "platform/ui/window.h"

class PreDlcPopupForm : public ui::WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"PreDlcPopupForm"; }
  std::wstring GetSkinFolder() override { return L"predlc"; }
  std::wstring GetSkinFile() override { return L"popup_skin.xml"; }

  // The remaining time and the speed texts.
  void SetTexts(const std::wstring& timeText, const std::wstring& speedText);
};
