/*
 * Runs the state against local HTTP servers and checks what it leaves behind: the remote table,
 * the temporary map file, the version texts, the window messages and the state it switches to.
 * SetState drives the whole request, so a test can examine the results straight after it and needs
 * one Tick for the switch. Recording factories stand in for the following states, which keeps
 * those from running and lets a test read the failure that was handed over. Content comes from one
 * server shared by the suite, while the test of failing requests starts its own fault server.
 */
#include "update/request_remote_state.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/version_states_for_tests.h"

namespace {

namespace fs = std::filesystem;

// 32 characters of hex digits, the form of an MD5 digest, so these entries are not refused for a
// malformed digest.
const std::string kMd5A(32, 'a');
const std::string kMd5B(32, 'b');

// A game map as the servers write it: the version among the entries.
const std::string kGameMap = R"({"version": {"md5": "10077_5_4"},
  "ZELT.exe": {"md5": ")" + kMd5A + R"(", "size": 1024},
  "ZELT_Data/level0": {"md5": ")" + kMd5B + R"(", "size": 2147483647}})";
// A launcher map as the version-map tool writes it.
const std::string kLauncherMap = R"({"version": "2.0.1", "list": {"launcher.exe": {"md5": ")" + kMd5A +
                                 R"(", "size": 77}}})";

// The scratch folder is declared before the directory guard, which needs its path; members are
// destroyed in reverse order, so the guard goes first. Relative paths such as
// "game/tmp_version_map.txt" therefore resolve inside the scratch folder during a test.
class RequestRemoteStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SuiteContentServer::Start(); }
  static void TearDownTestSuite() { SuiteContentServer::Stop(); }

  RequestRemoteStateTest() : inside_(scratch_.path()) {
    InstallRecordingFactories(&made_);
    fs::create_directories(scratch_.Path("game"));
  }

  // A fatal failure in SetUp makes GoogleTest skip the test body, so a server that did not start
  // is reported once with its reason and not as a string of failed requests.
  void SetUp() override { ASSERT_TRUE(SuiteContentServer::started()) << SuiteContentServer::error(); }

  // The servers' folder of this test: `folder` below the served root.
  void Serve(const std::string& folder, const std::string& file, const std::string& text) {
    // The file has to be in place before the state is entered, since the request runs during
    // SetState.
    WriteFileForTest(SuiteContentServer::File(folder + "/" + file), text);
    UseDownloadServers(engine_, {SuiteContentServer::BaseUrl(folder)});
  }


  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  EngineDriverForTests engine_;
  StateRecorder made_;
};

// Follows a valid game map through each place it has to reach, then checks that one tick leads to
// the version check in the same mode.
TEST_F(RequestRemoteStateTest, GameMapIsTakenKeptAndHandedToTheVersionCheck) {
  Serve("game_map", "version_map.txt", kGameMap);
  engine_.SetState(std::make_unique<RequestRemoteState>(kGameUpdateMode));

  std::string error;
  VersionMap expected;
  ASSERT_TRUE(ParseVersionMap(kGameMap, &expected, &error)) << error;
  EXPECT_EQ(expected, TableCopy(engine_, VersionTable::kRemoteGame));
  // 2147483647 is the largest int32_t value, so this shows that a size at that limit is neither
  // refused nor changed.
  EXPECT_EQ(2147483647, TableCopy(engine_, VersionTable::kRemoteGame)["ZELT_Data/level0"].size);
  EXPECT_EQ(kGameMap, ReadFileForTest(scratch_.Path("game/tmp_version_map.txt")));
  LauncherContext& context = LauncherContext::Instance();
  EXPECT_EQ("10077_5_4", context.GetRemoteGameVersion());
  EXPECT_EQ("10077_5_4", context.GetRemoteMapVersion());

  const std::vector<RecordedMessage> messages = engine_.AllMessages();
  // Exactly two messages are expected, and they are read before the tick: the refresh sent ahead
  // of the request and the progress sent after it.
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(kMsgRefresh, messages[0].message);
  EXPECT_EQ(kMsgCheckProgress, messages[1].message);
  EXPECT_EQ(0, messages[1].wParam);
  EXPECT_EQ(95, messages[1].lParam);

  engine_.Tick();
  EXPECT_EQ((std::vector<MadeState>{{kCheckVersionStateId, kGameUpdateMode}}), MadeStates(made_));
}

TEST_F(RequestRemoteStateTest, LauncherMapLeavesTheGameVersionAlone) {
  Serve("launcher_map", "launcher_version_map.txt", kLauncherMap);
  // A game version is stored beforehand, so that an overwrite by the launcher map's "2.0.1" would
  // show up below; that text may only become the map version.
  engine_.Run([] { LauncherContext::Instance().SetRemoteGameVersion("10077_5_3"); });
  engine_.SetState(std::make_unique<RequestRemoteState>(kLauncherUpdateMode));

  EXPECT_EQ(1u, TableCopy(engine_, VersionTable::kRemoteLauncher).count("launcher.exe"));
  EXPECT_EQ(kLauncherMap, ReadFileForTest(scratch_.Path("tmp_launcher_version_map.txt")));
  EXPECT_EQ("10077_5_3", LauncherContext::Instance().GetRemoteGameVersion());
  EXPECT_EQ("2.0.1", LauncherContext::Instance().GetRemoteMapVersion());
  engine_.Tick();
  EXPECT_EQ((std::vector<MadeState>{{kCheckVersionStateId, kLauncherUpdateMode}}), MadeStates(made_));
}

