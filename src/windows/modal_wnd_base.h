// ModalWndBase, a dialog run by the asynchronous modal runner, and the
// runner itself (RunModalAsync): the runner takes the dialog, shows it and
// deletes it once it has ended. The folder browser (windows/folder_dialog.h)
// is one.
//
//   auto dialog = std::make_unique<FolderDialog>(form);
//   dialog->SetTitle(GetUiText("STRING_SELECT_PATH"));
//   dialog->SetCallback(form->ToWeakCallback([form](int result, std::wstring path) { ... }));
//   RunModalAsync(std::move(dialog));   // returns at once
//
// The system dialogs this runs (GTK's) live on thread 0's loop: there is
// no runner thread. SyncShowModal shows the dialog and returns; the dialog
// runs to its end while thread 0 goes on with its tasks, posts its result
// to thread 0 and then tells the runner it ended, which deletes it in a
// later task. A dialog still running when the process ends is deleted with
// the runner.
//
// Thread rules: Runs on thread 0.
#pragma once

#include <functional>
#include <memory>

class ModalWndBase {
 public:
  ModalWndBase() = default;
  ModalWndBase(const ModalWndBase&) = delete;
  ModalWndBase& operator=(const ModalWndBase&) = delete;
  virtual ~ModalWndBase() = default;

  // Shows the dialog; it runs to its end on thread 0's loop without
  // blocking it. `ended` is called once, on thread 0, when it has ended and
  // its result is on its way; the dialog must not touch itself after that
  // call.
  virtual void SyncShowModal(std::function<void()> ended) = 0;
};

// Takes the dialog and runs it (SyncShowModal); deletes it in a later task
// on thread 0 once it has ended.
void RunModalAsync(std::unique_ptr<ModalWndBase> dialog);

// The dialogs the runner holds now (for tests).
size_t RunningModalDialogs();
