// The error state on the engine: the box it asks thread 0 for, the report
// it sends to a recording tracking endpoint on 127.0.0.1, and the retry.

#include "update/exception_state.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/canned_http_server_for_tests.h"
#include "testing/support/dialog_recorder_for_tests.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/json_util.h"

namespace {

// Leaves showDialog at its default, which the tests expecting a box rely on.
StateFailure Failure(int32_t code, const std::string& text, const std::string& detail,
                     const std::string& third = "") {
  StateFailure failure;
  failure.errorCode = code;
  failure.errorText = text;
  failure.errorDetail = detail;
  failure.thirdText = third;
  return failure;
}

// Runs the state on a driven engine, with dialogs recorded instead of shown and reports caught by
// a local server. Member order matters: scratch_ comes first because inside_ is built from its
// path, and engine_ comes last so that it would be destroyed before the helpers it works with.
class ExceptionStateTest : public ::testing::Test {
 protected:
  ExceptionStateTest()
      : inside_(scratch_.path()), dialogs_({{"STRING_ERROR_UPDATE", L"Update error. Please try again."}}) {}

  void SetUp() override {
    std::filesystem::create_directories(scratch_.Path("sink-root"));
    // The sink has to be running before its Url is used for the endpoints below.
    ASSERT_TRUE(sink_.Start(scratch_.Path("sink-root"), scratch_.Path("sink"))) << sink_.error();
    engine_ = std::make_unique<EngineDriverForTests>();
    UseTrackingUrl(sink_.Url("track/json_track?token=t"));
    GetEngineHooks().makePrepareState = made_.Mode(kPrepareStateId);
  }
  // Ends the engine while the recorders and the sink still exist.
  void TearDown() override { engine_.reset(); }

  // Both endpoints on 127.0.0.1: the tracking one as given, the
  // attribution one on the sink.
  void UseTrackingUrl(const std::string& url) {
    const std::string attribution = sink_.Url("attribution");
    // The addresses are copied into the task and set on the engine's thread, so the writes don't
    // race with work done there.
    engine_->Run([url, attribution] {
      DownloadManager& manager = DownloadManager::Instance();
      manager.trackingUrl = url;
      manager.attributionUrl = attribution;
    });
  }

  // The box requests, once thread 0 has taken everything posted so far.
  std::vector<MsgBoxDetailRequest> Boxes() {
    // The returned messages are ignored; the call is made for its wait, without which a box just
    // posted could be missed.
    engine_->AllMessages();
    return dialogs_.Requests();
  }

  // Lets the tasks posted to thread 1 so far run, twice: the retry posts
  // the update request, which posts the state switch.
  void SettleEngine() {
    engine_->Run([] {});
    engine_->Run([] {});
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  DialogRecorderForTests dialogs_;
  FaultServer sink_;
  StateRecorder made_;
  std::unique_ptr<EngineDriverForTests> engine_;
};

TEST_F(ExceptionStateTest, ShowsTheRetryBoxAndReportsTheComposedError) {
  // Code 12 takes the first line and the text the second; the empty detail adds no parentheses.
  // The box and the report carry the same string here.
  engine_->SetState(std::make_unique<ExceptionState>(Failure(12, "Download Failed:timeout", "")));
  EXPECT_EQ(engine_->Count(kMsgRefresh), 1u);
  EXPECT_TRUE(LauncherContext::Instance().windowFlags.errorShown);

  const std::vector<MsgBoxDetailRequest> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].titleId, L"STRING_ERROR_NOTICE");
  EXPECT_EQ(boxes[0].contentId, L"");
  EXPECT_EQ(boxes[0].contentText, L"Update error. Please try again.");
  EXPECT_EQ(boxes[0].detailText, L"12\nDownload Failed:timeout");
  EXPECT_EQ(boxes[0].noButtonId, L"STRING_CANCEL");
  EXPECT_EQ(boxes[0].yesButtonId, L"STRING_ERROR_RETRY");
  EXPECT_FALSE(boxes[0].swapStyles);

  // The report arrives on the server some time after the state is entered, so the test waits for
  // one entry before reading the log.
  const std::vector<FaultRecord> log = sink_.WaitForLog(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  Json::Value report;
  ASSERT_TRUE(ParseJsonText(log[0].body, &report, nullptr)) << log[0].body;
  EXPECT_EQ(report["action_type"].asString(), "exception");
  EXPECT_EQ(report["print_info"].asString(), "12\nDownload Failed:timeout");
  EXPECT_EQ(report["step"].asString(), "");
}

// A JSON reader's message spans lines; the box and the report show the
// error text on one line, and the detail after it unchanged.
TEST_F(ExceptionStateTest, TheErrorTextIsShownOnOneLine) {
  // Code 0 adds no number line, so the detail begins with the error text, and "<html>" follows in
  // parentheses.
  engine_->SetState(std::make_unique<ExceptionState>(
      Failure(0, "Parse Failed:* Line 1, Column 1\n  Syntax error: value, object or array expected.\n", "<html>")));
  const std::vector<MsgBoxDetailRequest> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].detailText,
            L"Parse Failed:* Line 1, Column 1 Syntax error: value, object or array expected.(<html>)");
}

