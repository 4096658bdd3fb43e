// FolderDialog: the folder browser the install-path window and the
// settings window open, a thin dialog of the modal runner
// (windows/modal_wnd_base.h) around the system's folder chooser
// (platform/ui/host/folder_chooser.h, GTK's), modal to the window that opens it.
//
//   auto dialog = std::make_unique<FolderDialog>(form);
//   dialog->SetTitle(GetUiText("STRING_SELECT_PATH"));
//   dialog->SetCallback(form->ToWeakCallback([form](int result, std::wstring path) {
//     if (result == 1) form->ShowInstallFolder(path, true);
//   }));
//   RunModalAsync(std::move(dialog));
//
// The result: 1 and the chosen folder's absolute path, or 0 and "" when
// the player cancelled (or no chooser could be shown, or the opening
// window went away meanwhile). It arrives as a task posted to thread 0
// after the chooser has closed; binding the callback weakly to the window
// drops a result that comes after it is gone. The dialog itself touches
// only its own members and the opening window while that lives.
//
// Tests put a scripted picker in place of the system's (SetFolderPicker).
//
// Thread rules: Runs on thread 0.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/support_weak_callback.h"
#include "platform/ui/window.h"
#include "windows/modal_wnd_base.h"

class FolderDialog : public ModalWndBase, public nbase::SupportWeakCallback {
 public:
  using Callback = std::function<void(int result, std::wstring path)>;

  // `owner` is the window the dialog is modal to; it may die first.
  explicit FolderDialog(ui::Window* owner);

  void SetTitle(std::wstring title) { title_ = std::move(title); }
  const std::wstring& GetTitle() const { return title_; }
  void SetCallback(Callback callback) { callback_ = std::move(callback); }
  // Empty until a folder was chosen.
  const std::wstring& GetChosenPath() const { return chosenPath_; }

  void SyncShowModal(std::function<void()> ended) override;

 private:
  void OnPicked(std::optional<std::string> folder, const std::function<void()>& ended);

  ui::Window* owner_;
  std::function<bool()> ownerAlive_;
  std::wstring title_;
  std::wstring chosenPath_;
  Callback callback_;
};

// How a folder is picked: shows a picker modal to `owner` with `title` and
// calls `done` once, on thread 0 and never inside the call, with the
// folder (UTF-8) or none.
using FolderPicker = std::function<void(ui::Window* owner, const std::wstring& title,
                                        std::function<void(std::optional<std::string> folder)> done)>;
// The picker in use; an empty one restores the system's (ui::ChooseFolder).
void SetFolderPicker(FolderPicker picker);
