#include "core/dialog_requests.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "testing/support/engine_test_support.h"
#include "util/paths.h"

namespace {

// Each test installs its own hooks; the process's are restored afterwards.
class DialogRequestsTest : public ::testing::Test {
 protected:
  DialogRequestsTest() : savedDialogs_(GetDialogRequestHooks()), savedFreeSpace_(GetFreeSpaceHooks()) {}
  ~DialogRequestsTest() override {
    GetDialogRequestHooks() = savedDialogs_;
    GetFreeSpaceHooks() = savedFreeSpace_;
  }

  // A show hook that keeps every request and answers `shows`.
  void RecordRequests(bool shows) {
    GetDialogRequestHooks().showMsgBox = [this, shows](const MsgBoxRequest& request) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      return shows;
    };
  }
  std::vector<MsgBoxRequest> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // The answer a callback got and whether it ran on thread 0.
  struct Answer {
    std::atomic<int> value{-1};
    std::atomic<int> thread{-2};
    std::function<void(int)> Callback() {
      return [this](int answer) {
        thread = nbase::ThreadRegistry::CurrentThreadId();
        value = answer;
      };
    }
  };

  const DialogRequestHooks savedDialogs_;
  const FreeSpaceHooks savedFreeSpace_;
  LauncherContext context_;
  std::mutex mutex_;
  std::vector<MsgBoxRequest> requests_;
};

// A box nothing shows closes at once with 0, on thread 0, and leaves
// neither of the context's box flags set: no box was open, none was shown.
TEST_F(DialogRequestsTest, ABoxNothingShowsIsAnsweredNoOnThreadZero) {
  struct Case {
    const char* what;
    bool hook;
  };
  for (const Case& c : {Case{"no show hook", false}, Case{"the hook declines", true}}) {
    SCOPED_TRACE(c.what);
    GetDialogRequestHooks().showMsgBox = nullptr;
    if (c.hook) RecordRequests(false);
    context_.windowFlags.msgBoxOpen = false;
    context_.windowFlags.msgBoxShown = false;
    Answer answer;
    {
      RegisteredTestThread mainThread(kMainThreadId);
      ShowMsgBox(context_, os::kNoWindow, L"STRING_ERROR_NOTICE", L"STRING_ERROR_DLC_CLOSE", L"", L"STRING_CONFIRM",
                 answer.Callback(), false);
      mainThread.Run([] {});
    }
    EXPECT_EQ(answer.value.load(), 0);
    EXPECT_EQ(answer.thread.load(), kMainThreadId);
    EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
    EXPECT_FALSE(context_.windowFlags.msgBoxShown.load());
    EXPECT_EQ(Requests().size(), c.hook ? 1u : 0u);
    requests_.clear();
  }
}

// Without thread 0 (start-up, shutdown) the answer comes at once, on the
// calling thread.
TEST_F(DialogRequestsTest, WithoutThreadZeroTheAnswerComesAtOnce) {
  RecordRequests(true);
  Answer answer;
  ShowMsgBoxEx(context_, os::kNoWindow, L"STRING_ERROR_NOTICE", L"", L"", L"short", L"STRING_CANCEL",
               L"STRING_DOWNLOAD_CONTINUE", L"", L"", answer.Callback(), false);
  EXPECT_EQ(answer.value.load(), 0);
  EXPECT_EQ(answer.thread.load(), nbase::ThreadRegistry::CurrentThreadId());
  EXPECT_TRUE(Requests().empty());
}

