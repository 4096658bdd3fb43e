/*
 * Marks a window as urgent through WM_HINTS, then polls until the mark can come off. Flash sets
 * the flag, records the window in flashing_ and starts one shared GLib timeout. Each tick runs
 * Check, which compares the recorded windows with ActiveWindow and drops those that are active or
 * gone. The timeout ends itself once the list is empty, and the next Flash starts it again.
 */
#include "platform/shell/window_flasher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib.h>

#include <algorithm>

#include "platform/base/thread_check.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_window.h"

namespace shell {
namespace {

constexpr unsigned kCheckIntervalMs = 250;

Display* OwnDisplay() {
  os::X11Display* display = os::ThreadDisplay();
  if (display == nullptr || display->broken()) return nullptr;
  return display->get();
}

}  // namespace

bool HasUrgencyHint(os::WindowHandle window) {
  Display* d = OwnDisplay();
  if (d == nullptr || !os::IsWindow(window, d)) return false;
  // The window can vanish after the IsWindow test, so the trap covers the read, and the sync
  // collects any error before the trap ends.
  os::X11ErrorTrap trap(d);
  XWMHints* hints = XGetWMHints(d, window);
  const bool urgent = hints != nullptr && (hints->flags & XUrgencyHint) != 0;
  if (hints != nullptr) XFree(hints);
  trap.SyncAndTakeError();
  return urgent;
}

bool SetUrgencyHint(os::WindowHandle window, bool urgent) {
  Display* d = OwnDisplay();
  if (d == nullptr || !os::IsWindow(window, d)) return false;
  os::X11ErrorTrap trap(d);
  XWMHints* hints = XGetWMHints(d, window);
  XWMHints fresh{};
  XWMHints* target = hints != nullptr ? hints : &fresh;
  if (urgent) {
    target->flags |= XUrgencyHint;
  } else {
    target->flags &= ~XUrgencyHint;
  }
  XSetWMHints(d, window, target);
  if (hints != nullptr) XFree(hints);
  return trap.SyncAndTakeError() == 0;
}

os::WindowHandle ActiveWindow() {
  Display* d = OwnDisplay();
  if (d == nullptr) return os::kNoWindow;
  os::X11ErrorTrap trap(d);
  Atom netActive = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
  os::WindowHandle active = os::kNoWindow;
  bool kept = false;
  // The atom lookup does not create the atom, so None means no client has interned it yet and the
  // focus fallback applies.
  if (netActive != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), netActive, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && items == 1 && data != nullptr) {
      // Xlib hands back format 32 data as an array of unsigned long, even where long has 64 bits,
      // hence the cast.
      active = static_cast<os::WindowHandle>(reinterpret_cast<unsigned long*>(data)[0]);
      kept = true;
    }
    if (data != nullptr) XFree(data);
  }
  if (!kept) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // None and PointerRoot are special focus values rather than windows.
    if (focus != None && focus != PointerRoot) active = focus;
  }
  trap.SyncAndTakeError();
  return active;
}

WindowFlasher::~WindowFlasher() {
  NBASE_CHECK_THREAD(0);
  if (timer_ != 0) g_source_remove(timer_);
}

bool WindowFlasher::Flash(os::WindowHandle window) {
  NBASE_CHECK_THREAD(0);
  if (window == os::kNoWindow || !os::IsWindow(window)) return false;
  if (ActiveWindow() == window) return true;  // it has the player's eye already
  if (!SetUrgencyHint(window, true)) return false;
  // A repeated Flash sets the hint again but keeps a single entry per window.
  if (std::find(flashing_.begin(), flashing_.end(), window) == flashing_.end()) flashing_.push_back(window);
  if (timer_ == 0) timer_ = g_timeout_add(kCheckIntervalMs, &WindowFlasher::OnTick, this);
  return true;
}

int WindowFlasher::OnTick(void* data) {
  auto* self = static_cast<WindowFlasher*>(data);
  self->Check();
  if (!self->flashing_.empty()) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared first; otherwise the
  // destructor would remove a stale id and Flash would not start a new timeout.
  self->timer_ = 0;
  return G_SOURCE_REMOVE;
}

void WindowFlasher::Check() {
  const os::WindowHandle active = ActiveWindow();
  std::erase_if(flashing_, [active](os::WindowHandle window) {
    if (!os::IsWindow(window)) return true;
    if (window != active) return false;
    SetUrgencyHint(window, false);
    return true;
  });
}

}  // namespace shell
