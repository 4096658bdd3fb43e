// Drawing the player's attention to a window: its urgency hint (the
// XUrgencyHint flag of WM_HINTS), which panels and window managers show as
// a flashing task button. The hint stays until the window is the active
// one (the window manager's _NET_ACTIVE_WINDOW, or the input focus where
// no window manager runs) and is then taken away again, or until the
// window is gone.
//
//   shell::WindowFlasher flasher;
//   flasher.Flash(game_window);           // false: no such window
//
// The window may be another program's: WM_HINTS is read and written back
// with only the urgency flag changed.
//
// Thread rules: Runs on thread 0 (the watch is a GLib timeout on the default main
// context); the X calls use the thread's own connection.
#pragma once

#include <vector>

#include "platform/x11/x11_display.h"

namespace shell {

// The urgency flag of `window`'s WM_HINTS; false when it has none or is gone.
bool HasUrgencyHint(os::WindowHandle window);
// Sets or clears it, keeping the other hints. False when the window is gone
// or there is no X server.
bool SetUrgencyHint(os::WindowHandle window, bool urgent);

class WindowFlasher {
 public:
  WindowFlasher() = default;
  // Stops watching; hints already set stay.
  ~WindowFlasher();
  WindowFlasher(const WindowFlasher&) = delete;
  WindowFlasher& operator=(const WindowFlasher&) = delete;

  // Sets the hint unless the window is the active one already. False when
  // the window does not exist.
  bool Flash(os::WindowHandle window);
  // Windows whose hint this flasher will take away once they are active.
  const std::vector<os::WindowHandle>& flashing() const { return flashing_; }

 private:
  static int OnTick(void* data);
  void Check();

  std::vector<os::WindowHandle> flashing_;
  unsigned timer_ = 0;
};

// The active window: _NET_ACTIVE_WINDOW of the root when a window manager
// keeps it, else the window holding the input focus; kNoWindow when none.
os::WindowHandle ActiveWindow();

}  // namespace shell
