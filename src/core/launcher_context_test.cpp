/*
 * Checks LauncherContext against a scratch folder: state changes, engine start and stop, requests
 * between threads, settings and state files, starting and repairing the game, and opening links.
 * Fake states and hooks write short texts such as "cur exit none" into a shared log, and many
 * tests compare that log to see which calls happened and in what order. Members bound to a thread
 * are called either directly, after the test's own thread has taken that role, or through the Run
 * of a registered test thread. Posted requests are handled later on the receiving thread, so an
 * empty Run there serves as a barrier before results are read.
 */
#include "core/launcher_context.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/window_messages.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"
#include "util/json_util.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

class LauncherContextTest : public LauncherContextFixture {
 protected:
  // The check is non-fatal because googletest allows fatal ones only in functions that return
  // void. After a failed read the test goes on with whatever root holds, and the message names the
  // file.
  Json::Value ReadJson(const std::string& relative) {
    Json::Value root;
    EXPECT_TRUE(ReadJsonFile(scratch_.Path(relative), &root)) << relative;
    return root;
  }
};

TEST_F(LauncherContextTest, SetStateReplacesOrRefuses) {
  // The members called are thread 1's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
  // One call of SetState: the state before it, the state passed in, the events expected from the
  // call and the clean-up after it, and the name of the state that is current at the end.
  struct Case {
    const char* what;
    StateId currentId;  // -1: no current state
    UpdateMode currentMode;
    StateId nextId;  // -1: no new state
    UpdateMode nextMode;
    Events events;
    const char* nowCurrent;
  };
  // A replacement runs in a fixed order: the old state exits knowing the new one, the new one
  // enters knowing the old one, and then the old one is deleted. Modes count only as zero or
  // non-zero: going from 1 to 2 under the same id is refused and the new state is deleted, while
  // going from 0 to 1 is a real change.
  const Case cases[] = {
      {"first state", -1, 0, kPrepareStateId, 0, {"new enter none"}, "new"},
      {"same id and mode is refused", kPrepareStateId, 0, kPrepareStateId, 0, {"new deleted"}, "old"},
      {"modes compare as zero or not", kPrepareStateId, 1, kPrepareStateId, 2, {"new deleted"}, "old"},
      {"same id, other mode", kPrepareStateId, 0, kPrepareStateId, 1,
       {"old exit new", "new enter old", "old deleted"}, "new"},
      {"other id", kDownloadFilesStateId, 1, kExceptionStateId, 1,
       {"old exit new", "new enter old", "old deleted"}, "new"},
      {"no new state", kCheckVersionStateId, 0, -1, 0, {"old exit none", "old deleted"}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new context for each case, so that no current or retired state carries over from the case
    // before.
    LauncherContext context;
    if (c.currentId >= 0) context.SetState(Fake("old", c.currentId, c.currentMode));
    // Drops the events of the set-up, such as "old enter none", so the log holds only what the
    // tested call causes.
    log_.Clear();
    context.SetState(c.nextId >= 0 ? Fake("new", c.nextId, c.nextMode) : nullptr);
    // A replaced state is kept until this call, so "old deleted" appears in the log only because
    // of it.
    context.DeleteRetiredStates();
    EXPECT_EQ(log_.All(), c.events);
    EXPECT_EQ(FakeState::NameOf(context.currentState()), c.nowCurrent);
    const StateInfo info = context.GetCurrentStateInfo();
    EXPECT_EQ(info.present, context.currentState() != nullptr);
    if (info.present) {
      EXPECT_EQ(info.id, context.currentState()->GetId());
    }
  }
}

// The error flag ends when a new current state takes over; a state made for
// the pre-download slot (or a refused one) leaves it, so the automatic
// update does not start while the error box is still open.
TEST_F(LauncherContextTest, ErrorShownEndsOnlyWithANewCurrentState) {
  // The factory is set before any request is made, because StartPreDownload leads to its call on
  // thread 1.
  hooks_.hooks().makePreDownloadState = [this] { return Fake("pre", kPreDownloadStateId, 1); };
  RegisteredTestThread engine(kMiscThreadId);
  engine.Run([this] { context_.SetState(Fake("error", kExceptionStateId, 1)); });
  context_.windowFlags.errorShown = true;  // as the error state's OnEnter sets it

  context_.StartPreDownload();
  // The pre-download state is made on thread 1 after the request returns. This empty Run waits
  // until that has happened; the assertion that follows would otherwise race with it.
  engine.Run([] {});
  ASSERT_TRUE(context_.GetPreDownloadStateInfo().present);
  EXPECT_TRUE(context_.windowFlags.errorShown);
  // Same id and same non-zero mode as the current "error" state, so SetState refuses it and the
  // flag must stay up.
  engine.Run([this] {
    context_.SetState(Fake("refused", kExceptionStateId, 1));
    context_.DeleteRetiredStates();
  });
  EXPECT_TRUE(context_.windowFlags.errorShown);

  // Another id, so this state does replace the current one, and that clears the flag.
  engine.Run([this] {
    context_.SetState(Fake("prepare", kPrepareStateId, 1));
    context_.DeleteRetiredStates();
  });
  EXPECT_FALSE(context_.windowFlags.errorShown);
}

TEST_F(LauncherContextTest, OldStateLivesUntilRetiredStatesAreDeleted) {
  // The members called are thread 1's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
  context_.SetState(Fake("a", kPrepareStateId, 0));
  context_.SetState(Fake("b", kRequestRemoteStateId, 0));
  // "a" has already been replaced by "b" here but must still be alive, so code of the old state
  // that is running during the change does not lose its object.
  EXPECT_EQ(log_.Starting("a deleted").size(), 0u);
  context_.DeleteRetiredStates();
  EXPECT_EQ(log_.Starting("a deleted").size(), 1u);
}

TEST_F(LauncherContextTest, StopEngineExitsCurrentAndDropsPreDownload) {
  // Logs the shutdown of the download manager, so that its place among the state events can be
  // checked.
  hooks_.hooks().downloadManagerShutdown = [this] { log_.Add("shutdown"); };
  hooks_.hooks().makePreDownloadState = [this] { return Fake("pre", kPreDownloadStateId, 1); };
  RegisteredTestThread engine(kMiscThreadId);
  // The engine's members belong to thread 1, so the start, the table entry and the current state
  // are all set up there. The entry for "a.pak" is there to show that stopping empties the version
  // table.
  engine.Run([this] {
    context_.StartEngine();
    context_.versionTable(VersionTable::kUpdateGame)["a.pak"] = {};
    context_.SetState(Fake("cur", kEnterGameStateId, 1));
  });
  context_.StartPreDownload();
  engine.Run([this] {
    log_.Clear();
    context_.StopEngine();
  });
  // Downloads are shut down before the current state exits and is deleted. The pre-download state
  // goes last and logs no exit, unlike in StopPreDownload(false), which logs "pre1 exit none"
  // before the deletion.
  EXPECT_EQ(log_.All(), (Events{"shutdown", "cur exit none", "cur deleted", "pre deleted"}));
  EXPECT_FALSE(context_.GetCurrentStateInfo().present);
  EXPECT_FALSE(context_.GetPreDownloadStateInfo().present);
  EXPECT_TRUE(context_.versionTable(VersionTable::kUpdateGame).empty());
}

TEST_F(LauncherContextTest, StartEngineResetsFlagsAndMakesTables) {
  // The members called are thread 1's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
  // Each field gets a value other than the one StartEngine has to leave, so a field it failed to
  // reset would show. The notice flag is the one that must end up true, hence false here.
  context_.stagedUpdate.launcherStaged = true;
  context_.stagedUpdate.launcherUpdateNoticePending = false;
  context_.stagedUpdate.fontsStaged = true;
  context_.stagedUpdate.skinUpdateState = -1;
  context_.windowFlags.languageChanged = true;
  context_.autoEnterGame = true;
  context_.versionTable(VersionTable::kRemoteLauncher)["launcher.exe"] = {};
  // The empty file is written only to make its folder exist. StartEngine lists the folders under
  // "update/predownload" by name, which gives "10078_0_0" below.
  WriteFileForTest(scratch_.Path("update/predownload/10078_0_0/x"), "");
  context_.StartEngine();
  EXPECT_FALSE(context_.stagedUpdate.launcherStaged);
  EXPECT_TRUE(context_.stagedUpdate.launcherUpdateNoticePending);
  EXPECT_FALSE(context_.stagedUpdate.fontsStaged);
  EXPECT_EQ(context_.stagedUpdate.skinUpdateState, 0);
  EXPECT_FALSE(context_.windowFlags.languageChanged);
  EXPECT_FALSE(context_.autoEnterGame);
  EXPECT_TRUE(context_.versionTable(VersionTable::kRemoteLauncher).empty());
  EXPECT_EQ(context_.preDownload.preDownloadFolders, (std::vector<std::string>{"10078_0_0"}));
  EXPECT_EQ(context_.GetLauncherVersion(), "1.0.0");
}

TEST_F(LauncherContextTest, ResetForTestsGivesWhatAFreshContextHas) {
  WriteFileForTest(scratch_.Path("update/predownload/10078_0_0/x"), "");
  {
    // The test's thread stands in for thread 0, then for thread 1.
    nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
    context_.Init(CommandLineOptions());
  }
  {
    nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
    context_.StartEngine();
  }
  // From here on, fields are given values that a new context does not have, so that the comparison
  // after the reset can tell a cleared field from one that was left out. A field added to the
  // context needs a line here and a check below.
  context_.versionTable(VersionTable::kUpdateGame)["a.pak"] = {};
  context_.SetLocalGameVersion("10077_5_3");
  context_.directoryOptions.SetActivityAddr("https://example.com/");
  context_.preDownload.SetWantedPreDownloadVersion("10078_0_0");
  context_.SetIp("127.0.0.1");
  context_.serverSettings.DisableAutoEnterGame = true;
  context_.gid = "gid";
  context_.channel.titles["t"] = L"title";
  context_.channel.linkUrls["FAQ"] = "https://example.com/faq";
  context_.channel.jumpLinks.push_back(JumpLink{});
  context_.stagedUpdate.launcherStaged = true;
  context_.stagedUpdate.launcherUpdateNoticePending = false;
  context_.stagedUpdate.skinUpdateState = -1;
  context_.directoryOptions.patchOption = 0;
  context_.preDownload.preDownloadSize = 7;
  context_.preDownload.resumePreDownload = true;
  context_.windowFlags.errorShown = true;
  context_.exitRequested = true;
  // Asked twice with no matching end, so a count that survived the reset would still be above zero
  // after the single ask and end at the close of this test.
  context_.windowFlags.NoteMsgBoxAsked();
  context_.windowFlags.NoteMsgBoxAsked();
  {
    nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
    context_.windowFlags.NoteMsgBoxShown();
    context_.SetMainWindowTarget(7, [](uint32_t, int64_t, int64_t) {});
  }
  // Confirms that Init and StartEngine really filled these values. If they had stayed empty, the
  // checks for empty after the reset would pass without proving anything.
  ASSERT_TRUE(context_.windowFlags.firstRun);
  ASSERT_FALSE(context_.preDownload.preDownloadFolders.empty());
  ASSERT_FALSE(context_.GetFileNameMap().empty());

  context_.ResetForTests();

  // An untouched context supplies the expected value where the default is not spelled out here, as
  // for the launcher version, the game path, the language code and the patch option.
  const LauncherContext fresh;
  EXPECT_TRUE(context_.versionTable(VersionTable::kUpdateGame).empty());
  EXPECT_EQ(context_.GetLauncherVersion(), fresh.GetLauncherVersion());
  EXPECT_EQ(context_.GetLocalGameVersion(), "");
  EXPECT_EQ(context_.GetDisplayVersion(), "");
  EXPECT_EQ(context_.directoryOptions.GetActivityAddr(), "");
  EXPECT_EQ(context_.preDownload.GetWantedPreDownloadVersion(), "");
  EXPECT_EQ(context_.GetIp(), "");
  EXPECT_EQ(context_.GetGamePath(), fresh.GetGamePath());
  EXPECT_EQ(context_.GetSettings().languageCode, fresh.GetSettings().languageCode);
  EXPECT_FALSE(context_.serverSettings.DisableAutoEnterGame);
  EXPECT_EQ(context_.gid, "");
  EXPECT_TRUE(context_.channel.titles.empty());
  EXPECT_TRUE(context_.channel.linkUrls.empty());
  EXPECT_TRUE(context_.channel.jumpLinks.empty());
  EXPECT_TRUE(context_.preDownload.preDownloadFolders.empty());
  EXPECT_TRUE(context_.GetFileNameMap().empty());
  EXPECT_FALSE(context_.windowFlags.firstRun);
  EXPECT_FALSE(context_.stagedUpdate.launcherStaged);
  EXPECT_TRUE(context_.stagedUpdate.launcherUpdateNoticePending);
  EXPECT_EQ(context_.stagedUpdate.skinUpdateState, 0);
  EXPECT_EQ(context_.directoryOptions.patchOption, fresh.directoryOptions.patchOption);
  EXPECT_EQ(context_.preDownload.preDownloadSize, 0u);
  EXPECT_FALSE(context_.preDownload.resumePreDownload);
  EXPECT_FALSE(context_.windowFlags.errorShown);
  EXPECT_FALSE(context_.exitRequested);
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen);
  EXPECT_FALSE(context_.windowFlags.msgBoxShown);
  EXPECT_EQ(context_.mainWindow(), os::kNoWindow);
  // The message-box count starts again from none: one ask and its end
  // leave no box open.
  context_.windowFlags.NoteMsgBoxAsked();
  context_.windowFlags.NoteMsgBoxGone();
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen);
  EXPECT_FALSE(context_.windowFlags.msgBoxShown);
}

