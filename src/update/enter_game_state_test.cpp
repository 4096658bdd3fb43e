// The enter-game state on the engine: the game start against a fake
// "ZELT.exe" that records its command line, the launcher-update notice, the
// timers on the driver's clock, and the check chain against nginx serving
// the directory replies and the version maps as static files.

#include "update/enter_game_state.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/os/wide_text.h"
#include "testing/support/dialog_recorder_for_tests.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"
#include "testing/support/version_states_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"
#include "util/json_util.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// The version every test installs. Like kNext it is three decimal numbers joined by "_", the only
// form accepted as a folder name, and it is lower in the middle number, 5 against 6.
constexpr char kLocal[] = "10077_5_3";
constexpr char kNext[] = "10077_6_3";
// With UpdateInterval left at 0 the check period is 30 minutes plus one, so 31 * 60000 = 1860000
// ms. Tests that advance the clock by this much rely on the interval settings being untouched.
constexpr uint32_t kDefaultPreDownloadMs = 31 * 60000;

// A version map in either layout: {"version": text, "list": {files}}, or
// the files at the top beside the entry "version": {"md5": text, "size": 0}.
std::string MapText(const std::string& version, const Files& files, bool versionEntry = false) {
  // In the layout with a version entry the files stay at the top level, so "version" sits among
  // them shaped like a file entry. The pointer decides where the loop below writes.
  Json::Value root;
  Json::Value* list = &root;
  if (versionEntry) {
    root["version"]["md5"] = version;
    root["version"]["size"] = 0;
  } else {
    root["version"] = version;
    // Set to an object explicitly, because a member that was only touched stays null: a map
    // without files must still serialize "list" as {}.
    list = &root["list"];
    *list = Json::Value(Json::objectValue);
  }
  for (const auto& [path, bytes] : files) {
    (*list)[path]["md5"] = Md5Of(bytes);
    (*list)[path]["size"] = static_cast<int>(bytes.size());
  }
  return SerializeJson(root);
}

Json::Value Addresses(const std::vector<std::string>& urls) {
  // Starting from an array value keeps an empty address list as [] in the reply instead of null.
  Json::Value list(Json::arrayValue);
  for (const std::string& url : urls) list.append(url);
  return list;
}

// The pre-download gate's reply: "info" holds JSON text with the list.
std::string PreDownloadGateReply(const std::vector<std::string>& urls) {
  Json::Value info;
  info["VN_pc_addr"] = Addresses(urls);
  Json::Value root;
  // The inner object is serialized first and appended as a string, so the reader has to parse
  // twice: once for the reply, once for the text in the "info" array.
  root["info"].append(SerializeJson(info));
  return SerializeJson(root);
}

// The two server lists travel differently: "DlcAddr" is a plain array, while "PreDlcAddr" is
// inside "Others", which is itself a string of JSON text.
std::string DirectoryReply(const std::vector<std::string>& dlcAddr, const std::vector<std::string>& preDlcAddr) {
  Json::Value others;
  others["PreDlcAddr"] = Addresses(preDlcAddr);
  Json::Value root;
  root["DlcAddr"] = Addresses(dlcAddr);
  root["Others"] = SerializeJson(others);
  return SerializeJson(root);
}

// A game that writes its arguments, one a line, to "args.txt" in its
// working folder.
constexpr char kRecordingGame[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
    "mv args.tmp args.txt\n";

// Polls for at most 1000 * 10 ms, about ten seconds, and returns "" when the file never appears.
// Once the file exists it is complete, because the recording game writes "args.tmp" and renames
// it.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path) ? ReadFileForTest(path) : std::string();
}

// Reduces the page messages to (wParam, lParam) pairs. In the tests below (1, 0) goes with an
// offered version, (3, 0) with nothing left to fetch and (0, 0) with a version that is the
// installed one.
std::vector<std::pair<int64_t, int64_t>> Pages(EngineDriverForTests& engine) {
  std::vector<std::pair<int64_t, int64_t>> pages;
  for (const RecordedMessage& m : engine.Messages(kMsgPreDownloadPage)) pages.emplace_back(m.wParam, m.lParam);
  return pages;
}

using PageList = std::vector<std::pair<int64_t, int64_t>>;

