// Thread 0's task loop in the product: nbase tasks run inside GTK's main
// loop (gtk_main) on GLib's default main context, between the window
// events, so a task and an event handler never run at the same time.
//
//   nbase::SetUiMessageLoopFactory([] { return std::make_shared<ui::GlibMessageLoop>(); });
//   // thread 0's FrameworkThread makes the loop, runs its Init (which
//   // starts GTK), then Run(), which is gtk_main() until Quit().
//   nbase::ThreadRegistry::PostDelayedTask(0, [] { Refresh(); }, 500000);
//
// The loop keeps MessageLoop's promises: tasks posted for the same time run
// in posting order, a delayed task never runs before its delay (GLib waits
// in milliseconds, so delays are rounded up), delayed tasks run in the
// order they fall due, and Quit is final (queued tasks are discarded on the
// loop's thread, later posts on the posting thread). Tasks also run while a
// task or handler spins a nested GTK loop (a modal dialog); Quit from
// inside such a loop takes effect once it has returned to Run's level.
//
// Threads: PostTask, PostDelayedTask and Quit from any thread (a post from
// another thread wakes the main context). The loop is made and run on the
// thread that owns GLib's default main context (the one that starts GTK);
// once Run has returned it may be destroyed on any thread. REQUIRES: GTK
// is initialised on that thread before Run.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/base/message_loop.h"

typedef struct _GSource GSource;

namespace ui {

class GlibMessageLoop final : public nbase::MessageLoop {
 public:
  // Attaches the loop's event source to GLib's default main context.
  GlibMessageLoop();
  ~GlibMessageLoop() override;

  void PostTask(nbase::Task task) override;
  void PostDelayedTask(nbase::Task task, int64_t delayUs) override;
  void Run() override;
  void Quit() override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Delayed {
    Clock::time_point at;
    uint64_t seq;  // breaks ties in posting order
    nbase::Task task;
  };
  struct FallsDueLater {
    bool operator()(const Delayed& a, const Delayed& b) const {
      return a.at != b.at ? a.at > b.at : a.seq > b.seq;
    }
  };
  struct SourceWithLoop;
  static int Prepare(GSource* source, int* timeoutMs);
  static int Check(GSource* source);
  static int Dispatch(GSource* source, int (*callback)(void*), void* userData);

  // Whether the source has something to do now; otherwise how long GLib may
  // sleep (-1: until woken). On the loop's own thread.
  bool HasWork(int* timeoutMs);
  // Runs the tasks due now, or quits gtk_main. On the loop's own thread.
  void DoWork();
  // Moves the delayed tasks due at `now` to the ready queue. REQUIRES: mu_.
  void MoveDueLocked(Clock::time_point now);
  bool QuitDueHere() const;  // REQUIRES: mu_

  GSource* source_ = nullptr;
  int runLevel_ = 0;  // gtk_main's level inside Run; thread 0

  std::mutex mu_;
  std::deque<nbase::Task> ready_;  // guarded by mu_
  std::vector<Delayed> delayed_;   // heap, guarded by mu_
  uint64_t seq_ = 0;               // guarded by mu_
  bool quit_ = false;              // guarded by mu_
  bool quitSent_ = false;         // guarded by mu_; gtk_main_quit was called
};

}  // namespace ui