TEST_F(RequestRemoteStateTest, AnswerThatIsNoSafeVersionMapFailsWithTheAnswerAsDetail) {
  struct Case {
    std::string answer;
    std::string errorStart;
  };
  // The cases go through the checks in turn: text that is no map, an empty answer, a path climbing
  // out of its folder, an absolute path, a malformed digest, and a bad version text in both the
  // game and the launcher form of a map.
  const Case cases[] = {
      {"<html>busy</html>", "Load Failed:"},
      {"", "Load Failed:"},
      {R"({"../../launcher.exe": {"md5": ")" + kMd5A + R"(", "size": 1}})", "Load Failed:entry \"../../launcher.exe\""},
      {R"({"/etc/passwd": {"md5": ")" + kMd5A + R"(", "size": 1}})", "Load Failed:entry \"/etc/passwd\""},
      {R"({"a.pak": {"md5": "../../x", "size": 1}})", "Load Failed:entry \"a.pak\""},
      {R"({"version": {"md5": "../predownload"}, "a.pak": {"md5": ")" + kMd5A + R"(", "size": 1}})",
       "Load Failed:the version text is not a plain folder name"},
      {R"({"version": "1.0/../..", "list": {}})", "Load Failed:the version text is not a plain folder name"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a folder of its own ("bad_0", "bad_1" and so on), so no case can be answered
    // with the file of an earlier one.
    const std::string folder = "bad_" + std::to_string(n++);
    Serve(folder, "version_map.txt", c.answer);
    engine_.Run([] {
      // The table starts with a known entry, because an empty one could not show whether a refused
      // map had cleared it.
      LauncherContext::Instance().versionTable(VersionTable::kRemoteGame) = {{"kept.pak", {kMd5A, 1}}};
    });
    engine_.SetState(std::make_unique<RequestRemoteState>(kGameUpdateMode));
    engine_.Tick();

    ASSERT_FALSE(FailuresOf(made_).empty()) << c.answer;
    const StateFailure failure = FailuresOf(made_).back();
    // The request itself succeeded, so no error code is recorded; a refused map is described by
    // its texts alone.
    EXPECT_EQ(0, failure.errorCode) << c.answer;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the expected prefix.
    EXPECT_EQ(0u, failure.errorText.rfind(c.errorStart, 0)) << failure.errorText;
    EXPECT_EQ(c.answer, failure.errorDetail);
    EXPECT_EQ("", failure.thirdText);
    EXPECT_TRUE(failure.showDialog);
    EXPECT_EQ((MadeState{kExceptionStateId, kGameUpdateMode}), MadeStates(made_).back());
    // Nothing of a refused map is kept.
    EXPECT_FALSE(fs::exists(scratch_.Path("game/tmp_version_map.txt"))) << c.answer;
    EXPECT_EQ(VersionMap({{"kept.pak", {kMd5A, 1}}}), TableCopy(engine_, VersionTable::kRemoteGame));
    EXPECT_EQ("", LauncherContext::Instance().GetRemoteGameVersion());
  }
}

TEST_F(RequestRemoteStateTest, MapThatCannotBeKeptFailsTheState) {
  // With the folder gone the temporary file cannot be created. The map itself is valid, so the
  // state gets past the parsing and version checks and fails at the write.
  fs::remove_all(scratch_.Path("game"));
  Serve("no_game_folder", "version_map.txt", kGameMap);
  engine_.SetState(std::make_unique<RequestRemoteState>(kGameUpdateMode));
  engine_.Tick();
  ASSERT_EQ(1u, FailuresOf(made_).size());
  EXPECT_EQ("Save Failed:game/tmp_version_map.txt", FailuresOf(made_)[0].errorText);
}

// Both servers answer 404 to everything, and the same failure is run once in each mode to show
// where each one leads.
TEST_F(RequestRemoteStateTest, RequestFailingOnEveryServerFailsTheMode) {
  ScratchFolder faultRoot;
  FaultServer faults;
  fs::create_directories(faultRoot.Path("root"));
  ASSERT_TRUE(faults.Start(faultRoot.Path("root"), faultRoot.Path("state"))) << faults.error();
  struct Case {
    UpdateMode mode;
    MadeState next;
  };
  const Case cases[] = {
      {kGameUpdateMode, {kExceptionStateId, kGameUpdateMode}},
      // A failed launcher check never keeps the player from the game.
      {kLauncherUpdateMode, {kEnterGameStateId, kGameUpdateMode}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(faults.SetRules(R"([{"fault": "status", "status": 404}])"));
    UseDownloadServers(engine_, {faults.Url("one/"), faults.Url("two/")});
    engine_.SetState(std::make_unique<RequestRemoteState>(c.mode));
    engine_.Tick();
    EXPECT_EQ(c.next, MadeStates(made_).back()) << "mode " << c.mode;
  }
  // Only the game mode run records a failure, since the launcher mode run goes to the enter-game
  // factory, which takes none.
  ASSERT_EQ(1u, FailuresOf(made_).size());
  const StateFailure failure = FailuresOf(made_)[0];
  EXPECT_EQ(-2, failure.errorCode);
  EXPECT_EQ("Request Failed:404", failure.errorText);
  // The detail is the URL on the second server, the last one in the list, and it names the game
  // map because the recorded failure came from game mode.
  EXPECT_EQ(faults.Url("two/version_map.txt"), failure.errorDetail);
  EXPECT_FALSE(fs::exists(scratch_.Path("game/tmp_version_map.txt")));
  // Three attempts on each of the two servers, for each mode.
  EXPECT_EQ(12u, faults.WaitForLog(12).size());
}

}  // namespace