TEST(EnterGameRulesTest, IntervalsComeFromTheSettings) {
  struct Case {
    int32_t refresh;
    int32_t update;
    EnterGameIntervals expected;
  };
  const uint32_t minute = 60000;
  // 0, 100 and the negatives fall outside 1 to 99 and give the defaults of 480, 720 and 31
  // minutes. The ends of the range are taken as they are, and the update value also sets the last
  // period: 1 gives 2, 99 gives 100.
  const std::vector<Case> cases = {
      {0, 0, {480 * minute, 720 * minute, 31 * minute}},
      {100, 100, {480 * minute, 720 * minute, 31 * minute}},
      {-5, -1, {480 * minute, 720 * minute, 31 * minute}},
      {1, 1, {1 * minute, 1 * minute, 2 * minute}},
      {99, 99, {99 * minute, 99 * minute, 100 * minute}},
  };
  for (const Case& c : cases) {
    const EnterGameIntervals got = EnterGameIntervalsOf(c.refresh, c.update);
    EXPECT_EQ(got.refreshMs, c.expected.refreshMs) << c.refresh;
    EXPECT_EQ(got.updateMs, c.expected.updateMs) << c.update;
    EXPECT_EQ(got.preDownloadMs, c.expected.preDownloadMs) << c.update;
  }
}

TEST(EnterGameRulesTest, TimersSurviveTheClocksWrap) {
  // The bound is inclusive: a difference equal to the interval is due, one millisecond less is
  // not. In the wrapped case below, 5 - 0x7FFFFFF0 is 0x80000015 in unsigned 32-bit, far above
  // 1000.
  EXPECT_TRUE(TimerDue(1000, 0, 1000));
  EXPECT_FALSE(TimerDue(999, 0, 1000));
  // After the wrap the difference is huge: the timer fires at once.
  EXPECT_TRUE(TimerDue(5, 0x7FFFFFF0u, 1000));
}

