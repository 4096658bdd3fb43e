// Message boxes and options boxes asked for from any thread. The caller
// fills a request with the box's texts and a result callback and posts it
// to thread 0, where the request's Run has the windows build and show the
// box over its owner; the box later hands the player's answer to the
// callback, again as a task on thread 0. The core cannot include the
// windows, so they install the two things that show a box here; the same
// hooks give the texts of the string table's ids to code below the UI kit.
//
//   ShowMsgBox(LauncherContext::Instance(), os::kNoWindow, L"STRING_ERROR_NOTICE",
//              L"STRING_ERROR_DLC_CLOSE", L"", L"STRING_CONFIRM",
//              [](int answer) { /* thread 0: 1 yes, 0 no */ }, false);
//   ShowOptionsBox(LauncherContext::Instance(), L"STRING_SHUT_OPTION_NOTICE", L"shutdown_options",
//                  {L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}, L"STRING_CONFIRM",
//                  [](int index) { /* thread 0: the option chosen */ });
//
//   // the windows, before the threads start:
//   GetDialogRequestHooks().showMsgBox = [](const MsgBoxDetailRequest& r) { return ShowBoxFor(r); };
//
// Every request is answered: a request that nothing can show (no hook, the
// hook declines because the owner is gone or the window failed, or
// thread 0 does not run) counts as a box that closed at once with 0 (the
// no/cancel answer; for an options box the first option, which is the one
// it starts with), and leaves none of the context's box flags set. That
// answer runs inside the request's task on thread 0, or at once on the
// calling thread when thread 0 does not run (start-up and shutdown), so a
// caller never waits for an answer that does not come. A box that is shown
// answers at most once.
//
// Thread rules: ShowMsgBox, ShowMsgBoxEx, ShowOptionsBox and the Post
// functions may be called on any thread; they copy and post and return
// before the box exists. Run: Runs on thread 0. The hooks are installed
// before the threads start and never changed afterwards; the show hooks run
// on thread 0, text on any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/x11/x11_display.h"

class LauncherContext;

// One message box. Each text slot is given as a text id ("STRING_...") or
// as literal text; the id wins when it is not empty. The two buttons go
// together: when either button id is set both use their ids (an empty id
// hides that button), otherwise both use their literal texts.
struct MsgBoxRequest {
  // The window the box is shown over, looked up when the request runs;
  // kNoWindow for the main window.
  os::WindowHandle owner = os::kNoWindow;
  LauncherContext* context = nullptr;
  std::wstring titleId;
  std::wstring titleText;
  std::wstring contentId;
  std::wstring contentText;
  std::wstring noButtonId;
  std::wstring yesButtonId;
  std::wstring noButtonText;
  std::wstring yesButtonText;
  // Called on thread 0: 1 for the yes button, 0 for the no button, the close button,
  // Esc and the system close. May be empty.
  std::function<void(int answer)> callback;
  // Exchange the looks of the two buttons.
  bool swapStyles = false;
  // Asked through ShowMsgBox: the box counts in the context's msgBoxOpen
  // and msgBoxShown (NoteMsgBoxAsked was called for it).
  bool countsAsOpen = false;

  // Runs on thread 0. Shows the box, with an empty detail line, or answers 0.
  void Run();
};

// A message box with a detail text: the small grey third line.
struct MsgBoxDetailRequest : MsgBoxRequest {
  std::wstring detailId;
  std::wstring detailText;

  // Runs on thread 0. Shows the box or answers 0.
  void Run();
};

// A list of radio options with an OK button, answered with the index of
// the option selected. Its texts are text ids.
struct OptionsBoxRequest {
  // Always kNoWindow: the box is shown over the main window.
  os::WindowHandle owner = os::kNoWindow;
  LauncherContext* context = nullptr;
  std::wstring contentId;
  // The radio group of the options.
  std::wstring groupName;
  // One text id per option, in display order.
  std::vector<std::wstring> optionIds;
  // The option selected at first: 0.
  int selected = 0;
  std::wstring okId;
  // Called on thread 0: the index of the option selected, for the OK button and the
  // system close; not called for Esc or the close button. May be empty.
  std::function<void(int index)> callback;

  // Runs on thread 0. Shows the box or answers with the first option.
  void Run();
};

struct DialogRequestHooks {
  // Called on thread 0: build and show the box over its owner (the main window for
  // kNoWindow) and return true; from then on the box owns the answer and
  // posts it to thread 0 when it closes. False when the box cannot be shown
  // (no owner window, the window failed): the request is then answered as
  // the header says. Default: empty, so every request is answered so.
  std::function<bool(const MsgBoxDetailRequest& request)> showMsgBox;
  std::function<bool(const OptionsBoxRequest& request)> showOptionsBox;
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

// Notes the ask in the context (msgBoxOpen and msgBoxShown), then posts a
// request with these ids and empty literal texts.
void ShowMsgBox(LauncherContext& context, os::WindowHandle owner, const std::wstring& titleId,
                const std::wstring& contentId, const std::wstring& noButtonId, const std::wstring& yesButtonId,
                std::function<void(int answer)> callback, bool swapStyles);

// Posts a request with these texts; leaves the context's flags alone.
void ShowMsgBoxEx(LauncherContext& context, os::WindowHandle owner, const std::wstring& titleId,
                  const std::wstring& titleText, const std::wstring& contentId, const std::wstring& contentText,
                  const std::wstring& noButtonId, const std::wstring& yesButtonId,
                  const std::wstring& noButtonText, const std::wstring& yesButtonText,
                  std::function<void(int answer)> callback, bool swapStyles);

// Posts an options box over the main window with the first option
// selected; leaves the context's flags alone.
void ShowOptionsBox(LauncherContext& context, const std::wstring& contentId, const std::wstring& groupName,
                    const std::vector<std::wstring>& optionIds, const std::wstring& okId,
                    std::function<void(int index)> callback);

// Post filled requests (the update error display posts its detail box
// this way). REQUIRES: request.context is set.
void PostMsgBoxRequest(MsgBoxRequest request);
void PostMsgBoxDetailRequest(MsgBoxDetailRequest request);
void PostOptionsBoxRequest(OptionsBoxRequest request);
