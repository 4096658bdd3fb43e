// A task that runs again and again on one framework thread: first after the
// delay, then once more the delay after each run ends (so the period is the
// delay plus the task's own running time).
//
//   nbase::PostRepeatedTaskToThread(1, thread->ToWeakCallback(&EngineTick), 2000, -1);
//   nbase::PostRepeatedTaskToThread(0, [] { Blink(); }, 500000, 3);  // three runs
//
// `times` is the number of runs in all; -1 repeats until the thread's loop
// quits or the id is unregistered, at which point the next repetition is
// discarded like any task posted to it. A `times` of 0, or below -1, posts
// nothing. Bind the task weakly when it calls into an object that may die.
//
// Threads: callable from any thread; every run is on the thread registered
// under `id` at the time of each post.
#pragma once

#include <cstdint>

#include "platform/base/message_loop.h"

namespace nbase {

// True when the first run was handed to a registered loop.
bool PostRepeatedTaskToThread(int id, Task task, int64_t delayUs, int times);

}  // namespace nbase