// The factory numbers its states, so the log shows which one was made. Two requests in a row must
// give one "pre1"; a second state would raise the count to 2 and log "pre2".
TEST_F(LauncherContextTest, PreDownloadStartsOnceAndStops) {
  int made = 0;
  hooks_.hooks().makePreDownloadState = [&] {
    ++made;
    return Fake("pre" + std::to_string(made), kPreDownloadStateId, 1);
  };
  RegisteredTestThread engine(kMiscThreadId);
  context_.StartPreDownload();
  context_.StartPreDownload();
  // Both requests have been handled once this returns, so the count can be read without a race.
  engine.Run([] {});
  EXPECT_EQ(made, 1);
  EXPECT_EQ(log_.All(), (Events{"pre1 enter none"}));
  const StateInfo info = context_.GetPreDownloadStateInfo();
  EXPECT_TRUE(info.present);
  EXPECT_EQ(info.id, kPreDownloadStateId);

  // A stop is a request to thread 1 as well. It lets the state exit with no successor and deletes
  // it, and the next empty Run waits for both.
  context_.StopPreDownload(false);
  engine.Run([] {});
  EXPECT_EQ(log_.All(), (Events{"pre1 enter none", "pre1 exit none", "pre1 deleted"}));
  EXPECT_FALSE(context_.GetPreDownloadStateInfo().present);
}

