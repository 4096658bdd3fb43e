#include "core/dialog_requests.h"

#include <memory>
#include <utility>

#include "core/launcher_context.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"

namespace {

// A box nothing shows counts as one that closed at once with 0: the
// context's open flag is cleared as a closing box clears it, and the
// callback gets the no/cancel answer on the thread this runs on.
void AnswerUnshown(MsgBoxRequest& request) {
  if (request.context != nullptr) request.context->msgBoxOpen = false;
  if (!request.callback) return;
  std::function<void(int)> callback = std::move(request.callback);
  callback(0);
}

// Thread 0.
void RunMsgBoxRequest(MsgBoxRequest& request) {
  const DialogRequestHooks& hooks = GetDialogRequestHooks();
  if (hooks.showMsgBox && hooks.showMsgBox(request)) return;
  AnswerUnshown(request);
}

}  // namespace

DialogRequestHooks& GetDialogRequestHooks() {
  static DialogRequestHooks hooks;
  return hooks;
}

std::wstring GetUiText(const std::string& id) {
  const DialogRequestHooks& hooks = GetDialogRequestHooks();
  return hooks.text ? hooks.text(id) : std::wstring();
}

std::string GetUiTextUtf8(const std::string& id) { return os::WideToUtf8(GetUiText(id)); }

void ShowMsgBox(LauncherContext& context, os::WindowHandle owner, const std::wstring& titleId,
                const std::wstring& contentId, const std::wstring& noButtonId, const std::wstring& yesButtonId,
                std::function<void(int answer)> callback, bool swapStyles) {
  context.msgBoxOpen = true;
  context.msgBoxShown = true;
  ShowMsgBoxEx(context, owner, titleId, L"", contentId, L"", noButtonId, yesButtonId, L"", L"",
               std::move(callback), swapStyles);
}

void ShowMsgBoxEx(LauncherContext& context, os::WindowHandle owner, const std::wstring& titleId,
                  const std::wstring& titleText, const std::wstring& contentId, const std::wstring& contentText,
                  const std::wstring& noButtonId, const std::wstring& yesButtonId,
                  const std::wstring& noButtonText, const std::wstring& yesButtonText,
                  std::function<void(int answer)> callback, bool swapStyles) {
  MsgBoxRequest request;
  request.owner = owner;
  request.context = &context;
  request.titleId = titleId;
  request.titleText = titleText;
  request.contentId = contentId;
  request.contentText = contentText;
  request.noButtonId = noButtonId;
  request.yesButtonId = yesButtonId;
  request.noButtonText = noButtonText;
  request.yesButtonText = yesButtonText;
  request.callback = std::move(callback);
  request.swapStyles = swapStyles;
  PostMsgBoxRequest(std::move(request));
}

void PostMsgBoxRequest(MsgBoxRequest request) {
  auto shared = std::make_shared<MsgBoxRequest>(std::move(request));
  if (!nbase::ThreadRegistry::PostTask(kMainThreadId, [shared] { RunMsgBoxRequest(*shared); })) {
    // Thread 0 does not run: no box can appear, so the answer comes now.
    AnswerUnshown(*shared);
  }
}