TEST_F(ExceptionStateTest, OccupiedFilesShowTheExtraTextAndTheFileNames) {
  // With the extra text given, it replaces the general message and takes the error text in
  // parentheses. The detail box then lists just the files, without their folders and without the
  // code 32, so "ZELT_Data/Managed/a.dll" becomes "a.dll".
  engine_->SetState(std::make_unique<ExceptionState>(
      Failure(32, "launcher.exe, ZELT.exe", "ZELT.exe (Occupied)\nZELT_Data/Managed/a.dll (Occupied)",
              "Update failed because game resources are already in use.")));
  const std::vector<MsgBoxDetailRequest> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].contentText, L"Update failed because game resources are already in use. (launcher.exe, ZELT.exe)");
  EXPECT_EQ(boxes[0].detailText, L"ZELT.exe (Occupied)\na.dll (Occupied)");
}

TEST_F(ExceptionStateTest, AnEndpointThatNeverAnswersDoesNotHoldTheBoxBack) {
  SilentListener silent;
  ASSERT_TRUE(silent.ok());
  UseTrackingUrl("http://127.0.0.1:" + std::to_string(silent.port()) + "/track");
  engine_->SetState(std::make_unique<ExceptionState>(Failure(-3, "Download Failed:", "data/a.pak")));
  // The box is there although the report sent after it is still waiting for a reply.
  ASSERT_EQ(Boxes().size(), 1u);
  // The engine goes on ticking and the retry still works.
  engine_->Tick();
  // Answers the first recorded box with 1, the yes button.
  dialogs_.Answer(0, 1);
  SettleEngine();
  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kPrepareStateId}));
}

// Covers both guards of the retry callback: the answer 0 stops it at once, and a token from a
// replaced run stops it later on the engine's thread.
TEST_F(ExceptionStateTest, RetryStartsTheGameUpdateOnlyFromTheCurrentRun) {
  struct Case {
    const char* name;
    int answer;
    bool replacedFirst;
    bool updateStarts;
  };
  const std::vector<Case> cases = {
      {"retry", 1, false, true},
      {"cancel", 0, false, false},
      {"retry after the state was replaced", 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset first, because a plain assignment would build the new engine before destroying the old
    // one.
    engine_.reset();
    engine_ = std::make_unique<EngineDriverForTests>();
    UseTrackingUrl(sink_.Url("track"));
    // A fresh recorder for each case lets the count below start from zero; the hook has to be set
    // again for the new engine.
    StateRecorder made;
    GetEngineHooks().makePrepareState = made.Mode(kPrepareStateId);
    // The dialog recorder lives through all cases and keeps earlier boxes, so the old count is
    // also the index of the box this case adds: 0, 1, then 2.
    const size_t before = Boxes().size();
    engine_->SetState(std::make_unique<ExceptionState>(Failure(0, "Parse Failed:", "")));
    ASSERT_EQ(Boxes().size(), before + 1);
    // Entering another state ends the run whose token the box holds, so answering 1 afterwards
    // must start nothing.
    if (c.replacedFirst) engine_->SetState(std::make_unique<StandInForTests>(kDownloadFilesStateId, kGameUpdateMode));
    dialogs_.Answer(before, c.answer);
    SettleEngine();
    EXPECT_EQ(made.ids().size(), c.updateStarts ? 1u : 0u);
    if (c.updateStarts) {
      // The restart is a game update with automatic entry, matching autoEnter=true in the
      // callback.
      EXPECT_EQ(made.records()[0].mode, kGameUpdateMode);
      EXPECT_TRUE(LauncherContext::Instance().autoEnterGame);
      EXPECT_EQ(CurrentId(), kPrepareStateId);
    }
    // Ends this case's engine before its recorder goes out of scope.
    engine_.reset();
  }
}

// Turning the dialog off also drops the report, since ShowUpdateError does both; the refresh and
// the error flag remain.
TEST_F(ExceptionStateTest, WithoutTheDialogNothingIsAskedOrReported) {
  StateFailure failure = Failure(0, "Not enough space", "");
  failure.showDialog = false;
  engine_->SetState(std::make_unique<ExceptionState>(failure));
  EXPECT_EQ(engine_->Count(kMsgRefresh), 1u);
  EXPECT_TRUE(LauncherContext::Instance().windowFlags.errorShown);
  EXPECT_TRUE(Boxes().empty());
  // Absence can only be checked by waiting: 300 ms gives an unwanted report time to arrive.
  EXPECT_TRUE(sink_.WaitForLog(1, std::chrono::milliseconds(300)).empty());
}

}  // namespace