TEST_F(LauncherContextTest, UpdateRequestsSetAutoEnterAndMode) {
  struct Case {
    const char* what;
    bool check;  // RestartUpdateCheck instead of RestartUpdate
    bool autoEnter;
    bool honourDisable;
    bool disableInSettings;
    bool autoEnterGame;
    UpdateMode mode;
  };
  // For an update the flag becomes autoEnter, unless honourDisable and the server's
  // DisableAutoEnterGame are both true. With true, true, true it ends false; with honourDisable
  // false, the same server setting is ignored and it ends true. The launcher check clears the flag
  // and uses mode 0, where an update uses mode 1.
  const Case cases[] = {
      {"update entering the game", false, true, false, true, true, 1},
      {"disable honoured", false, true, true, true, false, 1},
      {"disable not set", false, true, true, false, true, 1},
      {"update without entering", false, false, false, false, false, 1},
      {"launcher check", true, true, false, false, false, 0},
  };
  RegisteredTestThread engine(kMiscThreadId);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherContext context;
    context.serverSettings.DisableAutoEnterGame = c.disableInSettings;
    // Starts as the opposite of the expected value, so a request that does not write the flag
    // fails the case.
    context.autoEnterGame = !c.autoEnterGame;
    // Neither of the two expected modes, so a factory that is never called is noticed.
    UpdateMode made = -1;
    hooks_.hooks().makePrepareState = [&](UpdateMode mode) {
      made = mode;
      return Fake("prepare", kPrepareStateId, mode);
    };
    if (c.check) {
      context.RestartUpdateCheck();
    } else {
      context.RestartUpdate(c.autoEnter, c.honourDisable);
    }
    EXPECT_EQ(context.autoEnterGame, c.autoEnterGame);  // set before the post
    // Runs after the posted request, so the prepare state is already current here. StopEngine then
    // ends it on thread 1, before the context, which is local to this pass of the loop, is
    // destroyed.
    engine.Run([&] {
      EXPECT_EQ(made, c.mode);
      EXPECT_EQ(FakeState::NameOf(context.currentState()), "prepare");
      context.StopEngine();
    });
  }
}