// A shown box gets the request's texts on thread 0 and owns the answer: the
// seam answers nothing itself, and the box stays open until it answers.
TEST_F(DialogRequestsTest, AShownBoxGetsTheTextsAndOwnsTheAnswer) {
  RecordRequests(true);
  Answer plain;
  Answer literal;
  {
    RegisteredTestThread mainThread(kMainThreadId);
    ShowMsgBox(context_, 77, L"STRING_NOTICE", L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", L"STRING_CANCEL",
               L"STRING_CONFIRM", plain.Callback(), true);
    ShowMsgBoxEx(context_, os::kNoWindow, L"STRING_ERROR_NOTICE", L"title", L"", L"content", L"", L"", L"no",
                 L"yes", literal.Callback(), false);
    mainThread.Run([] {});
    EXPECT_EQ(plain.value.load(), -1);
    EXPECT_TRUE(context_.windowFlags.msgBoxOpen.load());
    std::vector<MsgBoxRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    const MsgBoxRequest& a = requests[0];
    EXPECT_EQ(a.owner, 77u);
    EXPECT_EQ(a.context, &context_);
    EXPECT_EQ(a.titleId, L"STRING_NOTICE");
    EXPECT_EQ(a.contentId, L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
    EXPECT_EQ(a.noButtonId, L"STRING_CANCEL");
    EXPECT_EQ(a.yesButtonId, L"STRING_CONFIRM");
    EXPECT_TRUE(a.titleText.empty() && a.contentText.empty() && a.noButtonText.empty() && a.yesButtonText.empty());
    EXPECT_TRUE(a.swapStyles);
    const MsgBoxRequest& b = requests[1];
    EXPECT_EQ(b.titleId, L"STRING_ERROR_NOTICE");
    EXPECT_EQ(b.titleText, L"title");
    EXPECT_EQ(b.contentText, L"content");
    EXPECT_EQ(b.noButtonText, L"no");
    EXPECT_EQ(b.yesButtonText, L"yes");
    EXPECT_FALSE(b.swapStyles);
    // The box answers later, on thread 0.
    std::function<void(int)> answerYes = a.callback;
    mainThread.Run([answerYes] { answerYes(1); });
  }
  EXPECT_EQ(plain.value.load(), 1);
  EXPECT_EQ(plain.thread.load(), kMainThreadId);
  EXPECT_EQ(literal.value.load(), -1);
}

// The flags follow the boxes asked through ShowMsgBox: open while any of
// them is on its way or on screen, shown once one reached the screen.
TEST_F(DialogRequestsTest, TheOpenFlagCountsTheBoxesAskedUntilEachIsGone) {
  // The box notes that it is shown on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  struct Step {
    const char* what;
    void (WindowFlags::*note)();
    bool open;
    bool shown;
  };
  const Step steps[] = {
      {"first asked", &WindowFlags::NoteMsgBoxAsked, true, true},
      {"second asked", &WindowFlags::NoteMsgBoxAsked, true, true},
      {"first unshowable", &WindowFlags::NoteMsgBoxGone, true, true},
      {"second shown", &WindowFlags::NoteMsgBoxShown, true, true},
      {"third asked", &WindowFlags::NoteMsgBoxAsked, true, true},
      {"second closed", &WindowFlags::NoteMsgBoxGone, true, true},
      {"third closed", &WindowFlags::NoteMsgBoxGone, false, true},
      {"a stray close", &WindowFlags::NoteMsgBoxGone, false, true},
      {"fourth asked", &WindowFlags::NoteMsgBoxAsked, true, true},
      {"fourth closed", &WindowFlags::NoteMsgBoxGone, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    (context_.windowFlags.*step.note)();
    EXPECT_EQ(context_.windowFlags.msgBoxOpen.load(), step.open);
    EXPECT_EQ(context_.windowFlags.msgBoxShown.load(), step.shown);
  }
  // Asked and dropped before any box was shown: nothing stays set.
  LauncherContext fresh;
  fresh.windowFlags.NoteMsgBoxAsked();
  fresh.windowFlags.NoteMsgBoxAsked();
  fresh.windowFlags.NoteMsgBoxGone();
  EXPECT_TRUE(fresh.windowFlags.msgBoxOpen.load());
  EXPECT_TRUE(fresh.windowFlags.msgBoxShown.load());
  fresh.windowFlags.NoteMsgBoxGone();
  EXPECT_FALSE(fresh.windowFlags.msgBoxOpen.load());
  EXPECT_FALSE(fresh.windowFlags.msgBoxShown.load());
}

// An options box request carries its ids to thread 0 with the first option
// selected; one nothing shows is answered with that first option.
TEST_F(DialogRequestsTest, AnOptionsBoxRequestStartsAtTheFirstOption) {
  std::vector<OptionsBoxRequest> shown;
  Answer unshown;
  for (bool shows : {true, false}) {
    GetDialogRequestHooks().showOptionsBox = [&shown, shows](const OptionsBoxRequest& request) {
      shown.push_back(request);
      return shows;
    };
    RegisteredTestThread mainThread(kMainThreadId);
    ShowOptionsBox(context_, L"STRING_SHUT_OPTION_NOTICE", L"shutdown_options",
                   {L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}, L"STRING_CONFIRM",
                   shows ? std::function<void(int)>([](int) { ADD_FAILURE() << "answered by the seam"; })
                         : unshown.Callback());
    mainThread.Run([] {});
  }
  ASSERT_EQ(shown.size(), 2u);
  const OptionsBoxRequest& r = shown[0];
  EXPECT_EQ(r.owner, os::kNoWindow);
  EXPECT_EQ(r.context, &context_);
  EXPECT_EQ(r.contentId, L"STRING_SHUT_OPTION_NOTICE");
  EXPECT_EQ(r.groupName, L"shutdown_options");
  EXPECT_EQ(r.optionIds, (std::vector<std::wstring>{L"STRING_SHUT_OPTION_TRAYICON", L"STRING_SHUT_OPTION_EXIT"}));
  EXPECT_EQ(r.selected, 0);
  EXPECT_EQ(r.okId, L"STRING_CONFIRM");
  EXPECT_EQ(unshown.value.load(), 0);
  EXPECT_EQ(unshown.thread.load(), kMainThreadId);
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
  EXPECT_FALSE(context_.windowFlags.msgBoxShown.load());
}

// The update error display's box carries its detail line; a plain box
// reaches the hook with an empty one.
TEST_F(DialogRequestsTest, OnlyTheDetailRequestFillsTheDetailLine) {
  std::vector<MsgBoxDetailRequest> seen;
  GetDialogRequestHooks().showMsgBox = [&seen](const MsgBoxDetailRequest& request) {
    seen.push_back(request);
    return true;
  };
  {
    RegisteredTestThread mainThread(kMainThreadId);
    MsgBoxDetailRequest detailed;
    detailed.context = &context_;
    detailed.titleId = L"STRING_ERROR_NOTICE";
    detailed.contentText = L"Update error.";
    detailed.detailText = L"12\nDownload Failed:timeout";
    PostMsgBoxDetailRequest(detailed);
    ShowMsgBoxEx(context_, os::kNoWindow, L"", L"t", L"", L"c", L"", L"", L"", L"", nullptr, false);
    mainThread.Run([] {});
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].contentText, L"Update error.");
  EXPECT_EQ(seen[0].detailText, L"12\nDownload Failed:timeout");
  EXPECT_FALSE(seen[0].countsAsOpen);
  EXPECT_EQ(seen[1].titleText, L"t");
  EXPECT_TRUE(seen[1].detailId.empty() && seen[1].detailText.empty());
}

