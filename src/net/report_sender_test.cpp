#include "net/report_sender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

using std::chrono::milliseconds;

class ReportSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_.Path("root"));
    // Answers to paths under /held/ are held back for a minute.
    FaultServer::Options options;
    options.rules = R"([{"path": "/held/*", "delay": 60}])";
    ASSERT_TRUE(sink_.Start(scratch_.Path("root"), scratch_.Path("sink"), options)) << sink_.error();
  }

  BlockingRequest::Options Post(const std::string& path, const std::string& body) const {
    BlockingRequest::Options options;
    options.url = sink_.Url(path);
    options.post = true;
    options.body = body;
    options.connectTimeoutSeconds = 6;
    options.timeoutSeconds = 6;
    return options;
  }

  // Until the sender has begun every request handed to it.
  bool WaitUntilNothingWaits() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sender_.Waiting() != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }

  ScratchFolder scratch_;
  FaultServer sink_;
  std::atomic<bool> enabled_{true};
  ReportSender sender_{&enabled_};
};

TEST_F(ReportSenderTest, RequestsLeaveInTheOrderTheyWereHandedOver) {
  BlockingRequest::Options get;
  get.url = sink_.Url("v1/adjust?activity_kind=pc_starter&n=2");
  ASSERT_TRUE(sender_.Send(Post("a/track", "1")));
  ASSERT_TRUE(sender_.Send(get));
  ASSERT_TRUE(sender_.Send(Post("b/track", "3")));
  ASSERT_TRUE(sender_.Send(Post("a/track", "4")));
  std::vector<FaultRecord> log = sink_.WaitForLog(4);
  ASSERT_EQ(log.size(), 4u);
  // The server logs a request when its answer has ended; by then the
  // sender may have made the next one: the order is the order of arrival.
  std::stable_sort(log.begin(), log.end(),
                   [](const FaultRecord& a, const FaultRecord& b) { return a.time < b.time; });
  std::vector<std::string> seen;
  for (const FaultRecord& record : log) seen.push_back(record.method + " " + record.path + " " + record.body);
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /a/track 1", "GET /v1/adjust ", "POST /b/track 3",
                                            "POST /a/track 4"}));
  EXPECT_EQ(log[1].query, "activity_kind=pc_starter&n=2");
}

TEST_F(ReportSenderTest, AtMostTheBoundWaitsAndClearingTheFlagDropsIt) {
  ASSERT_TRUE(sender_.Send(Post("held/track", "under way")));
  ASSERT_TRUE(WaitUntilNothingWaits());
  for (size_t i = 0; i < ReportSender::kMaxWaiting; ++i) {
    ASSERT_TRUE(sender_.Send(Post("track", std::to_string(i)))) << i;
  }
  EXPECT_FALSE(sender_.Send(Post("track", "one too many")));
  EXPECT_EQ(sender_.Waiting(), ReportSender::kMaxWaiting);

  // The request under way ends; none of the waiting ones is made.
  enabled_ = false;
  sender_.Stop();
  EXPECT_EQ(sender_.Waiting(), 0u);
  // The held request's record, should it have reached the sink; then no
  // other one.
  sink_.WaitForLog(1, milliseconds(3000));
  const std::vector<FaultRecord> log = sink_.WaitForLog(2, milliseconds(300));
  EXPECT_LE(log.size(), 1u);
  for (const FaultRecord& record : log) {
    EXPECT_EQ(record.path, "/held/track");
    EXPECT_TRUE(record.aborted);
  }
}

TEST_F(ReportSenderTest, NothingIsTakenWhileDisabledAndAStoppedSenderStartsAgain) {
  enabled_ = false;
  EXPECT_FALSE(sender_.Send(Post("track", "disabled")));
  EXPECT_EQ(sender_.Waiting(), 0u);

  enabled_ = true;
  ASSERT_TRUE(sender_.Send(Post("track", "first")));
  ASSERT_EQ(sink_.WaitForLog(1).size(), 1u);
  sender_.Stop();
  sender_.Stop();
  ASSERT_TRUE(sender_.Send(Post("track", "after stop")));
  const std::vector<FaultRecord> log = sink_.WaitForLog(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].body, "first");
  EXPECT_EQ(log[1].body, "after stop");
  EXPECT_EQ(sink_.WaitForLog(3, milliseconds(300)).size(), 2u);
}

}  // namespace
