/*
 * Runs a folder chooser as a modal dialog and turns its answer into a result code and a wide path.
 * SyncShowModal starts the picker; the answer returns through OnPicked, which posts the callback
 * and then ends the modal run.
 */
#include "windows/folder_dialog.h"

#include <utility>

#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/ui/host/folder_chooser.h"

namespace {

FolderPicker& Picker() {
  static FolderPicker picker;
  return picker;
}

}  // namespace

void SetFolderPicker(FolderPicker picker) { Picker() = std::move(picker); }

FolderDialog::FolderDialog(ui::Window* owner)
    : owner_(owner), ownerAlive_(owner != nullptr ? std::function<bool()>(owner->ToWeakCallback([] { return true; }))
                                                  : std::function<bool()>([] { return false; })) {
  NBASE_CHECK_THREAD(0);
}

void FolderDialog::SyncShowModal(std::function<void()> ended) {
  NBASE_CHECK_THREAD(0);
  // The raw owner pointer is used only after this weak check, so a window destroyed before the
  // dialog shows becomes null.
  ui::Window* owner = ownerAlive_() ? owner_ : nullptr;
  // The picker's answer may come after this dialog is gone (the end of the
  // process): it is bound weakly.
  auto done = ToWeakCallback(
      [this, ended](std::optional<std::string> folder) { OnPicked(std::move(folder), ended); });
  const FolderPicker& picker = Picker();
  if (picker) {
    picker(owner, title_, std::move(done));
  } else {
    ui::ChooseFolder(owner, title_, std::move(done));
  }
}

void FolderDialog::OnPicked(std::optional<std::string> folder, const std::function<void()>& ended) {
  int result = 0;
  // An empty string counts as a cancel, just like no value: both leave the result 0.
  if (folder && !folder->empty()) {
    chosenPath_ = os::Utf8ToWide(*folder);
    result = 1;
  }
  if (callback_) {
    // The task holds copies, so it needs nothing from the dialog when it runs.
    nbase::ThreadRegistry::PostTask(kMainThreadId,
                                    [callback = callback_, result, path = chosenPath_] { callback(result, path); });
  }
  ended();
}