// No thread is registered in this test, so the posts have no receiver. They must be dropped
// without a crash, and the factory must not be run on the calling thread instead.
TEST_F(LauncherContextTest, RequestsToAThreadThatDoesNotRunAreDropped) {
  int made = 0;
  hooks_.hooks().makePrepareState = [&](UpdateMode mode) {
    ++made;
    return Fake("prepare", kPrepareStateId, mode);
  };
  // The order of these two calls matters for the last check: the update sets autoEnterGame at
  // once, even though its post is dropped, and the check then clears it. Swapped, the flag would
  // end up true.
  context_.RestartUpdate(true, false);
  context_.RestartUpdateCheck();
  context_.StartPreDownload();
  context_.PostMainWindowMessage(kMsgRefresh, 0, 0);
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(context_.autoEnterGame);  // the check cleared it
}

TEST_F(LauncherContextTest, TogglePauseRunsOnThreadOne) {
  // Starts as a value other than the expected id, so the test also fails if the hook is never
  // called.
  int onThread = -2;
  hooks_.hooks().downloadManagerTogglePause = [&] {
    onThread = nbase::ThreadRegistry::CurrentThreadId();
  };
  RegisteredTestThread engine(kMiscThreadId);
  context_.TogglePauseDownload();
  engine.Run([] {});
  EXPECT_EQ(onThread, kMiscThreadId);
}

// Thread 0 and thread 1 for the requests that cross between them; the main
// window's messages are recorded.
class LauncherContextThreadsTest : public LauncherContextTest {
 protected:
  // Both threads are started first, because the window target is set on thread 0 itself. The
  // recorder adds the id of the thread it runs on, which is how the tests prove where a message
  // was delivered.
  LauncherContextThreadsTest() : ui_(kMainThreadId), engine_(kMiscThreadId) {
    ui_.Run([this] {
      context_.SetMainWindowTarget(0x1234, [this](uint32_t message, int64_t w, int64_t l) {
        log_.Add("message " + std::to_string(message) + " " + std::to_string(w) + " " +
                 std::to_string(l) + " on " +
                 std::to_string(nbase::ThreadRegistry::CurrentThreadId()));
      });
    });
  }
  // The recorder captures this fixture, so it is removed before the members go away. The removal
  // runs on thread 0, which must therefore still be running; a test that ends that loop has to
  // start it again.
  ~LauncherContextThreadsTest() override {
    ui_.Run([this] { context_.SetMainWindowTarget(os::kNoWindow, nullptr); });
  }

  // Installs hooks that log their calls in place of the real work on skin, language and fonts. The
  // parameter is what loadCommonConfig reports, and that decides whether kMsgResourcesReloaded is
  // posted after a reload.
  void RecordUiHooks(bool commonConfigRead) {
    EngineHooks& hooks = hooks_.hooks();
    hooks.openSkinArchive = [this] { log_.Add("openSkinArchive"); };
    hooks.reloadSkinAndLanguage = [this] { log_.Add("reloadSkinAndLanguage"); };
    hooks.loadCommonConfig = [this, commonConfigRead] {
      log_.Add("loadCommonConfig");
      return commonConfigRead;
    };
    // Reads the same member that setCurrentLanguage writes, so a switch made through the hooks is
    // seen by the next comparison with the current language.
    hooks.currentLanguage = [this] { return language_; };
    hooks.setCurrentLanguage = [this](const std::wstring& language) {
      language_ = language;
      log_.Add("setCurrentLanguage " + os::WideToUtf8(language));
    };
    hooks.setButtonFontSlots = [this] { log_.Add("setButtonFontSlots"); };
  }

  RegisteredTestThread ui_;
  RegisteredTestThread engine_;
  // The language in use at the start: a switch to "en" is no change, a switch to "vi" is one.
  std::wstring language_ = L"en";
};

