/*
 * Runs the engine tick and the launcher's two threads with fake states and recording hooks, and
 * checks what happens in which order. The tick tests call EngineTick directly on a thread that
 * holds the engine's id. The start and shutdown tests run MainThread on the test's own thread
 * until its loop is quit, which also starts and stops MiscThread. The last test has both threads
 * work on one LauncherContext at once. Tests that set states without MiscThread call StopEngine
 * themselves, in the engine thread's role, as MiscThread's Cleanup would.
 */
#include "core/launcher_threads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/window_messages.h"
#include "platform/base/message_loop.h"
#include "platform/base/repeated_task.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/json_util.h"

namespace {

using LauncherThreadsTest = LauncherContextFixture;

// Each case changes the states from inside a running tick, where the object being called may be
// the one that is retired. The expected events show that a retired state is deleted only after the
// tick code has returned.
TEST_F(LauncherThreadsTest, EngineTickOrder) {
  enum class Action { kNone, kCurrentStopsPreDownload, kPreDownloadEndsItself, kCurrentSwitches };
  struct Case {
    const char* what;
    Action action;
    Events events;
  };
  // In the second case "cur" stops the pre-download, so EngineTick, which reads that slot only
  // after the current state's step, finds it empty and no "pre tick" appears. In the last case
  // "next" is entered but not ticked: the current state is read once per tick, so its first tick
  // would come with the next one.
  const Case cases[] = {
      {"state, pre-download, pump", Action::kNone, {"cur tick", "pre tick", "pump"}},
      {"the current state empties the pre-download slot", Action::kCurrentStopsPreDownload,
       {"cur tick", "pre exit none", "pre deleted", "pump"}},
      {"the pre-download state ends itself", Action::kPreDownloadEndsItself,
       {"cur tick", "pre tick", "pre exit none", "pre deleted", "pump"}},
      {"the current state switches inside its tick", Action::kCurrentSwitches,
       {"cur tick", "cur exit next", "next enter cur", "cur deleted", "pre tick", "pump"}},
  };
  hooks_.hooks().downloadManagerPump = [this] { log_.Add("pump"); };
  // EngineTick checks that it runs on thread 1, so the ticks go through this thread.
  RegisteredTestThread engine(kMiscThreadId);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherContext context;
    // Set again on every pass, because the lambda captures that pass's context and case by
    // reference.
    hooks_.hooks().makePreDownloadState = [&] {
      auto pre = Fake("pre", kPreDownloadStateId, 1);
      if (c.action == Action::kPreDownloadEndsItself) {
        pre->onTick = [&context](FakeState&) { context.StopPreDownload(true); };
      }
      return pre;
    };
    context.StartPreDownload();
    engine.Run([&] {
      // Marks the first tick as done, so EngineTick skips the branch that enters the launcher's
      // own update check.
      context.engineStarted = true;
      auto current = Fake("cur", kDownloadFilesStateId, 1);
      if (c.action == Action::kCurrentStopsPreDownload) {
        current->onTick = [&context](FakeState&) { context.StopPreDownload(true); };
      } else if (c.action == Action::kCurrentSwitches) {
        current->onTick = [&](FakeState&) {
          context.SetState(Fake("next", kApplyUpdateStateId, 1));
        };
      }
      context.SetState(std::move(current));
      // Drops the events of setting up both states; only those of the tick are compared.
      log_.Clear();
      EngineTick(context);
      EXPECT_EQ(log_.All(), c.events);
      // Comes after the comparison, so the exits it causes stay out of it, and before this pass's
      // context is destroyed.
      context.StopEngine();
    });
  }
}

TEST_F(LauncherThreadsTest, FirstTickEntersTheLauncherCheck) {
  // The engine tick is thread 1's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
  // Neither update mode, so the check below also fails if the hook is never called.
  UpdateMode made = -1;
  hooks_.hooks().makePrepareState = [&](UpdateMode mode) {
    made = mode;
    return Fake("prepare", kPrepareStateId, mode);
  };
  hooks_.hooks().downloadManagerPump = [this] { log_.Add("pump"); };
  EngineTick(context_);
  EngineTick(context_);
  EXPECT_EQ(made, kLauncherUpdateMode);
  // Two ticks give two pumps but only one "prepare enter none", so the check is entered once. A
  // fake state logs just its first tick, hence the single "prepare tick".
  EXPECT_EQ(log_.All(), (Events{"prepare enter none", "prepare tick", "pump", "pump"}));
  EXPECT_TRUE(context_.engineStarted);
  context_.StopEngine();
}

