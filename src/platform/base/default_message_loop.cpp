#include "platform/base/default_message_loop.h"

#include <algorithm>
#include <utility>

namespace nbase {

namespace {

// Longer delays are cut to this (about 35 years), so the due time cannot
// overflow the clock.
constexpr int64_t kMaxDelayUs = int64_t{1} << 50;

}  // namespace

void DefaultMessageLoop::PostTask(Task task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_) return;  // `task` is discarded after the lock is released
    ready_.push_back(std::move(task));
    // Notified under the lock: the loop cannot finish and be destroyed
    // between the push and the notification.
    wake_.notify_one();
  }
}

void DefaultMessageLoop::PostDelayedTask(Task task, int64_t delayUs) {
  if (delayUs <= 0) {
    PostTask(std::move(task));
    return;
  }
  if (!task) return;
  const auto delay = std::chrono::microseconds(std::min(delayUs, kMaxDelayUs));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_) return;
    // The due time is taken under the lock, so equal delays keep posting order
    // across threads.
    delayed_.push_back(DelayedTask{Clock::now() + delay, nextSequence_++, std::move(task)});
    std::push_heap(delayed_.begin(), delayed_.end(), FallsDueLater{});
    wake_.notify_one();
  }
}

void DefaultMessageLoop::MoveDueTasks(Clock::time_point now) {
  while (!delayed_.empty() && delayed_.front().runAt <= now) {
    std::pop_heap(delayed_.begin(), delayed_.end(), FallsDueLater{});
    ready_.push_back(std::move(delayed_.back().task));
    delayed_.pop_back();
  }
}

void DefaultMessageLoop::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    MoveDueTasks(Clock::now());
    if (!ready_.empty()) {
      Task task = std::move(ready_.front());
      ready_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what the task holds is released outside the lock
      lock.lock();
      continue;
    }
    if (delayed_.empty()) {
      wake_.wait(lock);
    } else {
      // A copy: posts while we wait may move the heap's elements.
      const Clock::time_point nextDue = delayed_.front().runAt;
      wake_.wait_until(lock, nextDue);
    }
  }
  // Discard what is left here, on the loop's thread, outside the lock: the
  // tasks' destructors may post (and are then discarded themselves).
  std::deque<Task> ready = std::move(ready_);
  std::vector<DelayedTask> delayed = std::move(delayed_);
  ready_.clear();
  delayed_.clear();
  lock.unlock();
}

void DefaultMessageLoop::Quit() {
  std::lock_guard<std::mutex> lock(mutex_);
  quit_ = true;
  wake_.notify_one();
}

}  // namespace nbase
