/*
 * Checks which threads pass a thread check, and the message printed when one fails. Failing calls
 * are wrapped in death tests, so the abort ends a child process and the parent matches its stderr
 * against a pattern. Real framework threads are started where a registered id is needed; elsewhere
 * the test's own thread, registered under no id, takes a role or goes without.
 */
#include "platform/base/thread_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/base/framework_thread.h"
#include "platform/base/thread_registry.h"
#include "platform/base/waitable_event.h"

namespace nbase {
namespace {

// The checks are on in every build the tests run in (debug and the
// sanitizers).
#if NBASE_THREAD_CHECKS

// A framework thread registered under an id for its run.
class RegisteredThread : public FrameworkThread {
 public:
  explicit RegisteredThread(int id) : FrameworkThread("Checked" + std::to_string(id)), id_(id) {}
  ~RegisteredThread() override { StopFrameworkThread(); }

  bool Start() { return StartFrameworkThread() && WaitForStartEvent() && registered_; }

  // Runs `work` on the thread and waits for it.
  template <typename Work>
  void RunAndWait(Work work) {
    // Waiting before returning keeps `work` and `done` alive for the task, which holds them by
    // reference. If the post is refused, the assertion returns first, so there is no wait for a
    // signal that cannot come.
    WaitableEvent done;
    ASSERT_TRUE(ThreadRegistry::PostTask(id_, [&] {
      work();
      done.Signal();
    }));
    done.Wait();
  }

 private:
  void Init() override { registered_ = ThreadRegistry::RegisterThread(id_); }
  void Cleanup() override { ThreadRegistry::UnregisterThread(); }

  const int id_;
  std::atomic<bool> registered_{false};
};

class ThreadCheckTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the child by running the test binary again up to the death
  // statement, rather than continuing from a bare fork while other threads exist.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThreadCheckTest, PassesOnTheThreadItNames) {
  RegisteredThread thread1(1);
  ASSERT_TRUE(thread1.Start());
  // Starts at -2, which is neither a registered id nor the -1 of an unregistered thread, so a task
  // that never ran would show.
  std::atomic<int> seen{-2};
  thread1.RunAndWait([&] {
    NBASE_CHECK_THREAD(1);
    seen = CheckedThreadId();
  });
  EXPECT_EQ(seen, 1);
}

TEST_F(ThreadCheckTest, NamesTheExpectedAndTheFoundThread) {
  // Each case is one wrong call; the message names both ids and the place.
  EXPECT_DEATH(
      {
        RegisteredThread thread0(0);
        if (thread0.Start()) thread0.RunAndWait([] { NBASE_CHECK_THREAD(1); });
      },
      "thread_check_test.cpp:[0-9]+: thread check failed in .*: runs on thread 1, called on thread 0");
  EXPECT_DEATH(NBASE_CHECK_THREAD(0),
               "thread_check_test.cpp:[0-9]+: thread check failed in .*: runs on thread 0, called on a "
               "thread that is no framework thread");
}

TEST_F(ThreadCheckTest, ATestThreadActsAsAThreadOnlyInsideItsRole) {
  {
    ScopedThreadRoleForTests role(1);
    NBASE_CHECK_THREAD(1);
    EXPECT_EQ(CheckedThreadId(), 1);
    EXPECT_DEATH(NBASE_CHECK_THREAD(0), "runs on thread 0, called from a test thread acting as thread 1");
  }
  EXPECT_EQ(CheckedThreadId(), -1);
  EXPECT_DEATH(NBASE_CHECK_THREAD(1), "runs on thread 1, called on a thread that is no framework thread");
}

TEST_F(ThreadCheckTest, ARoleFailsWhileTheRealThreadRuns) {
  EXPECT_DEATH(
      {
        RegisteredThread thread1(1);
        if (thread1.Start()) {
          // Taking the role succeeds, since the constructor looks only at the calling thread. The
          // check on the next line is what aborts, because GetLoop(1) finds the real thread's
          // loop.
          ScopedThreadRoleForTests role(1);
          NBASE_CHECK_THREAD(1);
        }
      },
      "runs on thread 1, called from a test thread acting as thread 1 while thread 1 runs");
}

TEST_F(ThreadCheckTest, ARegisteredThreadTakesNoRole) {
  RegisteredThread thread0(0);
  ASSERT_TRUE(thread0.Start());
  // The constructor runs on thread 0, where CurrentThreadId() is 0 rather than -1, so it fails
  // before any role is set.
  EXPECT_DEATH(thread0.RunAndWait([] { ScopedThreadRoleForTests role(1); }),
               "a role is for a test thread registered under no id");
}

#endif

}  // namespace
}  // namespace nbase
