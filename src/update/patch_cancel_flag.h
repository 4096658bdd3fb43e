// The process-wide request to stop the streaming patch applier.
//
//   PatchCancelFlag = true;    // thread 0: the player quits
//   PatchCancelFlag = false;   // thread 1: the apply step starts
//
// The main window sets it on thread 0 while thread 1 applies; the applier
// reads it after every piece it writes and after every control triple, so a
// set flag stops it at the next such point. Nothing is ordered by it, hence
// relaxed reads and writes are enough.
#pragma once

#include <atomic>

extern std::atomic<bool> PatchCancelFlag;