// ShowMsgBoxEx leaves the context's box flags alone.
TEST_F(DialogRequestsTest, TheLiteralFormLeavesTheFlagsAlone) {
  RecordRequests(true);
  context_.windowFlags.msgBoxOpen = false;
  context_.windowFlags.msgBoxShown = false;
  {
    RegisteredTestThread mainThread(kMainThreadId);
    ShowMsgBoxEx(context_, os::kNoWindow, L"", L"t", L"", L"c", L"", L"", L"", L"", nullptr, false);
    mainThread.Run([] {});
  }
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
  EXPECT_FALSE(context_.windowFlags.msgBoxShown.load());
}

// The free-space checks ask through the same requests and read their texts
// through the same text hook: a short drive gives the composed question as
// literal content, an unmeasurable one the notice by id.
TEST_F(DialogRequestsTest, TheFreeSpaceChecksGoThroughTheSameSeam) {
  RecordRequests(true);
  GetDialogRequestHooks().text = [](const std::string& id) {
    return id == "STRING_ERROR_NEED_DISKSPACE_R" ? std::wstring(L"need {p2} on {p1}?") : std::wstring();
  };
  FreeSpaceHooks& freeSpace = GetFreeSpaceHooks();
  freeSpace = savedFreeSpace_;
  std::vector<int64_t> measures = {0, -1};
  freeSpace.measure = [&measures](const std::wstring&, uint64_t* available) {
    const int64_t next = measures.front();
    measures.erase(measures.begin());
    if (next < 0) return false;
    *available = static_cast<uint64_t>(next);
    return true;
  };
  {
    RegisteredTestThread mainThread(kMainThreadId);
    EXPECT_FALSE(CheckDiskSpaceForUpdateOn(L"/", L"/", [](int) {}));
    EXPECT_TRUE(CheckDriveFreeSpace(L"/", L"", "", "STRING_CONFIRM", nullptr));
    mainThread.Run([] {});
  }
  std::vector<MsgBoxRequest> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].titleId, L"STRING_ERROR_NOTICE");
  EXPECT_TRUE(requests[0].contentId.empty());
  EXPECT_EQ(requests[0].contentText, L"need  4.00G on " + GetDriveLetterW(L"/") + L"?");
  EXPECT_EQ(requests[0].noButtonId, L"STRING_CANCEL");
  EXPECT_EQ(requests[0].yesButtonId, L"STRING_DOWNLOAD_CONTINUE");
  EXPECT_TRUE(static_cast<bool>(requests[0].callback));
  EXPECT_EQ(requests[1].contentId, L"STRING_ERROR_INVALID_DISKSPACE");
  EXPECT_EQ(requests[1].yesButtonId, L"STRING_CONFIRM");
  EXPECT_TRUE(requests[1].noButtonId.empty());
  EXPECT_EQ(requests[1].context, &LauncherContext::Instance());
  EXPECT_TRUE(LauncherContext::Instance().windowFlags.msgBoxShown.load());
}

TEST_F(DialogRequestsTest, TextsComeFromTheTextHook) {
  GetDialogRequestHooks().text = nullptr;
  EXPECT_EQ(GetUiText("STRING_CONFIRM"), L"");
  GetDialogRequestHooks().text = [](const std::string& id) {
    return id == "STRING_CONFIRM" ? std::wstring(L"XÁC NHẬN") : std::wstring();
  };
  EXPECT_EQ(GetUiTextUtf8("STRING_CONFIRM"), "X\xc3\x81" "C NH\xe1\xba\xac" "N");
  EXPECT_EQ(GetUiText("STRING_CANCEL"), L"");
}

}  // namespace