TEST(EnterGameRulesTest, VersionTextsAreReadByTheirKind) {
  struct Case {
    const char* reply;
    const char* version;
  };
  // A number under "md5" is taken as its text, so 7 becomes "7", while an object there gives "".
  // The later rows are replies that are valid JSON but not an object, then texts that do not parse
  // at all.
  const std::vector<Case> cases = {
      {R"({"version": "10077_6_3", "list": {}})", "10077_6_3"},
      {R"({"version": {"md5": "10077_6_3", "size": 0}})", "10077_6_3"},
      {R"({"version": {"md5": 7}})", "7"},
      {R"({"version": {"md5": {}}})", ""},
      {R"({"version": {"size": 1}})", ""},
      {R"({"version": []})", ""},
      {R"({"version": null})", ""},
      {R"({"list": {}})", ""},
      {R"(["version", "10077_6_3"])", ""},
      {R"("10077_6_3")", ""},
      {"12", ""},
      {"not json", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionTextOfReply(c.reply), c.version) << c.reply;
}

TEST(EnterGameRulesTest, PreDownloadSizeTakesPatchesWhereListed) {
  // "c" alone is the largest signed 32-bit value, so each expected sum below overflows a 32-bit
  // signed total. "x" is only in the patch list and must add nothing, since the sum runs over the
  // update's entries.
  const VersionMap update = {{"a", {"", 100}}, {"b", {"", 200}}, {"c", {"", 2147483647}}};
  const VersionMap patches = {{"b", {"", 7}}, {"x", {"", 1}}};
  struct Case {
    const char* name;
    VersionMap patchList;
    int32_t patchOption;
    uint64_t size;
  };
  // With patches on, "b" counts 7 instead of 200. With option 0, or with an empty patch list, it
  // counts its full 200 again.
  const std::vector<Case> cases = {
      {"patches on", patches, 2, 100 + 7 + 2147483647ull},
      {"patches off", patches, 0, 100 + 200 + 2147483647ull},
      {"no patch list", {}, 2, 100 + 200 + 2147483647ull},
  };
  for (const Case& c : cases) EXPECT_EQ(PreDownloadSizeOf(update, c.patchList, c.patchOption), c.size) << c.name;
}

// Each test works in its own scratch folder and its own part of one content server shared by the
// suite. A test lays out files, calls StartEngine, adjusts the context, then calls Enter or
// EnterAndCheck. Tests that loop over cases build a new engine for each, but the recorders and
// counters of the fixture live on through all of them.
class EnterGameStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SuiteContentServer::Start(); }
  static void TearDownTestSuite() { SuiteContentServer::Stop(); }

  // The scratch folder becomes the current directory, so relative paths such as "save/dltrace.log"
  // and the launcher's "save" and "update" folders resolve inside it.
  EnterGameStateTest() : inside_(scratch_.path()) {}

  void SetUp() override {
    ASSERT_TRUE(SuiteContentServer::started()) << SuiteContentServer::error();
    // The test's name is its folder on the shared server, which keeps replies served by one test
    // out of the reach of another.
    folder_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    game_ = scratch_.Path("game");
  }
  // The engine goes before the fixture's members do, because its hooks use made_ and capture this
  // fixture.
  void TearDown() override { engine_.reset(); }

  // --- The game folder. ---

  void InstallGame(const std::string& version, const Files& files) {
    // The files and the map come from the same bytes, so the sizes and MD5s in the installed map
    // match what is on disk.
    for (const auto& [path, bytes] : files) WriteFileForTest(game_ + "/" + path, bytes);
    WriteFileForTest(game_ + "/version_map.txt", MapText(version, files));
  }
  void InstallRecordingGame() {
    WriteFileForTest(game_ + "/ZELT.exe", kRecordingGame);
    // The script needs the execute bit to be started. It is not listed in the version map, so the
    // map's MD5 does not depend on it.
    fs::permissions(game_ + "/ZELT.exe", fs::perms::owner_all);
  }

  // --- The servers, each a folder of this test's part of the content
  // server. ---

  std::string Url(const std::string& server) { return SuiteContentServer::BaseUrl(folder_ + "/" + server); }
  void Serve(const std::string& path, const std::string& bytes) {
    WriteFileForTest(SuiteContentServer::File(folder_ + "/" + path), bytes);
  }
  // The usual chain: the gate names "pre", the directory "dl"; "dl" has the
  // game at `remote`, "pre" the next version with one file changed and one
  // added, and a patch list that patches the changed file.
  void ServeChain(const std::string& remote) {
    Serve("gate/pre_download", PreDownloadGateReply({Url("pre")}));
    Serve("gate/get/urls", DirectoryReply({Url("dl")}, {}));
    // The remote map always lists the installed files, so `remote` changes only the version text
    // and never the set of files.
    Serve("dl/version_map.txt", MapText(remote, LocalFiles()));
    Serve("pre/version_map.txt", MapText(kNext, NextFiles(), /*versionEntry=*/true));
    // The patch list is looked up under the installed version's name. Its entry for "b.pak" is 2
    // bytes ("pp") against 4 for the whole file, which is how the tests tell patched sizes from
    // full ones.
    Serve(std::string("pre/patchs/") + kLocal + "/patch_list.txt", MapText(kNext, {{"b.pak", "pp"}}));
  }
  static Files LocalFiles() { return {{"a.pak", "aaa"}, {"b.pak", "bbb"}}; }
  static Files NextFiles() { return {{"a.pak", "aaa"}, {"b.pak", "BBBB"}, {"c.pak", "cccc"}}; }

  // --- The engine. ---

  void StartEngine() {
    EngineDriverForTests::Options options;
    options.gamePath = os::Utf8ToWide(game_);
    engine_ = std::make_unique<EngineDriverForTests>(options);
    const std::string gate = Url("gate");
    // The addresses are set before any state is entered, since the check chain starts from
    // gateUrls.
    engine_->Run([gate] {
      DownloadManager& manager = DownloadManager::Instance();
      manager.gateUrls = {gate};
      // Nothing leaves 127.0.0.1: the reports go to a closed port.
      manager.trackingUrl = "http://127.0.0.1:9/track";
      manager.attributionUrl = "http://127.0.0.1:9/attribution";
    });
    EngineHooks& hooks = GetEngineHooks();
    hooks.makePrepareState = made_.Mode(kPrepareStateId);
    hooks.makePreDownloadState = [this]() -> std::unique_ptr<State> {
      ++preDownloadsMade_;
      return std::make_unique<StandInForTests>(kPreDownloadStateId, kGameUpdateMode);
    };
  }
  // The state reads the driver's clock, so time passes for its timers only through AdvanceClock.
  void Enter() { engine_->SetState(std::make_unique<EnterGameState>(engine_->Clock())); }
  // Enters and runs the first tick once the pre-download check is due.
  void EnterAndCheck() {
    Enter();
    // Exactly one period: the timer is due at equality, while the launcher check, 12 hours by
    // default, stays far off and cannot replace the state first.
    engine_->AdvanceClock(kDefaultPreDownloadMs);
    engine_->Tick();
    Settle();
  }
  // Lets the tasks posted to thread 1 run.
  void Settle() {
    engine_->Run([] {});
    engine_->Run([] {});
  }
  std::vector<MsgBoxDetailRequest> Boxes() {
    engine_->AllMessages();
    return dialogs_.Requests();
  }

  // Declared first: the named locks of this test stay its own.
  PrivateRuntimeFolder runtime_;
  // Must be declared before inside_, which is constructed from its path; members are built in the
  // order of declaration.
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  DialogRecorderForTests dialogs_;
  StateRecorder made_;
  // Atomic because the hook adds to it while the engine runs and the test reads it from its own
  // thread. It is not reset between the cases of a loop.
  std::atomic<int> preDownloadsMade_{0};
  std::string folder_;
  std::string game_;
  // Declared last, so even without TearDown it would be destroyed before everything its hooks
  // refer to.
  std::unique_ptr<EngineDriverForTests> engine_;
};

