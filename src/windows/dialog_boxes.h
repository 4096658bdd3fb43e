// The windows' side of the dialog requests (core/dialog_requests.h): when
// a request runs on thread 0, its owner is looked up by handle among the
// live kit windows (the main window when the request names none) and the
// message box or options box is built from the request and opened over it.
// A request whose owner is gone is not shown (the seam then answers it 0).
//
//   // process entry, before the threads start (InstallWindowHooks does this):
//   InstallDialogHooks();
//   // from then on, on any thread:
//   ShowMsgBox(context, os::kNoWindow, L"STRING_ERROR_NOTICE", ...);   // a real box on thread 0
//
// Thread rules: InstallDialogHooks before the threads start; the rest:
// Runs on thread 0.
#pragma once

#include "core/dialog_requests.h"
#include "platform/x11/x11_display.h"

class LauncherContext;
namespace ui {
class Window;
}

// The kit window a box over `owner` is shown over: `owner` itself, or the
// context's main window for kNoWindow; null when that window is gone (or
// there is no main window).
ui::Window* FindOwnerWindow(const LauncherContext* context, os::WindowHandle owner);

// The show hooks: build the box, open it, true when it is shown.
bool ShowMsgBoxFor(const MsgBoxDetailRequest& request);
bool ShowOptionsBoxFor(const OptionsBoxRequest& request);

// Points the dialog seam's show hooks at the two functions above and its
// text hook at the string table.
void InstallDialogHooks();
