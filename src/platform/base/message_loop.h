// The task loop a framework thread runs: tasks posted from any thread run one
// at a time, in order, on the thread that calls Run().
//
//   auto loop = std::make_shared<nbase::DefaultMessageLoop>();
//   loop->PostTask([] { DoWork(); });
//   loop->PostDelayedTask([&] { loop->Quit(); }, 2000);  // 2 ms later
//   loop->Run();                                          // returns after Quit
//
// Ordering: tasks posted for the same time run in the order they were posted;
// a delayed task never runs before its delay has passed on the monotonic
// clock, and delayed tasks run in the order of the times they fall due.
//
// Quit is final: Run returns once the task running at that moment has ended
// (at once when Quit came before Run), tasks still queued are discarded on
// the loop's thread without running, and tasks posted after Quit are
// discarded on the posting thread. Tasks must not throw.
//
// Threads: PostTask, PostDelayedTask and Quit may be called from any thread.
// Run is called by one thread, once. Hold the loop by std::shared_ptr (as
// ThreadRegistry::GetLoop hands it out) while posting from another thread, so
// it cannot be destroyed in the middle of a post.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace nbase {

// A unit of work posted to a loop.
using Task = std::function<void()>;

class MessageLoop {
 public:
  MessageLoop() = default;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;
  virtual ~MessageLoop() = default;

  // Runs `task` as soon as the loop gets to it. An empty task is ignored.
  virtual void PostTask(Task task) = 0;
  // Runs `task` no earlier than `delayUs` microseconds from now (a loop with
  // coarser timers rounds up). A delay of zero or less is the same as
  // PostTask.
  virtual void PostDelayedTask(Task task, int64_t delayUs) = 0;
  // Runs tasks until Quit. REQUIRES: called once, on the loop's own thread.
  virtual void Run() = 0;
  // Makes Run return after the current task. Safe from any thread, also
  // before Run and more than once.
  virtual void Quit() = 0;

  // The loop the calling thread runs (set by FrameworkThread around its
  // Init, loop and Cleanup), or null.
  static std::shared_ptr<MessageLoop> Current();

  // Makes `loop` the calling thread's current loop for the scope's lifetime.
  //   nbase::MessageLoop::ScopedCurrent current(loop);
  class ScopedCurrent {
   public:
    explicit ScopedCurrent(std::shared_ptr<MessageLoop> loop);
    ScopedCurrent(const ScopedCurrent&) = delete;
    ScopedCurrent& operator=(const ScopedCurrent&) = delete;
    ~ScopedCurrent();

   private:
    std::shared_ptr<MessageLoop> previous_;
  };
};

}  // namespace nbase
