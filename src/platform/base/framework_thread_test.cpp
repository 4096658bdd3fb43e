/*
 * Drives FrameworkThread through start, stop, restart and failed starts, using a subclass that
 * records its Init and Cleanup steps. Most tests start a thread, wait for the start event so that
 * Init's writes are visible, then stop it and check what Cleanup left behind. Others use the
 * calling thread for the run, or install a UI loop factory to control which loop is made.
 */
#include "platform/base/framework_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/base/default_message_loop.h"
#include "platform/base/message_loop_factory.h"
#include "platform/base/waitable_event.h"

namespace nbase {
namespace {

constexpr std::chrono::seconds kLongWait(60);

// Records where and in which order its steps ran. The fields are written on
// the framework thread and read after the start event or after Stop.
class RecordingThread : public FrameworkThread {
 public:
  explicit RecordingThread(MessageLoopType type = MessageLoopType::kDefault)
      : FrameworkThread("Recording", type) {}
  // Stops here, while the Cleanup override and the fields it writes still exist; by the time the
  // base destructor runs, both are gone.
  ~RecordingThread() override { StopFrameworkThread(); }

  std::thread::id initThread;
  std::thread::id cleanupThread;
  // Shares ownership, so the loop outlives the run and the comparison in Cleanup has a valid
  // object.
  std::shared_ptr<MessageLoop> loopInInit;
  bool loopCurrentInCleanup = false;
  std::atomic<int> inits{0};
  std::atomic<int> cleanups{0};
  WaitableEvent initialised;
  WaitableEvent cleanedUp;

 private:
  void Init() override {
    initThread = std::this_thread::get_id();
    loopInInit = MessageLoop::Current();
    ++inits;
    initialised.Signal();
  }
  void Cleanup() override {
    cleanupThread = std::this_thread::get_id();
    loopCurrentInCleanup = MessageLoop::Current() == loopInInit;
    ++cleanups;
    cleanedUp.Signal();
  }
};

// Installs a UI loop factory for one test.
class ScopedUiFactory {
 public:
  // Declare this before the threads that use it: locals are destroyed in reverse order, so the
  // threads stop before the factory is removed.
  explicit ScopedUiFactory(MessageLoopFactory factory) { SetUiMessageLoopFactory(std::move(factory)); }
  ~ScopedUiFactory() { SetUiMessageLoopFactory(nullptr); }
};

TEST(FrameworkThreadTest, InitRunsOnTheNewThreadBeforeTheStartEventAndCleanupAfterStop) {
  RecordingThread thread;
  EXPECT_EQ(thread.thread_name(), "Recording");
  EXPECT_EQ(thread.message_loop(), nullptr);
  // Returns at once, because no start is pending, and false, because no Init has been recorded.
  EXPECT_FALSE(thread.WaitForStartEvent());  // nothing started

  ASSERT_TRUE(thread.StartFrameworkThread());
  ASSERT_TRUE(thread.WaitForStartEvent());
  EXPECT_EQ(thread.inits, 1);
  EXPECT_EQ(thread.cleanups, 0);
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_NE(thread.initThread, std::this_thread::get_id());
  ASSERT_NE(thread.message_loop(), nullptr);
  EXPECT_EQ(thread.loopInInit, thread.message_loop());

  WaitableEvent ran;
  std::thread::id taskThread;
  // Run by the loop on the framework thread; the event makes the plain `taskThread` readable
  // afterwards.
  thread.message_loop()->PostTask([&] {
    taskThread = std::this_thread::get_id();
    ran.Signal();
  });
  ASSERT_TRUE(ran.TimedWait(kLongWait));
  EXPECT_EQ(taskThread, thread.initThread);

  thread.StopFrameworkThread();
  EXPECT_EQ(thread.cleanups, 1);
  EXPECT_EQ(thread.cleanupThread, thread.initThread);
  EXPECT_TRUE(thread.loopCurrentInCleanup);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.message_loop(), nullptr);
  thread.StopFrameworkThread();  // a second stop does nothing
  EXPECT_EQ(thread.cleanups, 1);
}

TEST(FrameworkThreadTest, StartsOnceAtATimeAndCanStartAgainAfterStop) {
  RecordingThread thread;
  ASSERT_TRUE(thread.StartFrameworkThread());
  EXPECT_FALSE(thread.StartFrameworkThread());
  // Refused before DoRun, so the test thread does not enter a loop and the counts below stay at 2.
  EXPECT_FALSE(thread.RunThreadLoopOnCurrentThread());
  ASSERT_TRUE(thread.WaitForStartEvent());
  thread.StopFrameworkThread();

  // A start clears the quit request left by the previous stop; otherwise the new loop would quit
  // straight away.
  ASSERT_TRUE(thread.StartFrameworkThread());
  ASSERT_TRUE(thread.WaitForStartEvent());
  thread.StopFrameworkThread();
  EXPECT_EQ(thread.inits, 2);
  EXPECT_EQ(thread.cleanups, 2);
}

TEST(FrameworkThreadTest, StopRightAfterStartStillRunsInitAndCleanupOnce) {
  for (int round = 0; round < 20; ++round) {
    RecordingThread thread;
    ASSERT_TRUE(thread.StartFrameworkThread());
    // If the loop is not made yet, the stop is remembered in quitRequested_, and DoRun quits the
    // new loop before Init. Run then returns at once, yet Init and Cleanup still happen around it.
    // The stop waits for the end of the run, so the counts are final.
    thread.StopFrameworkThread();  // perhaps before the loop exists
    EXPECT_EQ(thread.inits, 1);
    EXPECT_EQ(thread.cleanups, 1);
    // The result of Init is kept after the run has ended, until the next start resets it.
    EXPECT_TRUE(thread.WaitForStartEvent());
  }
}

TEST(FrameworkThreadTest, StopFromATaskOnTheThreadItselfEndsTheRun) {
  RecordingThread thread;
  ASSERT_TRUE(thread.StartFrameworkThread());
  ASSERT_TRUE(thread.WaitForStartEvent());
  // On its own thread the stop quits the loop and returns; waiting there for the run to end would
  // block the run itself.
  thread.message_loop()->PostTask([&] { thread.StopFrameworkThread(); });
  // Signalled inside Cleanup, so the run may still be finishing when this returns; the next stop
  // waits for the rest.
  ASSERT_TRUE(thread.cleanedUp.TimedWait(kLongWait));
  thread.StopFrameworkThread();  // joins
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.cleanups, 1);
}

