#include "platform/base/waitable_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace nbase {
namespace {

TEST(WaitableEventTest, StaysSignalledUntilReset) {
  WaitableEvent event;
  EXPECT_FALSE(event.IsSignaled());
  EXPECT_FALSE(event.TimedWait(std::chrono::microseconds(1000)));

  event.Signal();
  event.Wait();  // returns at once
  EXPECT_TRUE(event.TimedWait(std::chrono::microseconds(0)));
  EXPECT_TRUE(event.IsSignaled());

  event.Reset();
  EXPECT_FALSE(event.TimedWait(std::chrono::microseconds(0)));
  EXPECT_TRUE(WaitableEvent(true).IsSignaled());
}

TEST(WaitableEventTest, SignalFromAnotherThreadReleasesEveryWaiter) {
  WaitableEvent event;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] { event.Wait(); });
  std::thread signaller([&] { event.Signal(); });
  signaller.join();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_TRUE(event.IsSignaled());
}

}  // namespace
}  // namespace nbase