TEST_F(LauncherContextThreadsTest, MainWindowMessagesAreDeliveredOnThreadZero) {
  // Posted once from the test's own thread and once from thread 1; both must arrive on thread 0,
  // in the order in which they were posted. The second post has been made by the time engine_.Run
  // returns, so one empty Run on ui_ covers both.
  context_.PostMainWindowMessage(kMsgDownloadProgress, 100, 40);
  engine_.Run([this] { context_.PostMainWindowMessage(kMsgRefresh, 0, 0); });
  ui_.Run([] {});
  EXPECT_EQ(log_.All(), (Events{"message 2129 100 40 on 0", "message 2126 0 0 on 0"}));

  // With no window a message has no receiver and is dropped, so the log stays at its two entries.
  ui_.Run([this] { context_.SetMainWindowTarget(os::kNoWindow, nullptr); });
  context_.PostMainWindowMessage(kMsgRefresh, 0, 0);
  ui_.Run([] {});
  EXPECT_EQ(log_.All().size(), 2u);
  EXPECT_EQ(context_.mainWindow(), os::kNoWindow);
}

TEST_F(LauncherContextThreadsTest, ReloadResourcesThenRunsTheTaskOnThreadOne) {
  // The second pass has loadCommonConfig fail: no kMsgResourcesReloaded is sent then, but the task
  // still has to run.
  for (const bool commonConfigRead : {true, false}) {
    SCOPED_TRACE(commonConfigRead);
    log_.Clear();
    RecordUiHooks(commonConfigRead);
    // A value other than 0, so the check at the end of the pass shows that the reload reset it.
    context_.stagedUpdate.skinUpdateState = 1;
    nbase::WaitableEvent done;
    context_.ReloadResourcesThen([&] {
      log_.Add("then on " + std::to_string(nbase::ThreadRegistry::CurrentThreadId()));
      done.Signal();
    });
    // The task uses `done` by reference, so the pass must not end before the task has signalled
    // it.
    done.Wait();
    ui_.Run([] {});  // the kMsgResourcesReloaded posted before `then` has been delivered
    // kMsgResourcesReloaded (thread 0) and `then` (thread 1) follow the reload
    // in no fixed order between them.
    Events events = log_.All();
    // Only the part after the first three events is sorted, so the order of the reload steps is
    // still checked. "message" sorts before "then", which matches the expected list. The min keeps
    // the start iterator within range if fewer than three events were logged.
    std::sort(events.begin() + std::min<size_t>(3, events.size()), events.end());
    Events expected{"openSkinArchive", "reloadSkinAndLanguage", "loadCommonConfig"};
    if (commonConfigRead) expected.push_back("message 2225 0 0 on 0");
    expected.push_back("then on 1");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(context_.stagedUpdate.skinUpdateState, 0);
  }
}

TEST_F(LauncherContextThreadsTest, LanguageSwitchOnlyForAnotherLanguage) {
  RecordUiHooks(true);
  // The language already in use: no hook may be called and nothing may be reloaded.
  ui_.Run([this] { context_.ApplyLanguageSwitch(L"en"); });
  EXPECT_TRUE(log_.All().empty());

  // The new language is set before the button fonts and the reload, so both work with "vi". Unlike
  // ReloadResourcesThen, the switch does not open the skin archive.
  ui_.Run([this] { context_.ApplyLanguageSwitch(L"vi"); });
  // The reload message is posted during the switch, so another turn of thread 0 is needed before
  // it is in the log.
  ui_.Run([] {});
  EXPECT_EQ(log_.All(), (Events{"setCurrentLanguage vi", "setButtonFontSlots",
                                "reloadSkinAndLanguage", "loadCommonConfig",
                                "message 2225 0 0 on 0"}));
}

TEST_F(LauncherContextThreadsTest, ExitGoesThroughTheMainWindowFirst) {
  // The first request only asks the window, which gets the chance to close by itself: one message
  // arrives, the flag is set and the loop goes on.
  context_.RequestExit();
  ui_.Run([] {});
  EXPECT_EQ(log_.All(), (Events{"message 2028 0 0 on 0"}));
  EXPECT_TRUE(context_.exitRequested);
  EXPECT_TRUE(ui_.IsRunning());

  // Asked again (the window did not end the launcher): the loop quits.
  context_.RequestExit();
  // Polls instead of calling ui_.Run, because the loop that would carry the Run is the one that is
  // ending. The log must still hold one entry: the second request sends no further message.
  EXPECT_TRUE(WaitUntil(10000, [this] { return !ui_.IsRunning(); }));
  EXPECT_EQ(log_.All().size(), 1u);
  ui_.Start();  // for the fixture's clean-up
}

// The saved index and the one in use are separate fields because they can differ. On a first run
// with a Japanese locale the file gets 2, while the launcher runs with 5, "vi".
struct InitCase {
  const char* what;
  const char* envConfig;  // null: no file
  const char* locale;
  const wchar_t* commandLineLanguage;  // null: not given
  bool firstRun;
  int savedLanguageType;  // as "EnvConfig.json" holds it afterwards
  int languageType;       // in use
  const char* languageCode;
};

// Names the case in test listings.
void PrintTo(const InitCase& c, std::ostream* out) { *out << c.what; }

class LauncherContextInitTest : public LauncherContextTest,
                                public ::testing::WithParamInterface<InitCase> {};

