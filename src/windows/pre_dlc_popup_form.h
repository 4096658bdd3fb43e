// PreDlcPopupForm: the small borderless hint beside the launcher that the
// pre-download progress page shows while the mouse rests on its hint area,
// built from "predlc/popup_skin.xml": the pre-download's downloaded and
// total size, its remaining time and its speed. It is not modal: the
// launcher stays enabled under it.
//
//   PreDlcPopupForm* popup = PreDlcPopupForm::PlaceBesideLauncher(
//       std::make_unique<PreDlcPopupForm>(), tabBox->GetPos(), sizeText, timeText, speedText);
//   if (popup != nullptr) popup->SetTexts(L"00:01:05", L" 1.50M/S");   // on kMsgDownloadSpeed
//   popup->CloseWithResult(1);                  // the mouse left the hint area
//
// The popup stands with its right edge a gap inside the launcher's right
// edge and its bottom edge a gap above the anchor's top (the gap is 5
// design pixels, scaled), kept inside the work area of the launcher's
// monitor. Closing it, any way (also Alt+F4 while it has the focus), gives
// the keyboard focus back to the launcher. The kit owns a shown popup and
// deletes it once it has closed: whoever keeps its pointer watches it
// through a weak callback (ToWeakCallback) and treats a closing popup as
// gone.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

class PreDlcPopupForm : public ui::WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"PreDlcPopupForm"; }
  std::wstring GetSkinFolder() override { return L"predlc"; }
  std::wstring GetSkinFile() override { return L"popup_skin.xml"; }
  void InitWindow() override;
  // Gives the focus back to the owner, then closes through the kit.
  void CloseWithResult(int result) override;

  // Makes `popup`'s window over the launcher's main window (the kit window
  // of class "Launcher"), places it beside the launcher above `anchor` (a
  // rectangle in the launcher's client coordinates; only its top counts),
  // shows it with the focus and sets its three texts. Returns the popup,
  // which the kit owns from then on; null when there is no launcher window
  // or the window could not be made, and then `popup` is freed.
  static PreDlcPopupForm* PlaceBesideLauncher(std::unique_ptr<PreDlcPopupForm> popup, const ui::Rect& anchor,
                                              const std::wstring& sizeText, const std::wstring& timeText,
                                              const std::wstring& speedText);

  // The remaining time and the speed (each label only when the skin has
  // it).
  void SetTexts(const std::wstring& timeText, const std::wstring& speedText);
  // The downloaded and total size.
  void SetSizeText(const std::wstring& sizeText);

 private:
  void SetLabelText(const wchar_t* name, const std::wstring& text);
};
