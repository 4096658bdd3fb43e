/*
 * Maps ids to loops in one mutex-guarded table, with a thread-local copy of each thread's own id
 * so that asking for it needs no lock. Posting looks the loop up under the lock, then posts
 * through its own shared reference after the lock is released.
 */
#include "platform/base/thread_registry.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace nbase {

namespace {

struct Registration {
  std::shared_ptr<MessageLoop> loop;
  std::thread::id thread;
};

struct Registry {
  std::mutex mutex;
  std::map<int, Registration> threads;  // guarded by mutex
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

thread_local int current_thread_id = -1;

}  // namespace

bool ThreadRegistry::RegisterThread(int id) {
  if (id < 0) return false;
  // Registering again under the same id succeeds and changes nothing; asking for a second id
  // fails.
  if (current_thread_id != -1) return current_thread_id == id;
  std::shared_ptr<MessageLoop> loop = MessageLoop::Current();
  if (!loop) return false;
  Registry& registry = GetRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // try_emplace leaves an existing entry untouched, so the first thread to claim an id keeps it
    // and a later one gets false.
    if (!registry.threads.try_emplace(id, Registration{loop, std::this_thread::get_id()}).second) {
      return false;
    }
  }
  current_thread_id = id;
  return true;
}

void ThreadRegistry::UnregisterThread() {
  if (current_thread_id == -1) return;
  std::shared_ptr<MessageLoop> released;
  Registry& registry = GetRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.threads.find(current_thread_id);
    if (it != registry.threads.end() && it->second.thread == std::this_thread::get_id()) {
      released = std::move(it->second.loop);
      registry.threads.erase(it);
    }
  }
  // Cleared before `released` goes out of scope, so destructors run by the loop's end find this
  // thread unregistered and its id gone from the table.
  current_thread_id = -1;
  // `released` may be the last reference: the loop is destroyed here, outside
  // the registry's lock, since its tasks' destructors may post.
}

std::shared_ptr<MessageLoop> ThreadRegistry::GetLoop(int id) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.threads.find(id);
  return it == registry.threads.end() ? nullptr : it->second.loop;
}

bool ThreadRegistry::PostTask(int id, Task task) {
  // This reference keeps the loop alive through the post even if its thread unregisters meanwhile.
  std::shared_ptr<MessageLoop> loop = GetLoop(id);
  if (!loop) return false;
  loop->PostTask(std::move(task));
  return true;
}

bool ThreadRegistry::PostDelayedTask(int id, Task task, int64_t delayUs) {
  std::shared_ptr<MessageLoop> loop = GetLoop(id);
  if (!loop) return false;
  loop->PostDelayedTask(std::move(task), delayUs);
  return true;
}

int ThreadRegistry::CurrentThreadId() { return current_thread_id; }

}  // namespace nbase