// The whole life of both threads, with every hook recording where and in
// which order it is called. The run ends the way the product's does: the
// main window's refresh asks for the exit, which reaches the main window as
// kMsgQuit, whose handler quits thread 0's loop.
TEST_F(LauncherThreadsTest, StartUpAndShutdownOrder) {
  const std::thread::id mainId = std::this_thread::get_id();
  // The prefix tells the threads apart: "0 " for the one running the test, "1 " for another. Their
  // events may interleave, so each prefix is compared as a list of its own.
  auto record = [this, mainId](const std::string& event) {
    log_.Add((std::this_thread::get_id() == mainId ? "0 " : "1 ") + event);
  };
  EngineHooks& hooks = hooks_.hooks();
  hooks.installFonts = [record] { record("installFonts"); };
  hooks.setCurrentChannel = [record](const std::string& c) { record("setCurrentChannel " + c); };
  hooks.setImageLanguage = [record](const std::string& l) { record("setImageLanguage " + l); };
  hooks.downloadManagerInit = [record] { record("downloadManagerInit"); };
  hooks.openSkinArchive = [record] { record("openSkinArchive"); };
  hooks.startupUi = [record](const std::wstring& root, const std::wstring& theme,
                        const std::wstring& language) {
    record("startupUi " + os::WideToUtf8(root) + " " + os::WideToUtf8(theme) + " " +
           os::WideToUtf8(language));
  };
  hooks.loadCommonConfig = [record] {
    record("loadCommonConfig");
    return true;
  };
  hooks.createMainForm = [record, this] {
    record("createMainForm");
    context_.SetMainWindowTarget(0x2a, [record, this](uint32_t message, int64_t, int64_t) {
      record("message " + std::to_string(message));
      if (message == kMsgPeriodicRefresh) context_.RequestExit();
      if (message == kMsgQuit) nbase::MessageLoop::Current()->Quit();
    });
  };
  hooks.shutdownUi = [record, this] {
    record("shutdownUi");
    context_.SetMainWindowTarget(os::kNoWindow, nullptr);
  };
  hooks.downloadManagerDisable = [record] { record("downloadManagerDisable"); };
  // Runs while thread 1 is stopping, so 77 can reach "Log.json" only if the file is written after
  // that.
  hooks.downloadManagerShutdown = [record, this] {
    record("downloadManagerShutdown");
    context_.EditDownloadLog([](DownloadLog& log) { log.downloadTime = 77; });
  };
  hooks.removeFonts = [record] { record("removeFonts"); };
  hooks.downloadManagerPump = [this] {
    context_.EditDownloadLog([](DownloadLog& log) { log.downloadSize = 1234; });
  };
  hooks.makePrepareState = [record, this](UpdateMode mode) {
    record("makePrepareState " + std::to_string(mode));
    // Staged fonts alone make MainThread::Cleanup call removeFonts; the launcher itself is not
    // marked as staged.
    auto state = Fake("prepare", kPrepareStateId, mode);
    // What the launcher's own update does when it stages fonts.
    state->onTick = [this](FakeState&) { context_.stagedUpdate.fontsStaged = true; };
    return state;
  };
  // Has to exist before the run: language type 6 comes back as "fr" in the startupUi event, which
  // shows that the settings are read before the UI starts.
  WriteFileForTest(scratch_.Path("save/EnvConfig.json"), R"({"languageType": 6})");

  {
    MainThread mainThread(context_);
    ASSERT_TRUE(mainThread.RunThreadLoopOnCurrentThread());
  }

  // Message 2425 is the periodic refresh, which asks for the exit, and 2028 is the quit that
  // follows from it.
  EXPECT_EQ(log_.Starting("0 "),
            (Events{"0 setCurrentChannel VN", "0 setImageLanguage en", "0 installFonts",
                    "0 openSkinArchive", "0 startupUi resources/ themes/default fr",
                    "0 loadCommonConfig", "0 createMainForm", "0 message 2425", "0 message 2028",
                    "0 shutdownUi", "0 downloadManagerDisable", "0 removeFonts"}));
  EXPECT_EQ(log_.Starting("1 "),
            (Events{"1 downloadManagerInit", "1 makePrepareState 0", "1 downloadManagerShutdown"}));
  EXPECT_EQ(log_.Starting("prepare"),
            (Events{"prepare enter none", "prepare tick", "prepare exit none", "prepare deleted"}));
  const Events all = log_.All();
  // A missing event gives the log's size, which is past every real position, so these comparisons
  // rely on the lists above to show that the events are there.
  auto at = [&all](const std::string& event) {
    return std::find(all.begin(), all.end(), event) - all.begin();
  };
  // Thread 1's start is complete before thread 0 opens the skin; thread 1
  // has ended before the fonts go.
  EXPECT_LT(at("1 downloadManagerInit"), at("0 openSkinArchive"));
  // The download manager is disabled while thread 1 still runs, and shut down by thread 1 itself
  // as it stops.
  EXPECT_LT(at("0 downloadManagerDisable"), at("1 downloadManagerShutdown"));
  EXPECT_LT(at("prepare deleted"), at("0 removeFonts"));

  // "Log.json" was written after thread 1 had stopped: it holds its last
  // numbers.
  Json::Value saved;
  ASSERT_TRUE(ReadJsonFile(scratch_.Path("save/Log.json"), &saved));
  EXPECT_EQ(saved["downloadSize"].asUInt64(), 1234u);
  EXPECT_EQ(saved["downloadTime"].asUInt64(), 77u);
  // Both registrations are gone: this thread has no id again, and thread 1's id leads to no loop.
  EXPECT_EQ(nbase::ThreadRegistry::CurrentThreadId(), -1);
  EXPECT_EQ(nbase::ThreadRegistry::GetLoop(kMiscThreadId), nullptr);
}

