// ModalForm: the protocol every modal form of the launcher follows (the
// message box, the options box, and the settings, pre-download and
// install-path windows). A form derives from ModalForm instead of
// ui::WindowImplBase, names its skin and class as every kit window does,
// and ends by one of the two closes below; Open does the rest.
//
//   class SettingForm : public ModalForm {
//    public:
//     std::wstring GetWindowClassName() const override { return L"SettingForm"; }
//     std::wstring GetSkinFolder() override { return L"setting"; }
//     std::wstring GetSkinFile() override { return L"skin.xml"; }
//     void OnConfirm() { CloseAndDeliver(1); }   // the result, once
//     void OnCancel() { CloseWithoutResult(); }  // no callback call
//   };
//
//   // thread 0, the owner a live kit window (look it up by its handle):
//   if (!ModalForm::Open(std::make_unique<SettingForm>(), owner, [](int result) { ... })) {
//     // not shown: the callback will never be called
//   }
//
// What it promises:
// - Open creates the form's native window over `owner`, named by the
//   form's class name (other code finds an open form by it); the skin is
//   built and InitWindow runs during creation, with GetOwner() already the
//   owner. Only when creation succeeds does it keep the callback, disable
//   the owner (counted: ui::Window::DisableForModal), centre the form over
//   the owner and show it with the focus; the kit then owns the form, which
//   deletes itself once closed. An open form is one of the skin windows
//   (uikit_ext/skin_windows.h): a skin reload repaints it. When creation fails (or the form closed
//   itself while it was built) Open returns false, nothing stays disabled
//   and the callback is never called.
// - Every close of the form (CloseAndDeliver, CloseWithoutResult, the
//   kit's own close when the system close command is not handled, any
//   CloseWithResult) first runs OnModalClose, then re-enables the owner
//   once (it stays disabled while another modal form still holds it) and
//   gives the focus back: to the owner when it is enabled again, else to
//   the newest other modal form still open over it; then the kit hides
//   and closes the form.
// - CloseAndDeliver(result) closes, then posts callback(result) to
//   thread 0, so the callback runs as a later task, after the form is
//   gone and the owner is enabled again. The callback is not bound to the
//   form (the form is gone when it runs).
// - At most one result: the first close wins. Clicks, keys and system
//   close commands that arrive while the form is closing (it is hidden at
//   once, destroyed in a later task) deliver nothing, and nothing is
//   delivered after CloseWithoutResult or a plain CloseWithResult.
// - A form opened without an owner is centred on its screen and disables
//   nothing.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/window.h"

class ModalForm : public ui::WindowImplBase {
 public:
  // Opens `form` over `owner` (may be null) as described above. True when
  // the form is shown; the kit owns it from then on.
  static bool Open(std::unique_ptr<ModalForm> form, ui::Window* owner, std::function<void(int result)> callback);

  // The close every way of closing ends in (see above).
  void CloseWithResult(int result) override;

  // Closes and then delivers `result`; nothing when the form is closing
  // already.
  void CloseAndDeliver(int result);
  // Closes without delivering anything.
  void CloseWithoutResult();

  // A form destroyed without closing (one that was never opened, or at the
  // end of the process) still lets go of its owner.
  ~ModalForm() override;

 protected:
  ModalForm() = default;

  // Runs first in every close, once, while the form still exists whole.
  virtual void OnModalClose() {}

 private:
  // Re-enables the owner once and hands the focus on.
  void ReleaseOwner();

  std::function<void(int)> callback_;
  bool holdsOwner_ = false;  // the owner's modal count includes this form
};
