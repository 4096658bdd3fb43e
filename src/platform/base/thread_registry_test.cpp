#include "platform/base/thread_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/default_message_loop.h"
#include "platform/base/framework_thread.h"
#include "platform/base/waitable_event.h"

namespace nbase {
namespace {

constexpr std::chrono::seconds kLongWait(60);

// A framework thread that registers itself under an id for its run.
class RegisteredThread : public FrameworkThread {
 public:
  explicit RegisteredThread(int id) : FrameworkThread("Registered" + std::to_string(id)), id_(id) {}
  ~RegisteredThread() override { StopFrameworkThread(); }

  bool Start() { return StartFrameworkThread() && WaitForStartEvent() && registered_; }
  std::thread::id os_thread() const { return osThread_; }

 private:
  void Init() override {
    osThread_ = std::this_thread::get_id();
    registered_ = ThreadRegistry::RegisterThread(id_);
  }
  void Cleanup() override { ThreadRegistry::UnregisterThread(); }

  const int id_;
  std::atomic<bool> registered_{false};
  std::thread::id osThread_;  // written in Init, read after the start event
};

TEST(ThreadRegistryTest, RegistersTheCallingThreadsCurrentLoop) {
  EXPECT_FALSE(ThreadRegistry::RegisterThread(5));  // no current loop
  EXPECT_EQ(ThreadRegistry::CurrentThreadId(), -1);

  auto loop = std::make_shared<DefaultMessageLoop>();
  MessageLoop::ScopedCurrent current(loop);
  EXPECT_EQ(MessageLoop::Current(), loop);
  EXPECT_FALSE(ThreadRegistry::RegisterThread(-1));
  ASSERT_TRUE(ThreadRegistry::RegisterThread(5));
  EXPECT_EQ(ThreadRegistry::CurrentThreadId(), 5);
  EXPECT_EQ(ThreadRegistry::GetLoop(5), loop);
  EXPECT_TRUE(ThreadRegistry::RegisterThread(5));   // again, same id
  EXPECT_FALSE(ThreadRegistry::RegisterThread(6));  // one id per thread
  EXPECT_EQ(ThreadRegistry::GetLoop(6), nullptr);

  std::thread other([] {
    auto otherLoop = std::make_shared<DefaultMessageLoop>();
    MessageLoop::ScopedCurrent otherCurrent(otherLoop);
    EXPECT_FALSE(ThreadRegistry::RegisterThread(5));  // taken
    EXPECT_EQ(ThreadRegistry::CurrentThreadId(), -1);
    ThreadRegistry::UnregisterThread();  // not registered: changes nothing
  });
  other.join();
  EXPECT_EQ(ThreadRegistry::GetLoop(5), loop);

  ThreadRegistry::UnregisterThread();
  EXPECT_EQ(ThreadRegistry::CurrentThreadId(), -1);
  EXPECT_EQ(ThreadRegistry::GetLoop(5), nullptr);
}

TEST(ThreadRegistryTest, ATaskForAnUnregisteredIdIsDropped) {
  auto held = std::make_shared<int>(0);
  bool ran = false;
  EXPECT_FALSE(ThreadRegistry::PostTask(42, [&ran, held] { ran = true; }));
  EXPECT_FALSE(ThreadRegistry::PostDelayedTask(42, [&ran, held] { ran = true; }, 1000));
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_FALSE(ran);
}

TEST(ThreadRegistryTest, ATaskPostedFromThreadOneRunsOnThreadZero) {
  RegisteredThread thread0(0);
  RegisteredThread thread1(1);
  ASSERT_TRUE(thread0.Start());
  ASSERT_TRUE(thread1.Start());
  EXPECT_EQ(ThreadRegistry::GetLoop(0), thread0.message_loop());

  WaitableEvent ran;
  std::thread::id ran_on;
  int idSeen = -2;
  int postedFrom = -2;
  ThreadRegistry::PostTask(1, [&] {
    postedFrom = ThreadRegistry::CurrentThreadId();
    ThreadRegistry::PostDelayedTask(0, [&] {
      ran_on = std::this_thread::get_id();
      idSeen = ThreadRegistry::CurrentThreadId();
      ran.Signal();
    }, 1000);
  });
  ASSERT_TRUE(ran.TimedWait(kLongWait));
  EXPECT_EQ(postedFrom, 1);
  EXPECT_EQ(idSeen, 0);
  EXPECT_EQ(ran_on, thread0.os_thread());

  thread1.StopFrameworkThread();
  thread0.StopFrameworkThread();
  EXPECT_EQ(ThreadRegistry::GetLoop(0), nullptr);
  EXPECT_EQ(ThreadRegistry::GetLoop(1), nullptr);
}

TEST(ThreadRegistryTest, AStoppedThreadsRegistrationIsRemovedEvenWithoutUnregister) {
  class ForgetfulThread : public FrameworkThread {
   public:
    ForgetfulThread() : FrameworkThread("Forgetful") {}
    ~ForgetfulThread() override { StopFrameworkThread(); }

   private:
    void Init() override { ThreadRegistry::RegisterThread(9); }
  };
  ForgetfulThread thread;
  ASSERT_TRUE(thread.StartFrameworkThread());
  ASSERT_TRUE(thread.WaitForStartEvent());
  EXPECT_NE(ThreadRegistry::GetLoop(9), nullptr);
  thread.StopFrameworkThread();
  EXPECT_EQ(ThreadRegistry::GetLoop(9), nullptr);
}

TEST(ThreadRegistryTest, PostingWhileTheThreadStopsAndUnregistersIsSafe) {
  constexpr int kId = 7;
  std::atomic<bool> stopPosting{false};
  std::atomic<int> ran{0};
  auto payload = std::make_shared<std::vector<int>>(64, 1);
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&, p] {
      while (!stopPosting) {
        if (p % 2) {
          ThreadRegistry::PostTask(kId, [&ran, payload] { ran += (*payload)[0]; });
        } else {
          ThreadRegistry::PostDelayedTask(kId, [&ran, payload] { ran += (*payload)[1]; }, 100);
        }
        // A loop held across its thread's end: posts to it are discarded.
        if (std::shared_ptr<MessageLoop> loop = ThreadRegistry::GetLoop(kId)) {
          std::this_thread::yield();
          loop->PostTask([&ran, payload] { ran += (*payload)[2]; });
        }
      }
    });
  }
  for (int round = 0; round < 20; ++round) {
    auto thread = std::make_unique<RegisteredThread>(kId);
    ASSERT_TRUE(thread->Start());
    WaitableEvent someRan;
    ThreadRegistry::PostTask(kId, [&] { someRan.Signal(); });
    ASSERT_TRUE(someRan.TimedWait(kLongWait));
    thread.reset();  // stops, unregisters and destroys the loop
  }
  stopPosting = true;
  for (std::thread& poster : posters) poster.join();
  EXPECT_EQ(ThreadRegistry::GetLoop(kId), nullptr);
  // Every task that was not run has been discarded: only ours holds the payload.
  EXPECT_EQ(payload.use_count(), 1);
}

}  // namespace
}  // namespace nbase
