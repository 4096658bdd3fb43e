#include "platform/base/repeated_task.h"

#include <memory>
#include <utility>

#include "platform/base/thread_registry.h"

namespace nbase {

namespace {

struct Repetition {
  int id;
  Task task;
  int64_t delayUs;
  int remaining;  // -1: without end
};

// Runs the task once and posts itself again. Only one copy of a runner is
// ever queued, so the shared state is touched by one thread at a time.
struct RepeatingRunner {
  std::shared_ptr<Repetition> repetition;

  void operator()() const {
    repetition->task();
    if (repetition->remaining > 0 && --repetition->remaining == 0) return;
    ThreadRegistry::PostDelayedTask(repetition->id, *this, repetition->delayUs);
  }
};

}  // namespace

bool PostRepeatedTaskToThread(int id, Task task, int64_t delayUs, int times) {
  if (!task || times == 0 || times < -1) return false;
  auto repetition = std::make_shared<Repetition>(Repetition{id, std::move(task), delayUs, times});
  return ThreadRegistry::PostDelayedTask(id, RepeatingRunner{std::move(repetition)}, delayUs);
}

}  // namespace nbase
