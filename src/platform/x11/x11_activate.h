// Bringing a top-level window to the front: the second launcher raising the
// running one, and the launcher raising the game client.
//
//   os::WindowHandle game = os::FindWindowByClass("UnityWndClass");
//   if (!os::ActivateWindow(game)) { /* gone, or no X server */ }
//
// The window is mapped (restored when it was iconified or hidden) and
// raised, and the window manager is asked through _NET_ACTIVE_WINDOW to make
// it the active window, as a pager does for a click of the user. Without a
// window manager the input focus is set directly. Whether a window manager
// honours the request is its decision; nothing waits for it.
//
// Thread rules: as in x11_window.h; any thread with its own connection, a
// given connection must belong to the calling thread.
#pragma once

#include "platform/x11/x11_display.h"

namespace os {

// False when there is no X server or the window does not exist.
bool ActivateWindow(WindowHandle window, _XDisplay* display = nullptr);

}  // namespace os
