/*
 * Runs repeated tasks on real framework threads that register themselves under an id, and checks
 * run counts, delays, refused arguments and weak bindings. The tests post by id and wait for
 * events signalled from the thread. Counters that are not atomic are written on that thread and
 * read by the test only after such an event, or after the thread has stopped.
 */
#include "platform/base/repeated_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/framework_thread.h"
#include "platform/base/thread_registry.h"
#include "platform/base/waitable_event.h"

namespace nbase {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds the waits, so a task that never runs fails the test instead of hanging it.
constexpr std::chrono::seconds kLongWait(60);
constexpr int kId = 3;

class RegisteredThread : public FrameworkThread {
 public:
  explicit RegisteredThread(int id) : FrameworkThread("Registered" + std::to_string(id)), id_(id) {}
  // Stops the thread while this class's Cleanup override and fields still exist; once this body
  // ends, the base destructor could no longer reach them.
  ~RegisteredThread() override { StopFrameworkThread(); }

  // The order matters: registered_ is written by Init on the new thread, so it is read only after
  // the start event.
  bool Start() { return StartFrameworkThread() && WaitForStartEvent() && registered_; }

 private:
  // Registration has to happen on the new thread, because RegisterThread takes the calling
  // thread's current loop.
  void Init() override { registered_ = ThreadRegistry::RegisterThread(id_); }
  void Cleanup() override { ThreadRegistry::UnregisterThread(); }

