// The download manager's answers routed to the current state and to the
// pre-download slot.

#include "update/state_callbacks.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/download_manager.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

// A state of any id that logs the answers it gets as "<name> <slot> <args>".
class AnswerState : public State {
 public:
  // The id is chosen by the test, so one class can pose as the asking state, as its replacement or
  // as the pre-download state. The log belongs to the fixture and is only pointed to.
  AnswerState(std::string name, StateId id, EventLog* log) : State(kGameUpdateMode), name_(std::move(name)), id_(id), log_(log) {}
  StateId GetId() const override { return id_; }
  void OnEnter(State*) override {}
  void OnTick() override {}
  void OnExit(State*) override {}
  void OnFileDownloaded(int32_t code, std::string fileName, std::string message) override {
    log_->Add(name_ + " file " + std::to_string(code) + " " + fileName + " " + message);
  }
  void OnRequestDone(int32_t code, std::string url, const uint8_t* data, int32_t size,
                     std::string message) override {
    // Built from pointer and size, so exactly `size` bytes are logged: the reply "{}" with size 2
    // leaves out the array's closing zero.
    log_->Add(name_ + " request " + std::to_string(code) + " " + url + " " +
              std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)) + " " + message);
  }
  void OnCheckDone(int32_t code, std::string url, bool found, std::string message) override {
    log_->Add(name_ + " check " + std::to_string(code) + " " + url + " " + (found ? "found" : "missing") + " " +
              message);
  }
  // The speed is cut to a whole number to keep the expected text simple: 2048.0 is logged as
  // "2048".
  void OnProgress(double speed) override { log_->Add(name_ + " progress " + std::to_string(static_cast<int>(speed))); }

 private:
  const std::string name_;
  const StateId id_;
  EventLog* const log_;
};

class StateCallbacksTest : public ::testing::Test {
 protected:
  StateCallbacksTest() : inside_(scratch_.path()) {}

  void MakeCurrent(const std::string& name, StateId id) {
    engine_.SetState(std::make_unique<AnswerState>(name, id, &log_));
  }

  // Every adapter of the current state once, with tag `tag`.
  void AnswerAll(int32_t tag) {
    // The adapters check that they run on thread 1, so the test calls them through the engine and
    // not directly.
    engine_.Run([tag] {
      const char reply[] = "{}";
      OnStateFileDownloaded(tag, 0, "a.pak", "");
      // The code is negative although data is present, which shows that the adapter passes both on
      // without judging them.
      OnStateRequestDone(tag, -2, "u", reply, 2, "m");
      OnStateCheckDone(tag, 0, "p", true, "");
    });
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  EngineDriverForTests engine_;
  EventLog log_;
};

// Shows that delivery depends on the id alone. A replacement with the same id receives answers it
// never asked for, while any other id drops them.
TEST_F(StateCallbacksTest, AnswersReachOnlyAStateOfTheTagsId) {
  struct Case {
    const char* what;
    StateId current;
    int32_t tag;
    bool delivered;
  };
  const Case cases[] = {
      {"the state that asked", kDownloadFilesStateId, kDownloadFilesStateId, true},
      {"a replacement of another id", kExceptionStateId, kDownloadFilesStateId, false},
      {"a replacement of the same id", kDownloadFilesStateId, kDownloadFilesStateId, true},
      {"the prepare state's tag at the download state", kDownloadFilesStateId, kPrepareStateId, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    // The case's label becomes the state's name, so a logged line tells which case's state
    // received the answer.
    MakeCurrent(c.what, c.current);
    // Drops whatever the switch itself may have logged, so that the comparison below sees the
    // answers alone.
    log_.Clear();
    AnswerAll(c.tag);
    const std::string n = c.what;
    // The messages of the file and check answers are empty, so their expected lines end in the
    // space that stands before the message.
    const Events expected =
        c.delivered ? Events{n + " file 0 a.pak ", n + " request -2 u {} m", n + " check 0 p found "} : Events{};
    EXPECT_EQ(log_.All(), expected);
  }
}

// No state has been set in this fresh fixture, so each lookup gives null and the adapters must
// return without using it.
TEST_F(StateCallbacksTest, NoCurrentStateDropsEveryAnswer) {
  AnswerAll(kPrepareStateId);
  engine_.Run([] { OnStateProgress(kDownloadFilesStateId, 1000.0); });
  EXPECT_TRUE(log_.All().empty());
}

TEST_F(StateCallbacksTest, SpeedSamplesCountOnlyWhileTheDownloadStateIsCurrent) {
  struct Case {
    StateId current;
    int32_t tag;
    size_t samples;
  };
  // The second row has a tag that does not match the current state; in the third the tag matches,
  // but the state is not the download state. Neither may count.
  const Case cases[] = {
      {kDownloadFilesStateId, kDownloadFilesStateId, 1},
      {kApplyUpdateStateId, kDownloadFilesStateId, 0},
      {kApplyUpdateStateId, kApplyUpdateStateId, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    MakeCurrent("s", c.current);
    size_t before = 0, after = 0;
    engine_.Run([&] {
      DownloadManager& manager = DownloadManager::Instance();
      // The statistics are reset for each row and the count is then compared as a difference, so
      // samples from an earlier row cannot affect the result.
      manager.ResetStats();
      before = DownloadManagerTestAccess::SampleCount(manager);
      OnStateProgress(c.tag, 5000.0);
      after = DownloadManagerTestAccess::SampleCount(manager);
    });
    EXPECT_EQ(after - before, c.samples);
  }
  // A speed sample never reaches the state itself.
  EXPECT_TRUE(log_.Starting("s progress").empty());
}

TEST_F(StateCallbacksTest, PreDownloadAdaptersForwardToTheSlotWhateverTheTag) {
  // An empty slot: nothing happens.
  engine_.Run([] {
    OnPreDownloadFileDownloaded(kPreDownloadStateId, 0, "a", "");
    OnPreDownloadProgress(kPreDownloadStateId, 1.0);
  });
  EXPECT_TRUE(log_.All().empty());

  // The hook has to be installed before StartPreDownload, which fills the slot with the state made
  // here.
  GetEngineHooks().makePreDownloadState = [this] {
    return std::make_unique<AnswerState>("pre", kPreDownloadStateId, &log_);
  };
  // The current state has another id; the pre-download slot is not judged
  // by it.
  MakeCurrent("cur", kEnterGameStateId);
  LauncherContext::Instance().StartPreDownload();
  engine_.Run([] {
    const char reply[] = "xy";
    // The tags 3, 0 and 7 are arbitrary and differ from call to call, yet all four answers must
    // arrive.
    OnPreDownloadFileDownloaded(3, -4, "b.pak", "md5");
    OnPreDownloadRequestDone(0, 0, "v", reply, 2, "");
    OnPreDownloadCheckDone(kPreDownloadStateId, -2, "z", false, "e");
    OnPreDownloadProgress(7, 2048.0);
  });
  // The whole log is compared, so an answer that went to the current state by mistake would appear
  // as a "cur" line and fail the test.
  EXPECT_EQ(log_.All(), (Events{"pre file -4 b.pak md5", "pre request 0 v xy ", "pre check -2 z missing e",
                                "pre progress 2048"}));
}

}  // namespace
