/*
 * Takes box requests from any thread to thread 0 and sees that one nobody shows still gets its
 * answer. The Show functions fill a request and hand it to a Post function, which wraps it in a
 * task for thread 0. There Run offers it to the installed hook; when the hook returns true, the
 * answer belongs to the box. With no hook, a hook that declines or a failed post, AnswerUnshown
 * gives 0 instead.
 */
#include "core/dialog_requests.h"

#include <memory>
#include <utility>

#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"

namespace {

// A box nothing shows counts as one that closed at once with 0: a box
// counted as open no longer is, and the callback gets 0 on the thread this
// runs on.
void AnswerUnshown(LauncherContext* context, bool countsAsOpen, std::function<void(int)>& callback) {
  // The count drops before the callback runs, so a callback that reads the flags or asks for
  // another box no longer finds this one counted.
  if (countsAsOpen && context != nullptr) context->windowFlags.NoteMsgBoxGone();
  if (!callback) return;
  // The request gives up its callback before the call, so it cannot answer twice; the explicit
  // null is needed because a moved-from std::function has an unspecified value.
  std::function<void(int)> answer = std::move(callback);
  callback = nullptr;
  answer(0);
}

void AnswerUnshown(MsgBoxRequest& request) {
  AnswerUnshown(request.context, request.countsAsOpen, request.callback);
}

void AnswerUnshown(OptionsBoxRequest& request) { AnswerUnshown(request.context, false, request.callback); }

// Posts `request`'s Run to thread 0; without thread 0 it is answered now.
template <typename Request>
void PostToMainThread(Request request) {
  // The task and this function share the request, so the callback is still here to answer when the
  // post fails. Run is not virtual: the template keeps the concrete type, so a detail request runs
  // its own Run and keeps its detail line.
  auto shared = std::make_shared<Request>(std::move(request));
  if (!nbase::ThreadRegistry::PostTask(kMainThreadId, [shared] { shared->Run(); })) AnswerUnshown(*shared);
}

}  // namespace

void MsgBoxRequest::Run() {
  NBASE_CHECK_THREAD(0);
  MsgBoxDetailRequest withDetail;
  // Moves only the base part, which leaves both detail fields empty. The callback now lives in
  // withDetail alone, so nothing may answer through this object afterwards.
  static_cast<MsgBoxRequest&>(withDetail) = std::move(*this);
  withDetail.Run();
}

void MsgBoxDetailRequest::Run() {
  NBASE_CHECK_THREAD(0);
  const DialogRequestHooks& hooks = GetDialogRequestHooks();
  // On true the flags are left alone: a counted box stays counted until NoteMsgBoxGone is called
  // for it.
  if (hooks.showMsgBox && hooks.showMsgBox(*this)) return;
  AnswerUnshown(*this);
}

void OptionsBoxRequest::Run() {
  NBASE_CHECK_THREAD(0);
  const DialogRequestHooks& hooks = GetDialogRequestHooks();
  if (hooks.showOptionsBox && hooks.showOptionsBox(*this)) return;
  AnswerUnshown(*this);
}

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
  // Must come before the post: a failed post answers inside PostMsgBoxRequest and takes the count
  // back there, so noting it later would leave the box counted as open.
  context.windowFlags.NoteMsgBoxAsked();
  MsgBoxRequest request;
  request.owner = owner;
  request.context = &context;
  request.titleId = titleId;
  request.contentId = contentId;
  request.noButtonId = noButtonId;
  request.yesButtonId = yesButtonId;
  request.callback = std::move(callback);
  request.swapStyles = swapStyles;
  request.countsAsOpen = true;
  PostMsgBoxRequest(std::move(request));
}

void ShowMsgBoxEx(LauncherContext& context, os::WindowHandle owner, const std::wstring& titleId,
                  const std::wstring& titleText, const std::wstring& contentId, const std::wstring& contentText,
                  const std::wstring& noButtonId, const std::wstring& yesButtonId,
                  const std::wstring& noButtonText, const std::wstring& yesButtonText,
                  std::function<void(int answer)> callback, bool swapStyles) {
  // countsAsOpen stays false, so an unshown box does not take back a count that was never added.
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

void ShowOptionsBox(LauncherContext& context, const std::wstring& contentId, const std::wstring& groupName,
                    const std::vector<std::wstring>& optionIds, const std::wstring& okId,
                    std::function<void(int index)> callback) {
  OptionsBoxRequest request;
  request.context = &context;
  request.contentId = contentId;
  request.groupName = groupName;
  request.optionIds = optionIds;
  request.selected = 0;
  request.okId = okId;
  request.callback = std::move(callback);
  PostOptionsBoxRequest(std::move(request));
}

void PostMsgBoxRequest(MsgBoxRequest request) { PostToMainThread(std::move(request)); }

void PostMsgBoxDetailRequest(MsgBoxDetailRequest request) { PostToMainThread(std::move(request)); }

void PostOptionsBoxRequest(OptionsBoxRequest request) { PostToMainThread(std::move(request)); }
