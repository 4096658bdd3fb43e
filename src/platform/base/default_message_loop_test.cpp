/*
 * Exercises the loop's ordering, timing, shutdown and cross-thread posting through its public
 * calls. The simpler tests post everything first and then call Run on the test thread, with a
 * posted Quit as the last task, so no locking is needed around their results. The others run the
 * loop on a second thread and read what its tasks wrote after an event or a join.
 */
#include "platform/base/default_message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/waitable_event.h"

namespace nbase {
namespace {

using Clock = std::chrono::steady_clock;
// An upper bound for a failing test; a passing one goes on as soon as the event is signalled.
constexpr std::chrono::seconds kLongWait(60);

int64_t MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Runs a callback when destroyed, to see where and whether a task was discarded.
class OnDestroy {
 public:
  // Held through a shared_ptr in the tests, because a copy of this object would run the callback
  // once more when it is destroyed.
  explicit OnDestroy(std::function<void()> callback) : callback_(std::move(callback)) {}
  ~OnDestroy() { callback_(); }

 private:
  std::function<void()> callback_;
};

TEST(DefaultMessageLoopTest, RunsTasksInPostingOrder) {
  DefaultMessageLoop loop;
  std::vector<int> order;
  loop.PostTask([&] { order.push_back(0); });
  loop.PostDelayedTask([&] { order.push_back(1); }, 0);   // zero delay: immediate
  loop.PostDelayedTask([&] { order.push_back(2); }, -5);  // negative delay: immediate
  for (int i = 3; i < 100; ++i) loop.PostTask([&order, i] { order.push_back(i); });
  loop.PostTask(nullptr);  // ignored
  // Queued behind the other tasks, so all of them have run before the loop sees quit_.
  loop.PostTask([&] { loop.Quit(); });
  loop.Run();

  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(DefaultMessageLoopTest, DelayedTasksRunInDueOrderAndNotBeforeTheirDelay) {
  DefaultMessageLoop loop;
  struct Run {
    int64_t delayUs;
    int64_t elapsedUs;
  };
  std::vector<Run> runs;
  // Taken before the first post, so each due time is at least start plus the delay and the elapsed
  // check below cannot fail through clock reading order.
  const Clock::time_point start = Clock::now();
  for (int64_t delayUs : {30000, 10000, 0, 20000, 5000}) {
    loop.PostDelayedTask([&, delayUs] { runs.push_back({delayUs, MicrosecondsSince(start)}); },
                         delayUs);
  }
  // Same delay as the longest task but posted later: it falls due no earlier, and on a tie the
  // higher sequence puts it second.
  loop.PostDelayedTask([&] { loop.Quit(); }, 30000);
  loop.Run();

  ASSERT_EQ(runs.size(), 5u);
  const int64_t expected[] = {0, 5000, 10000, 20000, 30000};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].delayUs, expected[i]);
    EXPECT_GE(runs[i].elapsedUs, runs[i].delayUs);
  }
}

