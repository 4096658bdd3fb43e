#include "platform/x11/x11_activate.h"

#include <X11/Xlib.h>

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_window.h"

namespace os {
namespace {

// EWMH source indication: a request on the user's behalf.
constexpr long kSourceUserAction = 2;

}  // namespace

bool ActivateWindow(WindowHandle window, _XDisplay* display) {
  Display* d = ResolveDisplay(display);
  if (d == nullptr || window == kNoWindow || window > 0xFFFFFFFFul) return false;
  X11ErrorTrap trap(d);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(d, window, &attributes) == 0) return false;
  const Window root = attributes.root;
  XMapRaised(d, window);

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourceUserAction;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  if (trap.SyncAndTakeError() != 0) return false;

  // Without a window manager the map above has taken effect once the server
  // answered, so the window is viewable and can take the focus.
  const bool windowManager = HasWindowProperty(root, "_NET_SUPPORTING_WM_CHECK", d);
  if (!windowManager && IsWindowVisible(window, d)) {
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XRaiseWindow(d, window);
  }
  return trap.SyncAndTakeError() == 0;
}

}  // namespace os