TEST_F(LauncherThreadsTest, ExitAskedForBeforeTheLoopRunsEndsTheRun) {
  // Sets no main window target, so MainThread::Init cannot post kMsgQuit and has to quit the loop
  // itself. Otherwise the run would not end.
  hooks_.hooks().createMainForm = [this] { log_.Add("createMainForm"); };
  hooks_.hooks().shutdownUi = [this] { log_.Add("shutdownUi"); };
  context_.RequestExit();  // as a signal during the start would
  {
    MainThread mainThread(context_);
    ASSERT_TRUE(mainThread.RunThreadLoopOnCurrentThread());
  }
  // The start is not cut short by the early exit: the form is still created, and Cleanup runs in
  // full, down to writing the log.
  EXPECT_EQ(log_.All(), (Events{"createMainForm", "shutdownUi"}));
  EXPECT_TRUE(std::filesystem::exists(scratch_.Path("save/Log.json")));
}

// Thread 0 reads what thread 1 switches and frees, and asks thread 1 for
// new states, while thread 1 ticks: the states' lock, the text lock, the
// settings lock and the flags under the thread sanitizer (and the freed
// states under the address sanitizer).
TEST_F(LauncherThreadsTest, CrossThreadRequestsAndStateSwitches) {
  EngineHooks& hooks = hooks_.hooks();
  std::atomic<int> made{0};
  hooks.makePrepareState = [&](UpdateMode mode) {
    ++made;
    auto state = Fake("prepare", kPrepareStateId, mode);
    // Each prepare state moves on by itself, from inside its tick.
    state->onTick = [this, mode](FakeState& self) {
      // Switches on one tick only. The prepare state retires itself here and must stay alive until
      // its OnTick has returned.
      if (self.ticks == 1) context_.SetState(Fake("check", kCheckVersionStateId, mode));
    };
    return state;
  };
  hooks.makePreDownloadState = [&] {
    auto state = Fake("pre", kPreDownloadStateId, 1);
    state->onTick = [this](FakeState& self) {
      // The state gives up its slot by itself, so thread 0 meets it both filled and empty.
      if (self.ticks == 2) context_.StopPreDownload(true);
    };
    return state;
  };
  hooks.downloadManagerPump = [this] {
    context_.EditDownloadLog([](DownloadLog& log) { ++log.downloadSize; });
    context_.SetRemoteGameVersion("10078_0_0");
    context_.preDownload.preDownloadSize = context_.preDownload.preDownloadSize + 1;
  };

  RegisteredTestThread engine(kMiscThreadId);
  engine.Run([this] {
    context_.StartEngine();
    // Keeps the first tick from making a prepare state of its own, which would spoil the exact
    // count of 200 below.
    context_.engineStarted = true;
    // A period of 100 microseconds instead of the launcher's 2000 makes the threads meet more
    // often; -1 repeats without a limit.
    nbase::PostRepeatedTaskToThread(kMiscThreadId, [this] { EngineTick(context_); }, 100, -1);
  });
  // Each of the four requests is made 100 times, and RestartUpdate gets true and false in turn as
  // its first argument.
  for (int i = 0; i < 400; ++i) {
    switch (i % 4) {
      case 0:
        context_.RestartUpdate(i % 8 == 0, true);
        break;
      case 1:
        context_.RestartUpdateCheck();
        break;
      case 2:
        context_.StartPreDownload();
        break;
      case 3:
        context_.StopPreDownload(false);
        break;
    }
    context_.GetCurrentStateInfo();
    context_.GetPreDownloadStateInfo();
    // The pointers are used only inside the callback, since thread 1 may free the states once the
    // lock is released.
    context_.WithStatesLocked([](const State* now, const State* pre) {
      if (now != nullptr) {
        EXPECT_GE(now->GetId(), kPrepareStateId);
      }
      if (pre != nullptr) {
        EXPECT_EQ(pre->GetId(), kPreDownloadStateId);
      }
    });
    LauncherSettings settings = context_.GetSettings();
    settings.downloadSpeed = i;
    context_.SetSettings(settings);
    context_.GetRemoteGameVersion();
    context_.GetDownloadLog();
    // Lets thread 1 tick between requests instead of meeting them all in one burst.
    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  engine.Run([] {});  // every request has run
  const StateInfo current = context_.GetCurrentStateInfo();
  EXPECT_TRUE(current.present);
  EXPECT_TRUE(IsBusyStateId(current.id));
  engine.Run([this] { context_.StopEngine(); });
  // One prepare state for each of the 100 RestartUpdate and 100 RestartUpdateCheck calls: no
  // request was lost or merged with another.
  EXPECT_EQ(made.load(), 200);
  EXPECT_GT(context_.GetDownloadLog().downloadSize, 0u);
  EXPECT_FALSE(context_.GetCurrentStateInfo().present);
}

}  // namespace