TEST(FrameworkThreadTest, RunsOnTheCallingThreadUntilItsLoopQuits) {
  RecordingThread thread;
  std::thread runner([&] {
    EXPECT_TRUE(thread.RunThreadLoopOnCurrentThread());
    EXPECT_EQ(thread.initThread, std::this_thread::get_id());
    EXPECT_EQ(thread.cleanupThread, std::this_thread::get_id());
  });
  // The start event belongs to a run: wait until this run has begun.
  ASSERT_TRUE(thread.initialised.TimedWait(kLongWait));
  // Called before the run had begun, this would return false, as no start would be pending.
  EXPECT_TRUE(thread.WaitForStartEvent());
  EXPECT_TRUE(thread.IsRunning());
  // No thread of the object's own exists here, so the stop waits for the run to end and has
  // nothing to join; the runner is joined separately.
  thread.StopFrameworkThread();  // from another thread: waits for Cleanup
  EXPECT_EQ(thread.cleanups, 1);
  runner.join();

  // On the test thread itself, quit by its own loop.
  class SelfQuitting : public FrameworkThread {
   public:
    SelfQuitting() : FrameworkThread("SelfQuitting") {}
    bool cleaned = false;

   private:
    void Init() override {
      // Works from Init because the loop is made and set as current before Init is called. The
      // quit falls due after 1000 µs, so Run is left without help from another thread.
      MessageLoop::Current()->PostDelayedTask([] { MessageLoop::Current()->Quit(); }, 1000);
    }
    void Cleanup() override { cleaned = true; }
  } selfQuitting;
  EXPECT_TRUE(selfQuitting.RunThreadLoopOnCurrentThread());
  EXPECT_TRUE(selfQuitting.cleaned);
  // The loop is current just for the length of the run; afterwards the test thread is back to
  // having none.
  EXPECT_EQ(MessageLoop::Current(), nullptr);
}

TEST(FrameworkThreadTest, UiThreadsRunTheInstalledLoopAndDefaultThreadsThePlainOne) {
  std::atomic<int> made{0};
  std::shared_ptr<MessageLoop> installedLoop;
  // Called on the thread being started, so `installedLoop` is read below after the start event.
  ScopedUiFactory installed([&] {
    ++made;
    installedLoop = std::make_shared<DefaultMessageLoop>();
    return installedLoop;
  });

  RecordingThread ui(MessageLoopType::kUI);
  ASSERT_TRUE(ui.StartFrameworkThread());
  ASSERT_TRUE(ui.WaitForStartEvent());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ui.message_loop(), installedLoop);
  EXPECT_EQ(ui.loop_type(), MessageLoopType::kUI);
  ui.StopFrameworkThread();

  RecordingThread plain(MessageLoopType::kDefault);
  ASSERT_TRUE(plain.StartFrameworkThread());
  ASSERT_TRUE(plain.WaitForStartEvent());
  // Still 1: the default thread got its loop without calling the factory.
  EXPECT_EQ(made, 1);
  plain.StopFrameworkThread();
}

TEST(FrameworkThreadTest, ALoopThatCannotBeMadeFailsTheStartWithoutInit) {
  // Yields a null loop, which makes DoRun end before Init.
  ScopedUiFactory failing([] { return std::shared_ptr<MessageLoop>(); });
  RecordingThread thread(MessageLoopType::kUI);
  ASSERT_TRUE(thread.StartFrameworkThread());  // the OS thread exists
  // DoRun clears the pending start without marking Init as done, so the waiter is released with
  // false instead of hanging.
  EXPECT_FALSE(thread.WaitForStartEvent());
  // The run is already over; this joins the OS thread that it left behind.
  thread.StopFrameworkThread();
  // Without a thread in between, the failure to make a loop reaches the caller directly, unlike
  // the start above, which had returned true.
  EXPECT_FALSE(thread.RunThreadLoopOnCurrentThread());
  EXPECT_EQ(thread.inits, 0);
  EXPECT_EQ(thread.cleanups, 0);
}

}  // namespace
}  // namespace nbase