TEST(DefaultMessageLoopTest, TasksDueAtTheSameTimeKeepPostingOrder) {
  DefaultMessageLoop loop;
  std::vector<int> order;
  // Each post reads the clock itself, so due times rise or tie; the sequence number decides the
  // ties, which the heap alone would not keep in order.
  for (int i = 0; i < 50; ++i) loop.PostDelayedTask([&order, i] { order.push_back(i); }, 3000);
  loop.PostDelayedTask([&] { loop.Quit(); }, 3000);
  loop.Run();

  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(DefaultMessageLoopTest, QuitBeforeRunReturnsAtOnceAndLaterPostsAreDiscarded) {
  DefaultMessageLoop loop;
  loop.Quit();
  bool ran = false;
  auto held = std::make_shared<int>(0);
  loop.PostTask([&ran, held] { ran = true; });
  loop.PostDelayedTask([&ran, held] { ran = true; }, 1000);
  // The remaining reference is `held` itself; a task still queued in the loop would keep the count
  // above 1.
  EXPECT_EQ(held.use_count(), 1);  // both tasks were discarded on this thread
  loop.Run();
  EXPECT_FALSE(ran);
}

// The quit task runs first. The zero-delay task is then still in the ready queue, and the 1 ms and
// one-hour tasks are in the heap or, if already due, moved to the ready queue. Run has to destroy
// all three on its way out.
TEST(DefaultMessageLoopTest, TasksLeftAtQuitAreDiscardedOnTheLoopThreadWithoutRunning) {
  auto loop = std::make_shared<DefaultMessageLoop>();
  std::atomic<bool> ran{false};
  std::thread::id destroyedOn;
  int destroyed = 0;
  loop->PostTask([loop] { loop->Quit(); });
  for (int64_t delayUs : {int64_t{0}, int64_t{1000}, int64_t{3600000000}}) {
    // The loop's copy of the task holds the last reference once this iteration ends, so the
    // callback runs where the loop drops the task. The callback also holds the loop, a cycle that
    // lasts until Run discards the tasks.
    auto recorder = std::make_shared<OnDestroy>([&, loop] {
      destroyedOn = std::this_thread::get_id();
      ++destroyed;
      loop->PostTask([] {});  // a destructor that posts must not deadlock
    });
    loop->PostDelayedTask([&ran, recorder] { ran = true; }, delayUs);
  }
  std::thread::id loopThread;
  std::thread runner([&] {
    loopThread = std::this_thread::get_id();
    loop->Run();
  });
  // After the join the plain variables written on the loop's thread can be read here.
  runner.join();

  EXPECT_FALSE(ran);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(destroyedOn, loopThread);
}

TEST(DefaultMessageLoopTest, PostFromAnotherThreadWakesAWaitingLoop) {
  auto loop = std::make_shared<DefaultMessageLoop>();
  // A timer far away: the loop sleeps until it unless a post wakes it.
  loop->PostDelayedTask([] {}, 3600000000);
  std::thread runner([loop] { loop->Run(); });

  WaitableEvent ran;
  loop->PostTask([&] { ran.Signal(); });
  EXPECT_TRUE(ran.TimedWait(kLongWait));
  loop->Quit();
  runner.join();
}

TEST(DefaultMessageLoopTest, ManyThreadsPostingAtOnceLoseNothingAndKeepEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kTasksEach = 2000;
  auto loop = std::make_shared<DefaultMessageLoop>();
  std::thread runner([loop] { loop->Run(); });

  // Touched only by tasks, on the loop's thread.
  std::vector<int> lastSeen(kThreads, -1);
  int total = 0;
  bool inOrder = true;
  WaitableEvent all_ran;
  std::latch start(kThreads);
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      // Holds the posters back until all eight have arrived, so that their posts overlap.
      start.arrive_and_wait();
      for (int i = 0; i < kTasksEach; ++i) {
        auto task = [&, t, i] {
          // With lastSeen starting at -1, task 0 expects -1, task 1 expects 0, and so on; a lost
          // or swapped task breaks the chain.
          if (lastSeen[t] != i - 1) inOrder = false;
          lastSeen[t] = i;
          if (++total == kThreads * kTasksEach) all_ran.Signal();
        };
        // Odd tasks use PostTask and even ones a zero delay; both must enter the same queue, or
        // one thread's tasks would change places.
        if (i % 2) {
          loop->PostTask(task);
        } else {
          loop->PostDelayedTask(task, 0);
        }
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  ASSERT_TRUE(all_ran.TimedWait(kLongWait));
  // Posted after all 16000 tasks have run, so quitting discards none of them.
  loop->PostTask([&] { loop->Quit(); });
  runner.join();

  EXPECT_EQ(total, kThreads * kTasksEach);
  EXPECT_TRUE(inOrder);
}

// Run moves due tasks to the ready queue before each task it takes. With one spin waiting, the due
// task goes in behind it: that spin runs and posts another, then the due task runs ahead of the
// new one.
TEST(DefaultMessageLoopTest, ADelayedTaskDoesNotStarveBehindReadyTasks) {
  DefaultMessageLoop loop;
  bool delayedRan = false;
  int spins = 0;
  // Keeps the ready queue non-empty until the delayed task has run.
  std::function<void()> spin = [&] {
    ++spins;
    // Posts a copy of the function, whose lambda still refers to the local `spin`, so that
    // variable must outlive the run.
    if (!delayedRan) loop.PostTask(spin);
  };
  loop.PostDelayedTask([&] {
    delayedRan = true;
    loop.Quit();
  }, 2000);
  loop.PostTask(spin);
  loop.Run();
  EXPECT_TRUE(delayedRan);
  EXPECT_GT(spins, 0);
}

}  // namespace
}  // namespace nbase
