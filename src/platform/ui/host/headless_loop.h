// A task loop for thread 0 in headless runs (tests and the render tool):
// the plain loop's rules, plus runs that end by themselves, so a test can
// let posted tasks, timers and closing windows happen and then look.
//
//   auto loop = std::make_shared<ui::HeadlessLoop>();
//   ui::HeadlessLoop::ScopedThread0 thread0(loop);   // current loop, thread id 0
//   window->CloseWithResult(1);
//   loop->RunUntilIdle();                             // the close has finished
//   loop->RunFor(300);                                // 300 ms of timers
//
// Threads: PostTask and PostDelayedTask from any thread; the Run* members
// on the thread that made the loop its current one.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/message_loop.h"

namespace ui {

class HeadlessLoop final : public nbase::MessageLoop {
 public:
  HeadlessLoop() = default;

  void PostTask(nbase::Task task) override;
  void PostDelayedTask(nbase::Task task, int64_t delayUs) override;
  // Runs tasks until Quit.
  void Run() override;
  void Quit() override;

  // Runs the tasks that are due now, and those they post for now, until
  // none is left. Returns the number run.
  int RunUntilIdle();
  // Runs tasks (delayed ones as they fall due) for `ms` milliseconds.
  void RunFor(int ms);

  // Makes `loop` the calling thread's current loop and registers the
  // thread as framework thread 0, for the scope's lifetime.
  class ScopedThread0 {
   public:
    explicit ScopedThread0(std::shared_ptr<HeadlessLoop> loop);
    ScopedThread0(const ScopedThread0&) = delete;
    ScopedThread0& operator=(const ScopedThread0&) = delete;
    ~ScopedThread0();

   private:
    nbase::MessageLoop::ScopedCurrent current_;
  };

 private:
  using Clock = std::chrono::steady_clock;
  struct Delayed {
    Clock::time_point at;
    uint64_t seq;
    nbase::Task task;
  };
  // The next task due at `now`, or none.
  std::optional<nbase::Task> TakeDue(Clock::time_point now);
  std::optional<Clock::time_point> NextDueTime();

  std::mutex mu_;
  std::deque<nbase::Task> ready_;   // guarded by mu_
  std::vector<Delayed> delayed_;    // guarded by mu_, unsorted (small)
  uint64_t seq_ = 0;                // guarded by mu_
  bool quit_ = false;               // guarded by mu_
};

}  // namespace ui
