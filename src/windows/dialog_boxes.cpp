/*
 * Turns dialog requests into boxes on thread 0. Both show functions find the owner first and
 * return false before building anything when there is none. Otherwise they fill a new box from the
 * request, give up its ownership to the call that opens it and return that call's result.
 * InstallDialogHooks makes them reachable through the shared hooks.
 */
#include "windows/dialog_boxes.h"

#include <memory>

#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/window_list.h"
#include "uikit_ext/string_table.h"
#include "windows/msg_box.h"
#include "windows/options_box.h"

ui::Window* FindOwnerWindow(const LauncherContext* context, os::WindowHandle owner) {
  NBASE_CHECK_THREAD(0);
  // A named owner is never replaced by the main window, even when its own window is gone.
  if (owner == os::kNoWindow && context != nullptr) owner = context->mainWindow();
  return ui::FindWindowByHandle(owner);
}

bool ShowMsgBoxFor(const MsgBoxDetailRequest& request) {
  NBASE_CHECK_THREAD(0);
  ui::Window* owner = FindOwnerWindow(request.context, request.owner);
  if (owner == nullptr) return false;
  auto box = std::make_unique<MsgBox>(request.context, request.countsAsOpen);
  // For title, content and detail alike, a non-empty id wins over the plain text, and the flag
  // tells the box which of the two it got.
  const bool titleIsId = !request.titleId.empty();
  box->SetTitle(titleIsId ? request.titleId : request.titleText, titleIsId);
  const bool contentIsId = !request.contentId.empty();
  box->SetContent(contentIsId ? request.contentId : request.contentText, contentIsId);
  const bool detailIsId = !request.detailId.empty();
  box->SetDetail(detailIsId ? request.detailId : request.detailText, detailIsId);
  // One id is enough to switch both buttons to ids: with just yesButtonId set, noButtonText is
  // ignored and the other button gets an empty id.
  if (!request.noButtonId.empty() || !request.yesButtonId.empty()) {
    box->SetButtonTextIds(request.noButtonId, request.yesButtonId);
  } else {
    box->SetButtonTexts(request.noButtonText, request.yesButtonText);
  }
  // The box is moved away here, so all its setters have to run before this call.
  return MsgBox::Show(std::move(box), owner, request.callback, request.swapStyles);
}

bool ShowOptionsBoxFor(const OptionsBoxRequest& request) {
  NBASE_CHECK_THREAD(0);
  ui::Window* owner = FindOwnerWindow(request.context, request.owner);
  if (owner == nullptr) return false;
  auto box = std::make_unique<OptionsBox>();
  box->SetContent(request.contentId, true);
  box->SetOptions(request.groupName, request.optionIds, true);
  box->SetSelected(request.selected);
  box->SetOkText(request.okId, true);
  return ModalForm::Open(std::move(box), owner, request.callback);
}

void InstallDialogHooks() {
  DialogRequestHooks& hooks = GetDialogRequestHooks();
  hooks.showMsgBox = ShowMsgBoxFor;
  hooks.showOptionsBox = ShowOptionsBoxFor;
  // The hook receives ids as UTF-8, while the table is asked with wide strings.
  hooks.text = [](const std::string& id) { return StringTable::Instance().GetText(os::Utf8ToWide(id)); };
}
