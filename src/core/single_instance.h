// One running launcher per user: the first start holds the named lock
// "_VHT_LAUNCHER_VN" until its process ends; a later start finds the lock
// taken, wakes the running launcher's main window (the top-level window
// whose property "_VHT_LAUNCHER_VN" holds its own handle) and ends.
//
//   os::NamedLock instance;
//   if (!AcquireSingleInstance(&instance)) return 0;  // another launcher runs; it was woken
//   ... the normal start, `instance` held until the end ...
//
// Waking: a hidden window gets kMsgShowWindow (wParam 0, lParam 0), which
// makes the running launcher show itself; then the window is mapped, raised
// and made the active window. When the running launcher has no window yet
// (it is still starting, or closing), nothing else happens.
//
// The lock is a flock(2) lock file: a launcher that crashed or was killed
// never blocks the next start.
//
// Thread rules: the process's first thread, before the launcher's threads
// start.
#pragma once

#include "platform/os/named_lock.h"

// True when this process is the running launcher now (`lock` holds the
// lock), or when the lock cannot be used at all (the start goes on
// without it). False when another launcher holds it; that one has been
// woken.
bool AcquireSingleInstance(os::NamedLock* lock);

// Wakes the running launcher's main window; false when it has none.
bool WakeRunningLauncher();
