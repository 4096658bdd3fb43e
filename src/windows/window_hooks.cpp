#include "windows/window_hooks.h"

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "platform/browser/cef_control.h"
#include "uikit_ext/skin_windows.h"
#include "windows/browser_quit.h"
#include "windows/dialog_boxes.h"
#include "windows/main_form.h"

void InstallWindowHooks() {
  // Each form installs what the layers below call on it here.
  InstallDialogHooks();
  // The launcher's end waits for the web views to close.
  SetOpenBrowserCounter([] { return nim_comp::CefControl::OpenViewCount(); });
  GetEngineHooks().createMainForm = [] {
    // The kit owns the window once it exists; it deletes itself when closed.
    auto* form = new MainForm(LauncherContext::Instance());
    if (!form->Create(nullptr, L"Launcher")) {
      delete form;
      return;
    }
    TrackSkinWindow(form);
    form->CenterWindow();
    form->ShowWindow(true, true);
  };
}
