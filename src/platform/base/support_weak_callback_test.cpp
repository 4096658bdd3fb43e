/*
 * Checks that a weakly bound callable runs while its owner lives and turns into a no-op or an
 * empty result afterwards. The first three tests call the wrappers directly; the last sends them
 * through a loop, where the owner is destroyed by a task queued between two bound ones.
 */
#include "platform/base/support_weak_callback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/base/default_message_loop.h"

namespace nbase {
namespace {

class Owner : public SupportWeakCallback {
 public:
  int calls = 0;
};

TEST(SupportWeakCallbackTest, RunsWhileTheOwnerLivesAndNothingAfterwards) {
  auto owner = std::make_unique<Owner>();
  int calls = 0;
  std::function<void()> callback = owner->ToWeakCallback([&calls] { ++calls; });
  callback();
  callback();
  EXPECT_EQ(calls, 2);

  owner.reset();
  callback();
  EXPECT_EQ(calls, 2);
}

TEST(SupportWeakCallbackTest, ForwardsArgumentsAndGivesAnEmptyResultOnceTheOwnerIsGone) {
  auto owner = std::make_unique<Owner>();
  std::function<std::string(const std::string&, int)> repeat =
      owner->ToWeakCallback([](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
      });
  std::function<bool(int)> positive = owner->ToWeakCallback([](int value) { return value > 0; });
  EXPECT_EQ(repeat("ab", 3), "ababab");
  EXPECT_TRUE(positive(5));

  owner.reset();
  // The expired branch returns Result{} without entering the body: an empty string here, and false
  // for the bool callable below.
  EXPECT_EQ(repeat("ab", 3), "");
  EXPECT_FALSE(positive(5));
}

TEST(SupportWeakCallbackTest, ACopyHasItsOwnBinding) {
  auto original = std::make_unique<Owner>();
  int fromOriginal = 0;
  int fromCopy = 0;
  auto onOriginal = original->ToWeakCallback([&] { ++fromOriginal; });
  // The copy constructor does not copy flag_, so its default initialiser makes a new flag, which
  // survives the reset of the original.
  Owner copy = *original;
  auto onCopy = copy.ToWeakCallback([&] { ++fromCopy; });

  original.reset();
  onOriginal();
  onCopy();
  EXPECT_EQ(fromOriginal, 0);
  EXPECT_EQ(fromCopy, 1);
}

TEST(SupportWeakCallbackTest, APostedTaskIsSkippedWhenItsOwnerDiesFirstOnTheLoopThread) {
  auto loop = std::make_shared<DefaultMessageLoop>();
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  bool firstRan = false;
  bool secondRan = false;
  loop->PostTask(owner->ToWeakCallback([&, raw] {
    ++raw->calls;
    firstRan = true;
  }));
  loop->PostTask([&] { owner.reset(); });
  // Binding happens now, while the owner is alive, because the loop has not started. By the time
  // this task runs, the reset queued before it has expired the flag.
  loop->PostTask(owner->ToWeakCallback([&, raw] {
    ++raw->calls;  // would touch a destroyed owner
    secondRan = true;
  }));
  loop->PostTask([&] { loop->Quit(); });
  std::thread runner([loop] { loop->Run(); });
  runner.join();

  EXPECT_TRUE(firstRan);
  EXPECT_FALSE(secondRan);
}

}  // namespace
}  // namespace nbase
