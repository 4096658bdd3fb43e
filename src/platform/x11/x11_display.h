// A connection to the X server, and the handle type of X windows.
//
// Every window operation of the launcher goes through one of these
// connections. With no X server (no $DISPLAY, or nothing listening there)
// no connection opens and every window operation reports failure instead of
// ending the process; the same holds when the server goes away later: the
// connection is then marked broken and the calls on it fail.
//
//   std::unique_ptr<os::X11Display> display = os::X11Display::Open();
//   if (!display) return;                       // no X server
//   int fd = display->fd();                     // watch it in a poll loop
//
//   if (os::X11Display* mine = os::ThreadDisplay()) { ... }   // shared per thread
//
// Thread rules: Xlib is switched to its thread-safe mode before the first
// connection opens, but a connection is used by one thread at a time: the
// one that opened it, or the owner it was handed to. ThreadDisplay() gives
// every thread its own connection, so the free window functions in
// x11_window.h and x11_messages.h may be called from any thread without a
// lock. Errors the server reports on these connections (a window that died
// meanwhile) are caught by a handler installed once per process; they never
// abort the process. A connection whose server went away stays with its
// thread too: libX11 leaves its lock taken by that thread.
//
// Under the UI toolkit, the toolkit's own connection is not one of these:
// losing the server there ends the process as the toolkit decides.
//
// Opening a connection and starting the toolkit on its own connection take
// one process-wide lock (X11ConnectionLock): libX11 holds its global lock
// while a new connection waits for the server's answer, and the toolkit
// grabs the server while it starts and then needs that global lock, so a
// connection opened on another thread meanwhile would wait for the grab
// for ever while the toolkit waits for it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

struct _XDisplay;

namespace os {

// An X window id. 0 is no window. X ids use at most 29 bits; a value that
// does not fit 32 bits is never a window.
using WindowHandle = unsigned long;
inline constexpr WindowHandle kNoWindow = 0;

class X11Display {
 public:
  // Opens a connection to the server `name` ("" means $DISPLAY). Null when
  // the name is empty and $DISPLAY is unset, or when no server answers.
  static std::unique_ptr<X11Display> Open(const std::string& name = {});

  // Closes the connection; windows created on it are destroyed by the server.
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // The Xlib connection, for calls this layer does not wrap.
  _XDisplay* get() const { return display_; }
  // The connection's file descriptor: readable when events arrive.
  int fd() const;
  // The display name the connection was opened with.
  const std::string& name() const { return name_; }
  // True once the server went away; every call on the connection fails then.
  bool broken() const;

  // Only Open() constructs; the key keeps the constructor out of reach.
  struct PassKey {
    explicit PassKey() = default;
  };
  X11Display(PassKey, _XDisplay* display, std::string name);

 private:
  _XDisplay* display_;
  std::string name_;
};

// The calling thread's own connection to $DISPLAY, opened at the first call.
// It is opened again when $DISPLAY names another server than before or the
// old connection broke. Null when there is no X server; after a failed
// attempt the same name is not tried again for one second, so that a
// $DISPLAY naming an unreachable host cannot slow every call down.
X11Display* ThreadDisplay();

// The connection a window function works on: `display` itself when given
// (null when it is one of ours and broken), else ThreadDisplay()'s, else null.
_XDisplay* ResolveDisplay(_XDisplay* display);

// Held while a connection opens (X11Display::Open) and while the UI
// toolkit opens its own connection; see the header comment.
std::mutex& X11ConnectionLock();

// Closes the calling thread's connection now (it closes by itself when the
// thread ends). The next ThreadDisplay() opens a new one.
void CloseThreadDisplay();

}  // namespace os