TEST_F(EnterGameStateTest, StartsTheGameWithTheMapsMd5AndHidesTheLauncher) {
  InstallGame(kLocal, LocalFiles());
  InstallRecordingGame();
  WriteFileForTest(scratch_.Path("save/gid.txt"), "g-1");
  WriteFileForTest(scratch_.Path("save/TransToGame"), "{\"k\": 1}");
  StartEngine();
  // Has to be set before Enter, because the decision to start the game is taken in OnEnter.
  LauncherContext::Instance().autoEnterGame = true;
  Enter();

  // Waits for the child process, which runs on its own time. The MD5 is taken of the map file as
  // it lies on disk, followed by the two fixed arguments, one a line.
  EXPECT_EQ(WaitForFile(game_ + "/args.txt"), Md5Of(ReadFileForTest(game_ + "/version_map.txt")) + "\nwin\n0|1\n");
  const std::vector<RecordedMessage> all = engine_->AllMessages();
  // The exact count matters: a start that succeeds sends the refresh, then the hide, and nothing
  // else.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].message, kMsgRefresh);
  EXPECT_EQ(all[1].message, kMsgHideWindow);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadFileForTest(game_ + "/save/gid.txt"), "g-1");
  EXPECT_EQ(ReadFileForTest(game_ + "/save/TransToGame"), "{\"k\": 1}");
  // The files are moved, not copied: they now exist in the game's "save" folder and no longer in
  // the launcher's.
  EXPECT_FALSE(fs::exists(scratch_.Path("save/gid.txt")));
  EXPECT_FALSE(fs::exists(scratch_.Path("save/TransToGame")));
  // The first start is recorded at once.
  Json::Value log;
  ASSERT_TRUE(ReadJsonFile(scratch_.Path("save/Log.json"), &log));
  EXPECT_FALSE(log["firstInstall"].asBool());
}

TEST_F(EnterGameStateTest, AGameThatDoesNotStartIsShownAndTheLauncherStays) {
  struct Case {
    const char* name;
    bool map;
    bool program;
  };
  const std::vector<Case> cases = {
      {"no version map", false, true},
      {"no program", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with no game folder at all, so the second cannot find the program installed
    // by the first.
    fs::remove_all(game_);
    if (c.map) InstallGame(kLocal, LocalFiles());
    if (c.program) InstallRecordingGame();
    StartEngine();
    LauncherContext::Instance().autoEnterGame = true;
    // The recorder outlives the engine of each case, so new boxes are counted from where the
    // previous case stopped.
    const size_t before = dialogs_.Requests().size();
    Enter();

    const std::vector<MsgBoxDetailRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().titleId, L"STRING_ERROR_NOTICE");
    EXPECT_EQ(boxes.back().contentId, L"STRING_ERROR_CHECK_GAME_FAILED");
    EXPECT_EQ(boxes.back().noButtonId, L"");
    EXPECT_EQ(boxes.back().yesButtonId, L"STRING_CONFIRM");
    EXPECT_EQ(engine_->Count(kMsgHideWindow), 0u);
    EXPECT_TRUE(LauncherContext::Instance().GetDownloadLog().firstInstall);
    EXPECT_FALSE(fs::exists(game_ + "/args.txt"));
    // The cause of a start that failed is kept for whoever looks into it.
    if (!c.program) {
      // Only the missing program gets as far as an attempted start, so only that case leaves this
      // line in the log.
      EXPECT_NE(ReadFileForTest("save/dltrace.log").find("game start failed:cannot start "), std::string::npos);
    }
    engine_.reset();
  }
}

