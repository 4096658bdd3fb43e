// A manual-reset event: once signalled it stays signalled, releasing every
// waiter, until Reset. Framework threads use it as their start event; tests
// use it to wait for work on another thread.
//
//   nbase::WaitableEvent done;
//   loop->PostTask([&] { Work(); done.Signal(); });
//   done.Wait();
//
// Threads: every operation is safe from any thread. Signal may be the last
// thing a thread does before a waiter destroys the event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nbase {

class WaitableEvent {
 public:
  explicit WaitableEvent(bool signaled = false) : signaled_(signaled) {}
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Signal();
  void Reset();
  bool IsSignaled();
  // Blocks until signalled, without time limit.
  void Wait();
  // Blocks until signalled or `timeout` has passed; true when signalled.
  bool TimedWait(std::chrono::microseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable signaledCv_;
  bool signaled_;  // guarded by mutex_
};

}  // namespace nbase
