// The process-wide table from framework thread ids (0 the UI thread, 1 the
// engine thread) to their loops. Work moves between threads only as tasks
// posted here by id.
//
//   // On the thread being registered, inside its Init:
//   nbase::ThreadRegistry::RegisterThread(1);
//   // From anywhere:
//   nbase::ThreadRegistry::PostTask(1, [] { Tick(); });
//   nbase::ThreadRegistry::PostDelayedTask(0, [] { Refresh(); }, 500000);
//   assert(nbase::ThreadRegistry::CurrentThreadId() == 1);  // thread checks
//
// A task for an id with no registered loop, or for a loop that has already
// quit, is discarded on the posting thread without notice; the boolean
// results only say whether the id had a registered loop.
//
// Threads: every function is safe from any thread, also while the thread of
// an id unregisters and its loop is destroyed: a poster holds the loop it
// posts to until the post is done. Register and Unregister act on the
// calling thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/message_loop.h"

namespace nbase {

class ThreadRegistry {
 public:
  ThreadRegistry() = delete;

  // Registers the calling thread's current loop (MessageLoop::Current) under
  // `id`. False when the thread has no current loop, `id` is negative, `id`
  // belongs to another thread, or the thread is registered under another id.
  static bool RegisterThread(int id);
  // Removes the calling thread's registration, if any.
  static void UnregisterThread();

  // The loop registered under `id`, or null.
  static std::shared_ptr<MessageLoop> GetLoop(int id);

  static bool PostTask(int id, Task task);
  static bool PostDelayedTask(int id, Task task, int64_t delayUs);

  // The id the calling thread is registered under, or -1.
  static int CurrentThreadId();
};

}  // namespace nbase
