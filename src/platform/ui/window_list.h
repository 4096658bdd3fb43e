// The kit's list of live windows: a window joins it when its native window
// is made (Window::Create) and leaves it when the native window goes (the
// end of its close, or its destruction). Code that keeps only a window's
// handle, because the window may be gone by the time it is used, looks the
// window up here when it needs it.
//
//   os::WindowHandle owner = form->GetHWND();       // kept, not the pointer
//   ...
//   if (ui::Window* w = ui::FindWindowByHandle(owner)) w->SetFocusToWindow();
//
// The list tells its windows of changes with kMsgWindowListChanged (3025):
// a window gets it once it is built and listed, and when a window closes,
// the window then last in the list gets it (the launcher's main window
// takes a language change of its settings window into effect then).
//
// Thread rules: Runs on thread 0, like the windows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/x11/x11_display.h"

namespace ui {

class Window;

inline constexpr uint32_t kMsgWindowListChanged = 3025;

// The live window with that handle; null for kNoWindow and for a handle
// whose window is gone.
Window* FindWindowByHandle(os::WindowHandle handle);

// The live windows in the order they were created.
std::vector<Window*> GetWindowList();

// Called by Window only: join when the native window exists, leave when it
// goes. Leaving twice is harmless.
void AddToWindowList(Window* window);
void RemoveFromWindowList(Window* window);

}  // namespace ui