TEST_P(LauncherContextInitTest, TakesTheLanguage) {
  // The members called are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  const InitCase& c = GetParam();
  // Fixes the locale for each case, since a first run takes its language from it; otherwise the
  // result would depend on the machine that runs the tests.
  ScopedEnvironmentVariable locale("LC_ALL", c.locale);
  if (c.envConfig != nullptr) WriteFileForTest(scratch_.Path("save/EnvConfig.json"), c.envConfig);
  CommandLineOptions options;
  if (c.commandLineLanguage != nullptr) {
    options.language = c.commandLineLanguage;
    options.languageGiven = true;
  }
  context_.Init(options);
  EXPECT_EQ(context_.windowFlags.firstRun, c.firstRun);
  // Set together with firstRun: true in each first-run case and false as soon as a readable file
  // exists.
  EXPECT_EQ(context_.windowFlags.firstCloseOptionsPending, c.firstRun);
  // Read back from disk after Init, which shows that a language from the command line or a
  // replaced index is not written to the file.
  EXPECT_EQ(ReadJson("save/EnvConfig.json")["languageType"].asInt(), c.savedLanguageType);
  const LauncherSettings settings = context_.GetSettings();
  EXPECT_EQ(settings.languageType, c.languageType);
  EXPECT_EQ(settings.languageCode, c.languageCode);
}

// A missing file and a damaged one both count as a first run. With 3 saved and zh_TW on the
// command line, 4 is used and 3 stays in the file. An unknown code such as "xx" is ignored, so the
// saved 6 applies. An index outside the table is kept as 40, but its code falls back to "en".
INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherContextInitTest,
    ::testing::Values(
        InitCase{"first run, Japanese locale", nullptr, "ja_JP.UTF-8", nullptr, true, 2, 5, "vi"},
        InitCase{"first run, Saudi Arabic locale", nullptr, "ar_SA.UTF-8", nullptr, true, 0, 0, "en"},
        InitCase{"damaged file is a first run", "{nope", "de_AT.UTF-8", nullptr, true, 15, 15, "de"},
        InitCase{"command line zh_TW, not saved", R"({"languageType": 3})", "C", L"zh_TW", false,
                 3, 4, "zh_TW"},
        InitCase{"command line code not in the table", R"({"languageType": 6})", "C", L"xx", false,
                 6, 6, "fr"},
        InitCase{"command line ja runs as vi", R"({"languageType": 0})", "C", L"ja", false, 0, 5,
                 "vi"},
        InitCase{"saved ja runs as vi", R"({"languageType": 2})", "C", nullptr, false, 2, 5, "vi"},
        InitCase{"index outside the table", R"({"languageType": 40})", "C", nullptr, false, 40,
                 40, "en"}));

TEST_F(LauncherContextTest, InitReadsTheStateFilesAndSetsTheUi) {
  // The members called are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  EngineHooks& hooks = hooks_.hooks();
  hooks.setCurrentChannel = [this](const std::string& channel) { log_.Add("channel " + channel); };
  hooks.setImageLanguage = [this](const std::string& language) { log_.Add("image " + language); };
  // Logs the GateKey at the moment of the call. Seeing "k" proves that "setting.json" was read
  // before the fonts are installed.
  hooks.installFonts = [this] { log_.Add("installFonts " + context_.serverSettings.GateKey); };
  // A readable file with an empty game path: this is not a first run, yet a folder still has to be
  // chosen.
  WriteFileForTest(scratch_.Path("save/EnvConfig.json"), R"({"gamePath": ""})");
  WriteFileForTest(scratch_.Path("save/Log.json"), R"({"downloadSize": 5, "downloadVersion": "v"})");
  WriteFileForTest(scratch_.Path("save/gid.txt"), "gid 42\n");
  WriteFileForTest(scratch_.Path("save/extra_config.txt"), R"({"install_package_type": "full"})");
  WriteFileForTest(scratch_.Path("save/setting.json"), R"({"GateKey": "k"})");
  context_.Init(CommandLineOptions());

  EXPECT_FALSE(context_.windowFlags.firstRun);
  EXPECT_EQ(context_.GetGamePath(), GetDefaultGameDirW());  // empty: the default, not saved
  EXPECT_EQ(ReadJson("save/EnvConfig.json")["gamePath"].asString(), "");
  EXPECT_EQ(context_.GetDownloadLog().downloadSize, 5u);
  EXPECT_EQ(context_.GetDownloadLog().downloadVersion, "v");
  // The text is taken as the file has it, with the line end at its close.
  EXPECT_EQ(context_.gid, "gid 42\n");
  EXPECT_EQ(context_.installPackageType, "full");
  EXPECT_EQ(context_.serverSettings.GateKey, "k");
  // The channel is set first, then the image language, and the fonts come last.
  EXPECT_EQ(log_.All(), (Events{"channel VN", "image en", "installFonts k"}));
  const FileNameMap names = context_.GetFileNameMap();
  // Fatal on purpose: the lookup by at() that follows would throw if the map were empty.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.at(L"ZELT_Data/Resources/unity_default_resources"),
            L"ZELT_Data/Resources/unity default resources");
}

TEST_F(LauncherContextTest, InitRewritesAnUnreadableLogWithDefaults) {
  // The members called are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  // Valid JSON, so the log is the one damaged state file in this test.
  WriteFileForTest(scratch_.Path("save/EnvConfig.json"), "{}");
  // Cut off in the middle of an array, so it cannot be parsed. Init then has to leave a readable
  // file with the defaults in its place, not just use them in memory.
  WriteFileForTest(scratch_.Path("save/Log.json"), "[1, 2");
  context_.Init(CommandLineOptions());
  const Json::Value log = ReadJson("save/Log.json");
  EXPECT_TRUE(log["firstInstall"].asBool());
  EXPECT_EQ(log["downloadSize"].asUInt64(), 0u);
  EXPECT_EQ(log["downloadVersion"].asString(), "");
}

