// The plain task loop: a queue of ready tasks and a timer heap of delayed
// ones on std::chrono::steady_clock, without window messages. Framework
// threads of the default loop type run it, and so does thread 0 wherever no
// UI loop is installed (headless tests).
//
//   auto loop = std::make_shared<nbase::DefaultMessageLoop>();
//   loop->PostDelayedTask([] { Tick(); }, 2000);
//   std::thread t([loop] { loop->Run(); });
//   ...
//   loop->Quit();
//   t.join();
//
// Threads: as MessageLoop. A post from another thread wakes a waiting Run at
// once; an idle loop sleeps until the next delayed task falls due.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/base/message_loop.h"

namespace nbase {

class DefaultMessageLoop final : public MessageLoop {
 public:
  DefaultMessageLoop() = default;
  ~DefaultMessageLoop() override = default;

  void PostTask(Task task) override;
  void PostDelayedTask(Task task, int64_t delayUs) override;
  void Run() override;
  void Quit() override;

 private:
  using Clock = std::chrono::steady_clock;

  struct DelayedTask {
    Clock::time_point runAt;
    uint64_t sequence;  // breaks ties in posting order
    Task task;
  };
  // Heap order: the task that falls due first is on top.
  struct FallsDueLater {
    bool operator()(const DelayedTask& a, const DelayedTask& b) const {
      if (a.runAt != b.runAt) return a.runAt > b.runAt;
      return a.sequence > b.sequence;
    }
  };

  // Moves the delayed tasks due at `now` to the ready queue. REQUIRES: mutex_.
  void MoveDueTasks(Clock::time_point now);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> ready_;            // guarded by mutex_
  std::vector<DelayedTask> delayed_;  // heap, guarded by mutex_
  uint64_t nextSequence_ = 0;        // guarded by mutex_
  bool quit_ = false;                 // guarded by mutex_
};

}  // namespace nbase
