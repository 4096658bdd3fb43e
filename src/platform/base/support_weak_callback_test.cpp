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
  EXPECT_EQ(repeat("ab", 3), "");
  EXPECT_FALSE(positive(5));
}

TEST(SupportWeakCallbackTest, ACopyHasItsOwnBinding) {
  auto original = std::make_unique<Owner>();
  int from_original = 0;
  int from_copy = 0;
  auto on_original = original->ToWeakCallback([&] { ++from_original; });
  Owner copy = *original;
  auto on_copy = copy.ToWeakCallback([&] { ++from_copy; });

  original.reset();
  on_original();
  on_copy();
  EXPECT_EQ(from_original, 0);
  EXPECT_EQ(from_copy, 1);
}

TEST(SupportWeakCallbackTest, APostedTaskIsSkippedWhenItsOwnerDiesFirstOnTheLoopThread) {
  auto loop = std::make_shared<DefaultMessageLoop>();
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  bool first_ran = false;
  bool second_ran = false;
  loop->PostTask(owner->ToWeakCallback([&, raw] {
    ++raw->calls;
    first_ran = true;
  }));
  loop->PostTask([&] { owner.reset(); });
  loop->PostTask(owner->ToWeakCallback([&, raw] {
    ++raw->calls;  // would touch a destroyed owner
    second_ran = true;
  }));
  loop->PostTask([&] { loop->Quit(); });
  std::thread runner([loop] { loop->Run(); });
  runner.join();

  EXPECT_TRUE(first_ran);
  EXPECT_FALSE(second_ran);
}

}  // namespace
}  // namespace nbase
