#include "platform/base/waitable_event.h"

namespace nbase {

void WaitableEvent::Signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  signaled_ = true;
  // Under the lock, so a released waiter cannot destroy the event before the
  // notification is done.
  signaledCv_.notify_all();
}

void WaitableEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signaled_ = false;
}

bool WaitableEvent::IsSignaled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return signaled_;
}

void WaitableEvent::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  signaledCv_.wait(lock, [this] { return signaled_; });
}

bool WaitableEvent::TimedWait(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return signaledCv_.wait_for(lock, timeout, [this] { return signaled_; });
}

}  // namespace nbase
