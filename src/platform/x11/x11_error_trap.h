// Catching the errors the X server reports for a request, instead of Xlib's
// default of printing them and ending the process.
//
// Most X requests are asynchronous: a BadWindow for a property change or a
// sent event arrives later, through a process-wide error handler. This file
// owns that handler. It records an error in the trap the calling thread has
// open for that connection, swallows errors on the launcher's own
// connections, and hands errors on any other connection (the UI toolkit's)
// to the handler that was installed before it.
//
//   os::X11ErrorTrap trap(display);
//   XChangeProperty(display, window, ...);
//   if (trap.SyncAndTakeError() != 0) return false;   // BadWindow and friends
//
// Thread rules: a trap belongs to the thread that made it and covers only
// requests that thread makes on that connection; traps nest. The handler is
// installed once per process (InstallX11ErrorHandlers, called by every
// X11Display::Open) and may run on any thread.
#pragma once

struct _XDisplay;

namespace os {

class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(_XDisplay* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to have handled every request sent so far on the
  // connection (a round trip to the server, never to another client) and
  // returns the first X error code caught since the trap opened or since the
  // last call, 0 when there was none. A broken connection counts as an error.
  int SyncAndTakeError();

 private:
  _XDisplay* display_;
  int errorCode_ = 0;
};

// Switches Xlib to thread-safe mode (once per process) and installs the
// error handlers; a later call puts them back in front of handlers a
// toolkit installed meanwhile (GDK does when it opens its display), which
// then receive the errors on the toolkit's connections.
void InstallX11ErrorHandlers();

// The launcher's own connections: errors on them that no trap catches are
// swallowed, and losing the server marks the connection broken instead of
// ending the process. Register right after XOpenDisplay, unregister right
// before XCloseDisplay.
void RegisterOwnX11Display(_XDisplay* display);
void UnregisterOwnX11Display(_XDisplay* display);
// True when `display` is one of the launcher's own connections and its
// server went away.
bool IsOwnX11DisplayBroken(_XDisplay* display);

}  // namespace os