// The game's instance lock is held by the fake game client, so the only
// slot is taken.
TEST_F(EnterGameStateTest, ARunningGameShowsTheInstanceLimit) {
  ASSERT_TRUE(fs::exists(FakeGameClientPath())) << "build the fake_game_client target";
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.ok());
  std::optional<TestChild> client;
  {
    // The child takes its display from the environment at the moment it is created. The variable
    // is restored at the end of the block, so the launcher under test never runs with it.
    ScopedEnvironmentVariable display("DISPLAY", xvfb.display_name().c_str());
    // The exit time bounds how long the client can linger if the test ends badly.
    client.emplace(std::vector<std::string>{FakeGameClientPath(), "--hold-mutex", "--exit-after", "60"});
  }
  // The lock has to be held before the state is entered, so the test waits up to 15 seconds for
  // the client's ready line.
  const std::optional<std::string> ready = client->ReadLine(15000);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);

  InstallGame(kLocal, LocalFiles());
  InstallRecordingGame();
  WriteFileForTest(scratch_.Path("save/gid.txt"), "g-2");
  StartEngine();
  LauncherContext::Instance().autoEnterGame = true;
  Enter();

  const std::vector<MsgBoxDetailRequest> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].contentId, L"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE");
  EXPECT_EQ(engine_->Count(kMsgHideWindow), 0u);
  EXPECT_FALSE(fs::exists(game_ + "/args.txt"));
  // The game's files were handed over before the slot was looked at.
  EXPECT_EQ(ReadFileForTest(game_ + "/save/gid.txt"), "g-2");
  // Stopped here rather than in TearDown, because the client and the X server are locals and would
  // already be gone by then.
  engine_.reset();
}

TEST_F(EnterGameStateTest, AStagedLauncherIsOfferedBeforeTheGame) {
  struct Case {
    const char* name;
    bool forced;
    int answer;
    bool restarts;
  };
  // A forced update restarts on either answer, so closing the box is no way round it. Only the
  // unforced notice can be declined.
  const std::vector<Case> cases = {
      {"confirmed", false, 1, true},
      {"cancelled", false, 0, false},
      {"forced, confirmed", true, 1, true},
      {"forced, closed", true, 0, true},
  };
  InstallGame(kLocal, LocalFiles());
  InstallRecordingGame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartEngine();
    LauncherContext& context = LauncherContext::Instance();
    // Set on every pass, since each case has a new engine and a confirmed answer clears it.
    context.stagedUpdate.launcherStaged = true;
    context.directoryOptions.forceUpdateLauncher = c.forced;
    context.autoEnterGame = true;
    const size_t before = dialogs_.Requests().size();
    Enter();

    const std::vector<MsgBoxDetailRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().titleId, L"STRING_UPDATE_NOTICE");
    EXPECT_EQ(boxes.back().contentId, L"STRING_UPDATE_LAUNCHER");
    EXPECT_EQ(boxes.back().noButtonId, c.forced ? L"" : L"STRING_CANCEL");
    EXPECT_EQ(boxes.back().yesButtonId, L"STRING_CONFIRM");
    // Showing the notice uses up the pending flag. With the flag down, a later entry goes straight
    // to the game, as ANoticeShownOnceNoLongerHoldsTheGameBack checks.
    EXPECT_FALSE(context.stagedUpdate.launcherUpdateNoticePending);
    EXPECT_EQ(engine_->Count(kMsgShowWindow), 1u);
    EXPECT_EQ(engine_->Count(kMsgHideWindow), 0u);
    EXPECT_FALSE(fs::exists(game_ + "/args.txt"));

    // `before` doubles as the index of this case's box, because the recorder keeps the boxes of
    // all earlier cases in front of it.
    dialogs_.Answer(before, c.answer);
    EXPECT_EQ(engine_->Count(kMsgQuit), c.restarts ? 1u : 0u);
    // A declined update stays staged; a restart takes the flag down.
    EXPECT_EQ(context.stagedUpdate.launcherStaged.load(), !c.restarts);
    engine_.reset();
  }
}

