// Message boxes asked for from any thread. The caller fills a request with
// the box's texts and a result callback and posts it to thread 0, where the
// windows build and show the box and later hand the player's answer to the
// callback, again on thread 0. The core cannot include the windows, so they
// install the one thing that shows a box here; the same hooks give the
// texts of the string table's ids to code below the UI kit.
//
//   ShowMsgBox(LauncherContext::Instance(), os::kNoWindow, L"STRING_ERROR_NOTICE",
//              L"STRING_ERROR_DLC_CLOSE", L"", L"STRING_CONFIRM",
//              [](int answer) { /* thread 0: 1 yes, 0 no */ }, false);
//
//   // the windows, before the threads start:
//   GetDialogRequestHooks().showMsgBox = [](const MsgBoxRequest& r) { return ShowBoxFor(r); };
//
// Every request is answered: a request that nothing can show (no hook, the
// hook declines, or thread 0 does not run) counts as a box that closed at
// once with 0, the no/cancel answer. That answer runs inside the request's
// task on thread 0, or at once on the calling thread when thread 0 does not
// run (start-up and shutdown), so a caller never waits for an answer that
// does not come.
//
// Thread rules: ShowMsgBox, ShowMsgBoxEx and PostMsgBoxRequest may be called
// on any thread; they copy and post and return before the box exists. The
// hooks are installed before the threads start and never changed
// afterwards; showMsgBox runs on thread 0, text on any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/os/x11_display.h"

class LauncherContext;

// One message box. Each text slot is given as a text id ("STRING_...") or
// as literal text; the id wins when it is not empty. The two buttons go
// together: when either button id is set both use their ids (an empty id
// hides that button), otherwise both use their literal texts.
struct MsgBoxRequest {
  // The window the box is shown over; kNoWindow for the main window.
  os::WindowHandle owner = os::kNoWindow;
  LauncherContext* context = nullptr;
  std::wstring titleId;
  std::wstring titleText;
  std::wstring contentId;
  std::wstring contentText;
  // The small grey line under the content; empty in the plain boxes.
  std::wstring detailId;
  std::wstring detailText;
  std::wstring noButtonId;
  std::wstring yesButtonId;
  std::wstring noButtonText;
  std::wstring yesButtonText;
  // Thread 0: 1 for the yes button, 0 for the no button, the close button,
  // Esc and the system close. May be empty.
  std::function<void(int answer)> callback;
  // Exchange the looks of the two buttons.
  bool swapStyles = false;
};

struct DialogRequestHooks {
  // Thread 0: builds and shows the box over its owner (the main window for
  // kNoWindow) and returns true; from then on the box owns the answer and
  // posts it to thread 0 when it closes. False when it cannot show the box
  // (no owner window, the window failed): the request is then answered 0.
  // Default: empty, so every request is answered 0.
  std::function<bool(const MsgBoxRequest& request)> showMsgBox;
  // The text of a text id in the current language ("" when missing). Any
  // thread. Default: empty, so every id gives "".
  std::function<std::wstring(const std::string& id)> text;
};

// The process's one set of hooks.
DialogRequestHooks& GetDialogRequestHooks();

// The text of `id` through the text hook, "" without one; the second form
// as UTF-8.
std::wstring GetUiText(const std::string& id);
std::string GetUiTextUtf8(const std::string& id);

// Sets the context's msgBoxOpen and msgBoxShown, then ShowMsgBoxEx with
// empty literal texts.
void ShowMsgBox(LauncherContext& context, os::WindowHandle owner, const std::wstring& titleId,
                const std::wstring& contentId, const std::wstring& noButtonId, const std::wstring& yesButtonId,
                std::function<void(int answer)> callback, bool swapStyles);

// Posts a request with these texts; leaves the context's flags alone.
void ShowMsgBoxEx(LauncherContext& context, os::WindowHandle owner, const std::wstring& titleId,
                  const std::wstring& titleText, const std::wstring& contentId, const std::wstring& contentText,
                  const std::wstring& noButtonId, const std::wstring& yesButtonId,
                  const std::wstring& noButtonText, const std::wstring& yesButtonText,
                  std::function<void(int answer)> callback, bool swapStyles);

// Posts a filled request (the form with a detail line uses this directly).
// REQUIRES: request.context is set.
void PostMsgBoxRequest(MsgBoxRequest request);