  const int id_;
  std::atomic<bool> registered_{false};
};

class Owner : public SupportWeakCallback {};

// Posts `task` to the thread, then once more from that task: with zero delays
// the second hop runs after any repetition the first run has queued.
void PostAfterQueuedWork(Task task) {
  ThreadRegistry::PostTask(kId, [task] { ThreadRegistry::PostTask(kId, task); });
}

TEST(RepeatedTaskTest, RunsExactlyTheGivenNumberOfTimes) {
  RegisteredThread thread(kId);
  ASSERT_TRUE(thread.Start());
  for (int times : {1, 2, 5}) {
    int runs = 0;  // touched only on the thread
    WaitableEvent settled;
    ASSERT_TRUE(PostRepeatedTaskToThread(kId, [&, times] {
      // The marker's first hop is posted inside the last run, before the runner decides whether to
      // post itself again. A surplus repetition would therefore queue behind the first hop but
      // ahead of the second, and would be counted before settled is signalled.
      if (++runs == times) PostAfterQueuedWork([&] { settled.Signal(); });
    }, 0, times));
    ASSERT_TRUE(settled.TimedWait(kLongWait));
    // One more hop, so a run queued behind the first marker would show too.
    WaitableEvent done;
    PostAfterQueuedWork([&] { done.Signal(); });
    ASSERT_TRUE(done.TimedWait(kLongWait));
    EXPECT_EQ(runs, times) << "times " << times;
  }
}

TEST(RepeatedTaskTest, WaitsTheDelayBeforeEachRun) {
  RegisteredThread thread(kId);
  ASSERT_TRUE(thread.Start());
  constexpr int64_t kDelayUs = 2000;
  int runs = 0;
  int64_t elapsedAtThirdUs = 0;
  WaitableEvent done;
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(PostRepeatedTaskToThread(kId, [&] {
    if (++runs == 3) {
      elapsedAtThirdUs =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      done.Signal();
    }
  }, kDelayUs, 3));
  ASSERT_TRUE(done.TimedWait(kLongWait));
  // One delay passes before each run, so the third cannot start before 3 * 2000 = 6000 us. There
  // is no upper bound, since a busy machine may run it later.
  EXPECT_GE(elapsedAtThirdUs, 3 * kDelayUs);
}

TEST(RepeatedTaskTest, WithoutEndItRunsUntilTheLoopQuits) {
  auto thread = std::make_unique<RegisteredThread>(kId);
  ASSERT_TRUE(thread->Start());
  std::atomic<int> runs{0};
  WaitableEvent many;
  ASSERT_TRUE(PostRepeatedTaskToThread(kId, [&] {
    if (++runs == 20) many.Signal();
  }, 500, -1));
  ASSERT_TRUE(many.TimedWait(kLongWait));
  thread.reset();  // the pending repetition is discarded with the loop
  const int afterStop = runs;
  // The task may run again between the signal at 20 and the stop, so the count can be above 20.
  EXPECT_GE(afterStop, 20);
  EXPECT_FALSE(ThreadRegistry::PostTask(kId, [] {}));
}

TEST(RepeatedTaskTest, NothingIsPostedForZeroTimesOrAnUnregisteredId) {
  EXPECT_FALSE(PostRepeatedTaskToThread(kId, [] {}, 0, 3));  // no thread under the id
  RegisteredThread thread(kId);
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(PostRepeatedTaskToThread(kId, [] {}, 0, 0));
  EXPECT_FALSE(PostRepeatedTaskToThread(kId, [] {}, 0, -2));
  EXPECT_FALSE(PostRepeatedTaskToThread(kId, nullptr, 0, 1));
}

TEST(RepeatedTaskTest, AWeaklyBoundRepetitionSkipsItsBodyOnceTheOwnerIsGone) {
  RegisteredThread thread(kId);
  ASSERT_TRUE(thread.Start());
  // Created, destroyed and called only on the thread.
  std::unique_ptr<Owner> owner;
  WaitableEvent created;
  ThreadRegistry::PostTask(kId, [&] {
    owner = std::make_unique<Owner>();
    created.Signal();
  });
  ASSERT_TRUE(created.TimedWait(kLongWait));

  int bodyRuns = 0;
  int ticks = 0;
  WaitableEvent done;
  Task body = owner->ToWeakCallback([&] {
    // On the third run the owner is destroyed by a task queued before the
    // fourth repetition.
    if (++bodyRuns == 3) ThreadRegistry::PostTask(kId, [&] { owner.reset(); });
  });
  // This outer lambda is not weakly bound, so ticks climbs to 10 while bodyRuns stays at 3: calls
  // four to ten reach the wrapper and are skipped.
  ASSERT_TRUE(PostRepeatedTaskToThread(kId, [&, body] {
    body();
    if (++ticks == 10) done.Signal();
  }, 0, -1));
  ASSERT_TRUE(done.TimedWait(kLongWait));
  // The endless repetition refers to locals that are destroyed before `thread` is, so the loop
  // must end here. It also makes bodyRuns final before it is read.
  thread.StopFrameworkThread();
  EXPECT_EQ(bodyRuns, 3);
  EXPECT_EQ(owner, nullptr);
}

TEST(RepeatedTaskTest, ATaskBoundWeaklyToItsFrameworkThreadObjectIsSkippedAfterIt) {
  RegisteredThread host(kId);
  ASSERT_TRUE(host.Start());
  auto bound_to = std::make_unique<RegisteredThread>(kId + 1);
  ASSERT_TRUE(bound_to->Start());

  std::atomic<int> bodyRuns{0};
  std::atomic<int> ticks{0};
  WaitableEvent ran_once;
  WaitableEvent ran_after;
  Task body = bound_to->ToWeakCallback([&] {
    ++bodyRuns;
    ran_once.Signal();
  });
  ASSERT_TRUE(PostRepeatedTaskToThread(kId, [&, body] {
    body();
    ++ticks;
  }, 500, -1));
  ASSERT_TRUE(ran_once.TimedWait(kLongWait));

  // Destroyed on the host thread, where the body runs.
  WaitableEvent destroyed;
  int runsAtDestruction = 0;
  ThreadRegistry::PostTask(kId, [&] {
    bound_to.reset();
    runsAtDestruction = bodyRuns;
    const int ticksNow = ticks;
    // A second repetition watches the first: with ticksNow at 5 it signals once ticks reaches 8,
    // so the wrapper has been called at least three more times since its owner was destroyed.
    PostRepeatedTaskToThread(kId, [&, ticksNow] {
      if (ticks >= ticksNow + 3) ran_after.Signal();
    }, 500, -1);
    destroyed.Signal();
  });
  ASSERT_TRUE(destroyed.TimedWait(kLongWait));
  ASSERT_TRUE(ran_after.TimedWait(kLongWait));
  host.StopFrameworkThread();
  EXPECT_EQ(bodyRuns, runsAtDestruction);
}

}  // namespace
}  // namespace nbase