TEST_F(EnterGameStateTest, ANoticeAnsweredAfterTheStateWasReplacedDoesNothing) {
  StartEngine();
  LauncherContext& context = LauncherContext::Instance();
  context.stagedUpdate.cefStaged = true;
  context.stagedUpdate.launcherStaged = true;
  Enter();
  ASSERT_EQ(Boxes().size(), 1u);
  // Replacing the state makes the token held by the open notice out of date, so the confirming
  // answer below must neither quit nor clear launcherStaged.
  engine_->SetState(std::make_unique<StandInForTests>(kPrepareStateId, kLauncherUpdateMode));
  dialogs_.Answer(0, 1);
  EXPECT_EQ(engine_->Count(kMsgQuit), 0u);
  EXPECT_TRUE(context.stagedUpdate.launcherStaged);
}

TEST_F(EnterGameStateTest, ANoticeShownOnceNoLongerHoldsTheGameBack) {
  InstallGame(kLocal, LocalFiles());
  InstallRecordingGame();
  StartEngine();
  LauncherContext& context = LauncherContext::Instance();
  context.stagedUpdate.fontsStaged = true;
  // Something is staged, yet the notice counts as already shown, so the game start is no longer
  // held back.
  context.stagedUpdate.launcherUpdateNoticePending = false;
  context.autoEnterGame = true;
  Enter();
  EXPECT_FALSE(WaitForFile(game_ + "/args.txt").empty());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(engine_->Count(kMsgHideWindow), 1u);
}

TEST_F(EnterGameStateTest, TimersFollowTheSettings) {
  StartEngine();  // no game: the pre-download check never runs
  engine_->Run([] {
    // One minute of refresh gives 60000 ms and five of update give 300000 ms; the pre-download
    // period follows as six minutes, beyond the end of this test.
    LauncherContext::Instance().serverSettings.RefreshInterval = 1;
    LauncherContext::Instance().serverSettings.UpdateInterval = 5;
  });
  Enter();
  // The refresh time is the process's, left by whatever ran before: a
  // minute on, the refresh is due in any case.
  engine_->AdvanceClock(60000);
  engine_->Tick();
  engine_->ClearMessages();

  // 50 seconds after the last refresh nothing is due. The next 10 seconds complete the minute, and
  // the second tick at the same time sends nothing because the first one recorded it.
  engine_->AdvanceClock(50000);
  engine_->Tick();
  EXPECT_EQ(engine_->Count(kMsgRebuildPages), 0u);
  engine_->AdvanceClock(10000);
  engine_->Tick();
  engine_->Tick();
  EXPECT_EQ(engine_->Count(kMsgRebuildPages), 1u);
  EXPECT_TRUE(made_.ids().empty());

  // Five minutes after entering: the launcher check replaces the state.
  engine_->AdvanceClock(180000);
  engine_->Tick();
  Settle();
  ASSERT_EQ(made_.ids(), (std::vector<StateId>{kPrepareStateId}));
  EXPECT_EQ(made_.records()[0].mode, kLauncherUpdateMode);
  EXPECT_EQ(CurrentId(), kPrepareStateId);
  EXPECT_TRUE(Pages(*engine_).empty());
}

TEST_F(EnterGameStateTest, OffersTheNextVersionWithItsSize) {
  struct Case {
    const char* name;
    std::string remote;
    int32_t patchOption;
    uint64_t size;
    size_t startButtonRefreshes;
  };
  // The changed "b.pak" counts 2 bytes as a patch or 4 whole, and the added "c.pak" 4 either way:
  // 6 or 8. When the remote version differs from the installed one, the start button is refreshed
  // as well.
  const std::vector<Case> cases = {
      {"patched, game current", kLocal, 2, 2 + 4, 0},
      {"whole files, game current", kLocal, 0, 4 + 4, 0},
      {"the next version is out", kNext, 2, 2 + 4, 1},
  };
  InstallGame(kLocal, LocalFiles());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeChain(c.remote);
    StartEngine();
    const int32_t patchOption = c.patchOption;
    engine_->Run([patchOption] { LauncherContext::Instance().directoryOptions.patchOption = patchOption; });
    EnterAndCheck();

    LauncherContext& context = LauncherContext::Instance();
    EXPECT_EQ(Pages(*engine_), (PageList{{1, 0}}));
    EXPECT_EQ(context.preDownload.preDownloadSize.load(), c.size);
    EXPECT_EQ(context.preDownload.GetWantedPreDownloadVersion(), kNext);
    EXPECT_EQ(context.GetRemoteGameVersion(), c.remote);
    EXPECT_EQ(engine_->Count(kMsgRefreshStartButton), c.startButtonRefreshes);
    // "a.pak" has the same MD5 in both versions, so it is left out of the update.
    const VersionMap update = TableCopy(*engine_, VersionTable::kUpdatePreDownload);
    EXPECT_EQ(update.size(), 2u);
    EXPECT_TRUE(update.count("b.pak") && update.count("c.pak"));
    EXPECT_EQ(preDownloadsMade_.load(), 0);
    engine_.reset();
  }
}