TEST_F(LauncherContextTest, FirstRunTakesTheProgramFolderOnlyWithTheGameInIt) {
  // The members called are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  // The test program's folder has no "ZELT.exe": the default folder.
  context_.Init(CommandLineOptions());
  EXPECT_TRUE(context_.windowFlags.firstRun);
  EXPECT_EQ(context_.GetGamePath(), GetDefaultGameDirW());
  // On a first run the chosen folder is written to the file, unlike in the case of an existing
  // file with an empty path, which stays empty on disk.
  EXPECT_EQ(ReadJson("save/EnvConfig.json")["gamePath"].asString(),
            os::WideToUtf8(GetDefaultGameDirW()));
}

TEST_F(LauncherContextTest, ApplySettingsMarksTheLanguageChange) {
  // The members called are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  context_.Init(CommandLineOptions());
  LauncherSettings edited = context_.GetSettings();
  // Applying unchanged settings succeeds and must not count as a change of language.
  EXPECT_TRUE(context_.ApplySettings(edited));
  EXPECT_FALSE(context_.windowFlags.languageChanged);

  // Only the index is edited; the copy still carries the old languageCode. The "fr" expected below
  // therefore shows that the code is derived from the index and not taken from the caller.
  edited.languageType = 6;
  edited.gamePath = L"/games/other";
  EXPECT_TRUE(context_.ApplySettings(edited));
  EXPECT_TRUE(context_.windowFlags.languageChanged);
  EXPECT_EQ(context_.GetSettings().languageCode, "fr");
  EXPECT_EQ(context_.GetGamePath(), L"/games/other");
  EXPECT_EQ(ReadJson("save/EnvConfig.json")["languageType"].asInt(), 6);
}

