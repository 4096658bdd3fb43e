/*
 * Decides by a named lock whether this start may go on, and otherwise brings the window of the
 * launcher holding it to the front.
 */
#include "core/single_instance.h"

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/x11/x11_activate.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"

bool AcquireSingleInstance(os::NamedLock* lock) {
  if (lock->TryAcquire(kLauncherInstanceName) != os::NamedLockStatus::kHeldElsewhere) return true;
  // The result is ignored: this start ends even when no window was found.
  WakeRunningLauncher();
  return false;
}

bool WakeRunningLauncher() {
  const os::WindowHandle window = os::FindWindowBySelfProperty(kLauncherInstanceName);
  if (window == os::kNoWindow) return false;
  if (!os::IsWindowVisible(window)) os::SendWindowMessage(window, kMsgShowWindow, 0, 0);
  os::ActivateWindow(window);
  return true;
}