TEST_F(EnterGameStateTest, AMissingPatchListCountsWholeFilesNotAnOlderList) {
  InstallGame(kLocal, LocalFiles());
  ServeChain(kLocal);
  // The server answers with a page that is not JSON, as opposed to a failed request; the chain
  // must still reach the offer.
  Serve(std::string("pre/patchs/") + kLocal + "/patch_list.txt", "<html>gone</html>");
  StartEngine();
  // What an earlier check left: a patch of 1 byte for "b.pak".
  engine_->Run([] { LauncherContext::Instance().versionTable(VersionTable::kPreDownloadPatch) = {{"b.pak", {"", 1}}}; });
  EnterAndCheck();
  EXPECT_EQ(Pages(*engine_), (PageList{{1, 0}}));
  // Had the old list stayed in use, "b.pak" would count 1 byte and the total would be 5. Both
  // files count whole here, and the stale table is emptied.
  EXPECT_EQ(LauncherContext::Instance().preDownload.preDownloadSize.load(), 4u + 4u);
  EXPECT_TRUE(TableCopy(*engine_, VersionTable::kPreDownloadPatch).empty());
}

TEST_F(EnterGameStateTest, AFailedGateLeavesTheDirectorysPreDownloadServers) {
  InstallGame(kLocal, LocalFiles());
  ServeChain(kLocal);
  fs::remove(SuiteContentServer::File(folder_ + "/gate/pre_download"));  // 404
  // ServeChain leaves the directory's pre-download list empty because the gate names the server.
  // Here the roles are swapped, so the offer can only come from the directory.
  Serve("gate/get/urls", DirectoryReply({Url("dl")}, {Url("pre")}));
  StartEngine();
  EnterAndCheck();
  EXPECT_EQ(Pages(*engine_), (PageList{{1, 0}}));
  EXPECT_EQ(LauncherContext::Instance().preDownload.GetWantedPreDownloadVersion(), kNext);
}

TEST_F(EnterGameStateTest, NoOfferWithoutANewerVersionOrWhenItIsComplete) {
  struct Case {
    const char* name;
    std::string preVersion;
    Files preFiles;
    bool completeFolder;
    PageList pages;
  };
  // In the first case the files differ but the version does not, and the version decides. In the
  // other two the version is newer, but either a complete folder or identical files leave nothing
  // to fetch.
  const std::vector<Case> cases = {
      {"the installed version", kLocal, NextFiles(), false, {{0, 0}}},
      {"already pre-downloaded", kNext, NextFiles(), true, {{3, 0}}},
      {"nothing differs", kNext, LocalFiles(), false, {{3, 0}}},
  };
  InstallGame(kLocal, LocalFiles());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the complete folder of the second case would still be there for the third,
    // which must reach its result by comparing files.
    fs::remove_all(scratch_.Path("update"));
    if (c.completeFolder) {
      WriteFileForTest(scratch_.Path(std::string("update/predownload/") + kNext + "/predownload_version_map.txt"),
                       MapText(kNext, c.preFiles, /*versionEntry=*/true));
    }
    ServeChain(kLocal);
    // Replaces the map from ServeChain and uses the "list" layout, so both layouts pass through
    // the chain across these tests.
    Serve("pre/version_map.txt", MapText(c.preVersion, c.preFiles));
    StartEngine();
    EnterAndCheck();
    EXPECT_EQ(Pages(*engine_), c.pages);
    EXPECT_EQ(preDownloadsMade_.load(), 0);
    engine_.reset();
  }
}

TEST_F(EnterGameStateTest, AResumedPreDownloadStartsWithoutAsking) {
  InstallGame(kLocal, LocalFiles());
  ServeChain(kLocal);
  StartEngine();
  // This flag stands for the player's earlier request, so the pre-download begins at once and no
  // page is sent to ask again.
  LauncherContext::Instance().preDownload.resumePreDownload = true;
  EnterAndCheck();
  EXPECT_EQ(preDownloadsMade_.load(), 1);
  EXPECT_TRUE(LauncherContext::Instance().GetPreDownloadStateInfo().present);
  EXPECT_TRUE(Pages(*engine_).empty());
}