// A program that writes its arguments, one per line, to "args.txt" in its
// working folder.
void WriteArgumentRecorder(const std::string& path) {
  // The arguments go to a temporary name first and the file is then renamed, so a test that waits
  // for "args.txt" never reads a half-written one. The quoted "$@" keeps an argument with spaces
  // on one line.
  WriteFileForTest(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > args.txt.tmp\n"
                         "mv args.txt.tmp args.txt\n");
  // The file needs the execute permission to be started as a program. A failure here leaves only
  // this helper, not the test that calls it.
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

TEST_F(LauncherContextTest, StartGamePassesTheContextsValues) {
  // The space in the folder name checks that the path reaches the system as one piece.
  const std::string game = scratch_.Path("Varnholt Game");
  WriteArgumentRecorder(game + "/ZELT.exe");
  WriteFileForTest(game + "/save/log.txt", "old log");
  context_.SetGamePath(os::Utf8ToWide(game));
  context_.SetLocalGameVersion("10077_3_1");
  context_.directoryOptions.deleteLogTxt = true;
  CommandLineOptions options;
  options.platform = L"mac";
  options.platformGiven = true;
  // The command line options are global to the process, so the old ones are kept and put back for
  // the tests that run later.
  const CommandLineOptions saved = GetCommandLineOptions();
  SetCommandLineOptions(options);

  EXPECT_FALSE(context_.StartGame("m", 1));  // only slot 0 exists
  EXPECT_TRUE(context_.StartGame("0123456789abcdef0123456789abcdef", 0));
  // Put back before the next assertion, because a fatal failure there would leave the test and
  // skip this step.
  SetCommandLineOptions(saved);
  // The game runs as a process of its own, so StartGame can return before the script has written
  // its file. The file appears in the game folder because that is the working folder of the
  // started program.
  ASSERT_TRUE(WaitUntil(10000, [&] { return fs::exists(game + "/args.txt"); }));
  EXPECT_EQ(ReadFileForTest(game + "/args.txt"), "0123456789abcdef0123456789abcdef\nmac\n0|1\n");
  EXPECT_FALSE(fs::exists(game + "/save/log.txt"));

  // An empty folder stands for the context's own game path. The scratch folder itself is not an
  // installation, since the program lies one level below it.
  EXPECT_TRUE(context_.IsGameInstalled(L""));
  EXPECT_FALSE(context_.IsGameInstalled(os::Utf8ToWide(scratch_.path())));
  context_.SetGamePath(os::Utf8ToWide(scratch_.Path("elsewhere")));
  EXPECT_FALSE(context_.StartGame("m", 0));  // no program: not started
}

TEST_F(LauncherContextTest, UnfinishedDownloadIsTheTemporaryMap) {
  const std::string game = scratch_.Path("game");
  context_.SetGamePath(os::Utf8ToWide(game));
  // The game folder does not even exist yet, which counts as no unfinished download and not as an
  // error.
  EXPECT_FALSE(context_.HasUnfinishedDownload());
  WriteFileForTest(game + "/tmp_version_map.txt", "{}");
  EXPECT_TRUE(context_.HasUnfinishedDownload());
  // The map still exists in the old folder, so the answer must follow the current path.
  context_.SetGamePath(L"");
  EXPECT_FALSE(context_.HasUnfinishedDownload());
}

TEST_F(LauncherContextTest, RepairRemovesTheVersionFilesAndStartsAnUpdate) {
  // The members called are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  const std::string game = scratch_.Path("game");
  WriteFileForTest(game + "/version_map.txt", "{}");
  WriteFileForTest(game + "/ZELT_Data/Resources/unity default resources", "x");
  WriteFileForTest(game + "/ZELT_Data/other", "kept");
  WriteFileForTest(scratch_.Path("home/.tovpc/a"), "x");
  // Points the user profile into the scratch folder. The repair deletes ".tovpc" below it, so
  // without this line the test would remove that folder from the real profile of whoever runs it.
  ScopedEnvironmentVariable profile("USERPROFILE", scratch_.Path("home").c_str());
  context_.Init(CommandLineOptions());
  context_.SetGamePath(os::Utf8ToWide(game));
  context_.serverSettings.DisableAutoEnterGame = true;
  UpdateMode made = -1;
  hooks_.hooks().makePrepareState = [&](UpdateMode mode) {
    made = mode;
    return Fake("prepare", kPrepareStateId, mode);
  };
  RegisteredTestThread engine(kMiscThreadId);
  // No game folder: nothing is removed and no update starts.
  context_.SetGamePath(L"");
  std::string error;
  // Refused with a reason. The checks after it show that the refusal comes before any deletion:
  // the folder in the profile is still there.
  EXPECT_FALSE(context_.RemoveGameFiles(&error));
  EXPECT_EQ(error, "no game folder");
  EXPECT_EQ(made, -1);
  EXPECT_TRUE(fs::exists(scratch_.Path("home/.tovpc")));

  context_.SetGamePath(os::Utf8ToWide(game));
  EXPECT_TRUE(context_.RemoveGameFiles());
  // Waits for the update request that the repair posted, then ends the state it made on thread 1.
  // After this, `made` can be read from the test's thread.
  engine.Run([this] { context_.StopEngine(); });
  EXPECT_EQ(made, kGameUpdateMode);
  EXPECT_FALSE(context_.autoEnterGame);
  EXPECT_FALSE(fs::exists(game + "/version_map.txt"));
  EXPECT_FALSE(fs::exists(game + "/ZELT_Data/Resources/unity default resources"));
  // Other game data stays, so the following update does not have to fetch the whole game again.
  EXPECT_TRUE(fs::exists(game + "/ZELT_Data/other"));
  EXPECT_FALSE(fs::exists(scratch_.Path("home/.tovpc")));
}

TEST_F(LauncherContextTest, OpenUrlOpensOnlyWebLinks) {
  // The members called are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(kMainThreadId);
  // A stand-in for the desktop's URL opener, first on PATH: each run leaves
  // its URL in a file of its own.
  const std::string bin = scratch_.Path("bin");
  const std::string opened = scratch_.Path("opened");
  fs::create_directories(opened);
  // Each run is a process with its own id, so $$ gives it its own file. It writes under a name
  // with a leading dot and then renames it, which lets the reader below skip files that are not
  // finished.
  WriteFileForTest(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > \"" + opened +
                                          "/.$$\"\nmv \"" + opened + "/.$$\" \"" + opened +
                                          "/$$\"\n");
  ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
  const char* oldPath = std::getenv("PATH");
  // The old PATH stays behind the new folder because the script itself needs mv from it. An unset
  // PATH is replaced by "/usr/bin", since a std::string cannot be built from a null pointer.
  ScopedEnvironmentVariable path("PATH", (bin + ":" + (oldPath ? oldPath : "/usr/bin")).c_str());
  context_.channel.linkUrls = {{"FAQ", "https://example.com/faq"},
                       {"Forum_x", "file:///etc/passwd"},
                       {"Privacy", "javascript:alert(1)"}};

  struct Case {
    const char* text;
    bool byKey;
    bool opened;
  };
  const Case cases[] = {
      {"FAQ", true, true},
      {"https://example.com/a?b=c", false, true},
      {"HTTP://Example.com/", false, true},
      {"Service", true, false},  // not in the map
      {"Forum_x", true, false},  // not a web link
      {"Privacy", true, false},
      {"FAQ", false, false},  // the text itself is no URL
      {"-e https://x", false, false},
      {"https://", false, false},
      {"https://a b", false, false},
      {"https:///etc", false, false},
      {"", false, false},
  };
  EXPECT_FALSE(context_.OpenUrl("FAQ", true));  // no main window yet
  context_.SetMainWindow(0x1234);
  for (const Case& c : cases) {
    EXPECT_EQ(context_.OpenUrl(c.text, c.byKey), c.opened) << c.text << " " << c.byKey;
  }
  // The number was no real window, so it is taken out before the fixture cleans up.
  context_.SetMainWindow(os::kNoWindow);

  // A multiset keeps duplicates, so a link that was opened twice would show. The error code
  // overload gives an empty listing instead of an exception if the folder cannot be read.
  auto urls = [&] {
    std::multiset<std::string> seen;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(opened, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name[0] != '.') seen.insert(ReadFileForTest(entry.path().string()));
    }
    return seen;
  };
  ASSERT_TRUE(WaitUntil(10000, [&] { return urls().size() == 3; }));
  EXPECT_EQ(urls(), (std::multiset<std::string>{"https://example.com/faq\n",
                                                "https://example.com/a?b=c\n",
                                                "HTTP://Example.com/\n"}));
}

}  // namespace
