#include "windows/pre_dlc_popup_form.h"

#include <utility>
#include <vector>

#include "platform/base/thread_check.h"
#include "platform/ui/dpi.h"
#include "platform/ui/label.h"
#include "platform/ui/window_host.h"
#include "platform/ui/window_list.h"
#include "windows/pre_download_rules.h"

namespace {

// The launcher's main window among the kit's live windows, or null.
ui::Window* FindLauncherWindow() {
  for (ui::Window* window : ui::GetWindowList()) {
    if (window->GetWindowClassName() == L"Launcher" && !window->IsClosing()) return window;
  }
  return nullptr;
}

}  // namespace

void PreDlcPopupForm::InitWindow() {
  NBASE_CHECK_THREAD(0);
  SetLabelText(L"text_dlc_size", L"(0.00GB/0.00GB)");
  SetLabelText(L"text_dlc_time", L"00:00:00");
  SetLabelText(L"text_dlc_speed", L"0.00MB/S");
}

void PreDlcPopupForm::CloseWithResult(int result) {
  NBASE_CHECK_THREAD(0);
  if (IsClosing() || !IsCreated()) return;
  // The launcher was never disabled under the popup; it only gets the
  // keyboard focus back.
  if (ui::Window* owner = GetOwner()) owner->SetFocusToWindow();
  ui::WindowImplBase::CloseWithResult(result);
}

PreDlcPopupForm* PreDlcPopupForm::PlaceBesideLauncher(std::unique_ptr<PreDlcPopupForm> popup,
                                                      const ui::Rect& anchor, const std::wstring& sizeText,
                                                      const std::wstring& timeText,
                                                      const std::wstring& speedText) {
  NBASE_CHECK_THREAD(0);
  if (!popup) return nullptr;
  ui::Window* launcher = FindLauncherWindow();
  if (launcher == nullptr) return nullptr;
  // From a successful creation on the kit owns the popup; one that closed
  // itself while it was built may be gone when Create returns.
  PreDlcPopupForm* raw = popup.release();
  auto alive = raw->ToWeakCallback([] { return true; });
  if (!raw->Create(launcher, raw->GetWindowClassName())) {
    std::unique_ptr<PreDlcPopupForm> failed(raw);
    return nullptr;
  }
  if (!alive() || raw->IsClosing()) return nullptr;

  ui::Rect own = raw->GetWindowRect();
  own.Deflate(raw->GetShadowInsets());
  ui::Rect card = launcher->GetWindowRect();
  const ui::Insets shadow = launcher->GetShadowInsets();
  card.Deflate(shadow);
  // The anchor's client coordinates include the launcher's shadow frame;
  // measured from the card they are less its top inset.
  const int anchorTop = anchor.top - shadow.top;
  const ui::Rect workArea = ui::GetHostPlatform().GetWorkArea(card);
  const ui::Rect placed = PlacePreDlcPopup(card, anchorTop, ui::Size{own.width(), own.height()},
                                           PreDlcPopupGap(ui::GetDpiScale()), workArea);
  raw->SetWindowPos(placed);
  raw->ShowWindow(true, true);
  raw->SetSizeText(sizeText);
  raw->SetTexts(timeText, speedText);
  return raw;
}

void PreDlcPopupForm::SetTexts(const std::wstring& timeText, const std::wstring& speedText) {
  NBASE_CHECK_THREAD(0);
  SetLabelText(L"text_dlc_time", timeText);
  SetLabelText(L"text_dlc_speed", speedText);
}

void PreDlcPopupForm::SetSizeText(const std::wstring& sizeText) {
  NBASE_CHECK_THREAD(0);
  SetLabelText(L"text_dlc_size", sizeText);
}

void PreDlcPopupForm::SetLabelText(const wchar_t* name, const std::wstring& text) {
  if (auto* label = dynamic_cast<ui::Label*>(FindControl(name))) label->SetText(text);
}