TEST_F(EnterGameStateTest, RepliesOfTheWrongShapeEndTheChainQuietly) {
  struct Case {
    const char* name;
    std::string remoteMap;  // "" keeps the good one
    std::string preMap;     // "" keeps the good one
  };
  // The first five end the chain at the game's own map, the rest at the pre-download map.
  // "1_2_3/../../x" and "10077_6_3x" begin like valid versions, so they pass only if the whole
  // text is not checked.
  const std::vector<Case> cases = {
      {"remote map an array", "[1, 2]", ""},
      {"remote map a string", "\"10077_6_3\"", ""},
      {"remote version an array", R"({"version": [1], "list": {}})", ""},
      {"remote md5 an object", R"({"version": {"md5": {}}, "list": {}})", ""},
      {"remote not JSON", "<html>", ""},
      {"pre map a number", "", "17"},
      {"pre version climbs out", "", R"({"version": "1_2_3/../../x", "list": {}})"},
      {"pre version with a tail", "", R"({"version": {"md5": "10077_6_3x", "size": 0}, "list": {}})"},
      {"pre version a blank", "", R"({"version": " ", "list": {}})"},
  };
  InstallGame(kLocal, LocalFiles());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeChain(kLocal);
    if (!c.remoteMap.empty()) Serve("dl/version_map.txt", c.remoteMap);
    if (!c.preMap.empty()) Serve("pre/version_map.txt", c.preMap);
    StartEngine();
    EnterAndCheck();
    EXPECT_TRUE(Pages(*engine_).empty());
    // A rejected version leaves no trace: nothing is wanted, the remote version still equals the
    // installed one, and the pre-download table stays empty.
    EXPECT_EQ(LauncherContext::Instance().preDownload.GetWantedPreDownloadVersion(), "");
    EXPECT_EQ(LauncherContext::Instance().GetRemoteGameVersion(), kLocal);
    EXPECT_TRUE(TableCopy(*engine_, VersionTable::kRemotePreDownload).empty());
    // The chain is over: the state ticks on.
    engine_->Tick();
    EXPECT_EQ(CurrentId(), kEnterGameStateId);
    engine_.reset();
  }
}

TEST_F(EnterGameStateTest, ARunningPreDownloadKeepsItsServers) {
  InstallGame(kLocal, LocalFiles());
  ServeChain(kNext);
  StartEngine();
  // Makes the pre-download state first, since the chain spares the server lists only while such a
  // state exists.
  LauncherContext::Instance().StartPreDownload();
  Settle();
  ASSERT_TRUE(LauncherContext::Instance().GetPreDownloadStateInfo().present);
  // An address that none of the served replies contains, so finding it again after the check
  // proves the list was put back.
  const std::vector<std::string> preServers = {"https://127.0.0.1:1/predownload/"};
  engine_->Run([preServers] { DownloadManager::Instance().dlcUrls = preServers; });
  EnterAndCheck();

  // The chain ran as far as the game's own map, and no further.
  EXPECT_EQ(engine_->Count(kMsgRefreshStartButton), 1u);
  EXPECT_TRUE(Pages(*engine_).empty());
  std::vector<std::string> dlc;
  // The list is read inside an engine task, as it was set, and not from the test's thread.
  engine_->Run([&] { dlc = DownloadManager::Instance().dlcUrls; });
  EXPECT_EQ(dlc, preServers);
}

TEST_F(EnterGameStateTest, NoCheckUntilAGameIsInstalled) {
  ServeChain(kLocal);
  StartEngine();
  EnterAndCheck();
  engine_->Tick();
  EXPECT_TRUE(Pages(*engine_).empty());
  EXPECT_EQ(engine_->Count(kMsgRefreshStartButton), 0u);

  // The time was not recorded: the next tick with a version checks.
  InstallGame(kLocal, LocalFiles());
  // Makes the context pick up the newly installed version. The clock is not advanced, so the check
  // on the next tick shows that the skipped one left its timer due.
  engine_->Run([] { LauncherContext::Instance().ReadGameVersion(); });
  engine_->Tick();
  EXPECT_EQ(Pages(*engine_), (PageList{{1, 0}}));
}

}  // namespace
