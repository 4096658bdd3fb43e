/*
 * Ends a failed run by keeping its failure as a state and, on entry, refreshing the main window
 * and raising the error flag. Unless the failure turned the dialog off, ShowUpdateError then
 * composes the texts, posts the box and sends the report. The box's answer comes back through a
 * callback that holds just the run token, which decides whether a retry still counts.
 */
#include "update/exception_state.h"

#include <utility>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/event_reports.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "update/error_texts.h"
#include "update/update_error_layout.h"

namespace {

// Thread 0: the retry button starts the game update again, but only while
// the state that asked is still the current one.
std::function<void(int)> RetryCallback(uint64_t runToken) {
  // Captures the token by value, not the state, which may be gone by the time the player answers.
  return [runToken](int answer) {
    if (answer == 0) return;
    nbase::ThreadRegistry::PostTask(kMiscThreadId, [runToken] {
      // Checked inside the posted task, not when the button is pressed, because the state can be
      // replaced while the task waits in the queue.
      if (!IsCurrentRun(runToken)) return;
      LauncherContext::Instance().RestartUpdate(/*autoEnter=*/true, /*honourDisable=*/true);
    });
  };
}

}  // namespace

ExceptionState::ExceptionState(StateFailure failure) : State(kGameUpdateMode), showDialog_(failure.showDialog) {
  errorCode = failure.errorCode;
  // Shown and reported on one line, whatever the failed state was handed
  // (a JSON reader's message spans several).
  errorText = OneLineText(failure.errorText);
  // The detail keeps its line breaks: for occupied files it lists one file per line.
  errorDetail = std::move(failure.errorDetail);
  thirdText = std::move(failure.thirdText);
}

void ExceptionState::OnEnter(State* /*previous*/) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  context.PostMainWindowMessage(kMsgRefresh, 0, 0);
  // Set here too, so that a failure without a dialog still raises it.
  context.windowFlags.errorShown = true;
  if (showDialog_) ShowUpdateError(*this, L"STRING_CANCEL", L"STRING_ERROR_RETRY", RetryCallback(runToken));
}

void ShowUpdateError(const State& failed, const std::wstring& noButtonId, const std::wstring& yesButtonId,
                     std::function<void(int answer)> callback) {
  NBASE_CHECK_THREAD(1);
  LauncherContext& context = LauncherContext::Instance();
  const UpdateErrorTexts texts = ComposeUpdateError(failed.errorCode, failed.errorText, failed.errorDetail,
                                                    failed.thirdText, GetUiText("STRING_ERROR_UPDATE"));
  context.windowFlags.errorShown = true;

  MsgBoxDetailRequest request;
  request.context = &context;
  request.titleId = L"STRING_ERROR_NOTICE";
  request.contentText = texts.main;
  request.detailText = texts.boxDetail;
  request.noButtonId = noButtonId;
  request.yesButtonId = yesButtonId;
  request.callback = std::move(callback);
  PostMsgBoxDetailRequest(std::move(request));

  // Reports the composed text rather than the box's detail, which can leave out parts shown in the
  // main text.
  ReportLauncherStep(context, os::WideToUtf8(texts.composed), "", "", "exception", "", /*sendNow=*/true);
}
