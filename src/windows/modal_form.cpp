#include "windows/modal_form.h"

#include <utility>
#include <vector>

#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/ui/window_list.h"
#include "uikit_ext/skin_windows.h"

namespace {

// The newest modal form still open over `owner`, other than `except`.
ModalForm* NewestOpenFormOver(ui::Window* owner, const ModalForm* except) {
  std::vector<ui::Window*> windows = ui::GetWindowList();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto* form = dynamic_cast<ModalForm*>(*it);
    if (form != nullptr && form != except && !form->IsClosing() && form->GetOwner() == owner) return form;
  }
  return nullptr;
}

}  // namespace

bool ModalForm::Open(std::unique_ptr<ModalForm> form, ui::Window* owner, std::function<void(int result)> callback) {
  NBASE_CHECK_THREAD(0);
  if (!form) return false;
  // From a successful creation on, the kit owns the form: a form that
  // closes itself while it is built may already be deleted when Create
  // returns, so it is watched through a weak token.
  ModalForm* raw = form.release();
  auto alive = raw->ToWeakCallback([] { return true; });
  if (!raw->Create(owner, raw->GetWindowClassName())) {
    std::unique_ptr<ModalForm> failed(raw);
    return false;
  }
  if (!alive() || raw->IsClosing()) return false;
  // A skin reload repaints it, and other code finds it by its class name.
  TrackSkinWindow(raw);
  raw->callback_ = std::move(callback);
  if (owner != nullptr) {
    owner->DisableForModal();
    raw->holdsOwner_ = true;
  }
  raw->CenterOverOwner();
  raw->ShowWindow(true, true);
  return true;
}

ModalForm::~ModalForm() {
  NBASE_CHECK_THREAD(0);
  ReleaseOwner();
}

void ModalForm::CloseWithResult(int result) {
  NBASE_CHECK_THREAD(0);
  if (IsClosing() || !IsCreated()) return;
  auto alive = ToWeakCallback([] { return true; });
  OnModalClose();
  if (!alive()) return;
  ReleaseOwner();
  ui::WindowImplBase::CloseWithResult(result);
}

void ModalForm::CloseAndDeliver(int result) {
  NBASE_CHECK_THREAD(0);
  if (IsClosing() || !IsCreated()) return;
  std::function<void(int)> callback = std::move(callback_);
  callback_ = nullptr;
  CloseWithResult(result);
  if (!callback) return;
  // A later task on thread 0: the form is gone and its owner enabled when
  // the callback runs. Without thread 0 (shutdown) nothing can run it.
  nbase::ThreadRegistry::PostTask(kMainThreadId, [callback = std::move(callback), result] { callback(result); });
}

void ModalForm::CloseWithoutResult() {
  NBASE_CHECK_THREAD(0);
  if (IsClosing() || !IsCreated()) return;
  callback_ = nullptr;
  CloseWithResult(0);
}

void ModalForm::ReleaseOwner() {
  // The callback of a form closed any other way than CloseAndDeliver is
  // never called.
  callback_ = nullptr;
  if (!holdsOwner_) return;
  holdsOwner_ = false;
  ui::Window* owner = GetOwner();  // null once the owner is gone
  if (owner == nullptr) return;
  owner->EnableAfterModal();
  if (owner->IsWindowEnabled()) {
    owner->SetFocusToWindow();
  } else if (ModalForm* other = NewestOpenFormOver(owner, this)) {
    other->SetFocusToWindow();
  }
}
