/*
 * Runs RequestPatchState on a driven engine against test servers and checks what lands in the
 * patch table and which state follows. The fixture installs recording factories, so a hand-over
 * shows up in made_ without a real download state. A typical case publishes a list in a server
 * folder, points the download servers there, plants versions and stale table entries, enters the
 * state, looks at the table and only then ticks. The last test puts two real factories back to run
 * the chain from the remote map onwards.
 */
#include "update/request_patch_state.h"

#include "update/check_version_state.h"
#include "update/request_remote_state.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/free_space.h"
#include "core/launcher_context.h"
#include "core/version_map.h"
#include "net/download_manager.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/version_states_for_tests.h"

namespace {

namespace fs = std::filesystem;

// Must stay above kPatchList, which is built from it: constants of one file are initialized in the
// order of their definition.
const std::string kMd5A(32, 'a');
const std::string kPatchList =
    R"({"ZELT_Data/level0": {"md5": ")" + kMd5A + R"(", "size": 5000}, "ZELT.exe": {"md5": ")" + kMd5A +
    R"(", "size": 40}})";

class RequestPatchStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SuiteContentServer::Start(); }
  static void TearDownTestSuite() { SuiteContentServer::Stop(); }

  // The body runs after the members are built, so made_ already exists when its address is handed
  // over.
  RequestPatchStateTest() : inside_(scratch_.path()) { InstallRecordingFactories(&made_); }

  // The suite's server starts once for all tests; a fatal assertion here keeps a test body from
  // running without it.
  void SetUp() override { ASSERT_TRUE(SuiteContentServer::started()) << SuiteContentServer::error(); }

  // Plants a stale entry in both patch tables as well, so that an empty or exact table afterwards
  // proves the state cleared it on entry.
  void SetVersions(const std::string& game, const std::string& launcher) {
    engine_.Run([game, launcher] {
      LauncherContext& context = LauncherContext::Instance();
      context.SetLocalGameVersion(game);
      context.SetLauncherVersion(launcher);
      // What an earlier run left in both patch tables.
      context.versionTable(VersionTable::kGamePatch) = {{"stale.pak", {kMd5A, 1}}};
      context.versionTable(VersionTable::kLauncherPatch) = {{"stale.dll", {kMd5A, 1}}};
    });
  }

  // Order matters: inside_ is built from scratch_'s path, and since members are destroyed in
  // reverse, it is gone before the folder object is.
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  EngineDriverForTests engine_;
  StateRecorder made_;
};

TEST_F(RequestPatchStateTest, PatchListOfTheLocalVersionFillsThePatchTable) {
  struct Case {
    UpdateMode mode;
    std::string gameVersion;
    std::string launcherVersion;
    std::string folder;  // on the servers, below "patchs"
    VersionTable table;
  };
  const Case cases[] = {
      // The game version names its folder unchanged, the launcher's with "_".
      {kGameUpdateMode, "10077_5_3", "1.0.0", "10077_5_3", VersionTable::kGamePatch},
      {kLauncherUpdateMode, "10077_5_3", "1.2.3", "1_2_3", VersionTable::kLauncherPatch},
  };
  for (const Case& c : cases) {
    // A server folder for each case, so a request built from the wrong version finds no list of
    // the other case.
    const std::string servers = "lists_" + c.folder;
    WriteFileForTest(SuiteContentServer::File(servers + "/patchs/" + c.folder + "/patch_list.txt"), kPatchList);
    UseDownloadServers(engine_, {SuiteContentServer::BaseUrl(servers)});
    SetVersions(c.gameVersion, c.launcherVersion);
    engine_.ClearMessages();
    // The request blocks inside OnEnter, so the table can be checked before the first tick.
    engine_.SetState(std::make_unique<RequestPatchState>(c.mode));

    VersionMap expected;
    std::string error;
    ASSERT_TRUE(ParseVersionMap(kPatchList, &expected, &error)) << error;
    EXPECT_EQ(expected, TableCopy(engine_, c.table)) << c.folder;
    EXPECT_TRUE(engine_.AllMessages().empty());
    engine_.Tick();
    // made_ gathers the states of both cases, hence only the last one is compared.
    EXPECT_EQ((MadeState{kDownloadFilesStateId, c.mode}), MadeStates(made_).back());
  }
}

TEST_F(RequestPatchStateTest, MissingOrRefusedListLeavesTheTableEmptyAndGoesOnToTheDownload) {
  struct Case {
    std::string list;  // "" : the servers have none
  };
  // The first two cases give no usable list at all. The last two are well-formed maps whose single
  // entry cannot be used, one for its path and one for its short md5, so nothing remains for the
  // table.
  const Case cases[] = {
      {""},
      {"not a map"},
      {R"({"../ZELT.exe": {"md5": ")" + kMd5A + R"(", "size": 40}})"},
      {R"({"ZELT.exe": {"md5": "0123", "size": 40}})"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives a fresh folder, so a list written for one case is never served to another.
    const std::string servers = "refused_" + std::to_string(n++);
    if (!c.list.empty()) {
      WriteFileForTest(SuiteContentServer::File(servers + "/patchs/10077_5_3/patch_list.txt"), c.list);
    }
    UseDownloadServers(engine_, {SuiteContentServer::BaseUrl(servers)});
    SetVersions("10077_5_3", "1.0.0");
    engine_.SetState(std::make_unique<RequestPatchState>(kGameUpdateMode));
    EXPECT_TRUE(TableCopy(engine_, VersionTable::kGamePatch).empty()) << c.list;
    engine_.Tick();
    EXPECT_EQ((MadeState{kDownloadFilesStateId, kGameUpdateMode}), MadeStates(made_).back()) << c.list;
  }
}

// An entry that cannot be used is left out by itself, with a trace line:
// its file comes whole, the others still by their patches.
TEST_F(RequestPatchStateTest, AnEntryThatCannotBeUsedIsLeftOutAlone) {
  // The usable entry stands last, so the test also shows that reading goes on after two dropped
  // ones.
  const std::string list = R"({"../../escape.dll": {"md5": ")" + kMd5A + R"(", "size": 40}, )" +
                           R"("ZELT.exe": {"md5": "0123", "size": 40}, )" +
                           R"("ZELT_Data/level0": {"md5": ")" + kMd5A + R"(", "size": 5000}})";
  WriteFileForTest(SuiteContentServer::File("one_bad/patchs/10077_5_3/patch_list.txt"), list);
  UseDownloadServers(engine_, {SuiteContentServer::BaseUrl("one_bad")});
  SetVersions("10077_5_3", "1.0.0");
  engine_.SetState(std::make_unique<RequestPatchState>(kGameUpdateMode));

  EXPECT_EQ(VersionMap({{"ZELT_Data/level0", {kMd5A, 5000}}}), TableCopy(engine_, VersionTable::kGamePatch));
  // The path is relative and so depends on the current directory that inside_ set.
  const std::string trace = ReadFileForTest("save/dltrace.log");
  EXPECT_NE(trace.find("patch list entry left out: entry \"../../escape.dll\" is not a relative path"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("patch list entry left out: entry \"ZELT.exe\" has no md5"), std::string::npos) << trace;
  engine_.Tick();
  EXPECT_EQ((MadeState{kDownloadFilesStateId, kGameUpdateMode}), MadeStates(made_).back());
}

TEST_F(RequestPatchStateTest, VersionThatNamesNoPlainFolderAsksNothing) {
  // Declared before the server that uses it, so the folder outlives the server.
  ScratchFolder faultRoot;
  FaultServer faults;
  fs::create_directories(faultRoot.Path("root"));
  ASSERT_TRUE(faults.Start(faultRoot.Path("root"), faultRoot.Path("state"))) << faults.error();
  UseDownloadServers(engine_, {faults.BaseUrl()});
  // The launcher version stays valid throughout; in game mode the folder comes from the game
  // version alone.
  const std::string versions[] = {"../../10077_5_3", "10077/5", ""};
  for (const std::string& version : versions) {
    SetVersions(version, "1.0.0");
    engine_.SetState(std::make_unique<RequestPatchState>(kGameUpdateMode));
    EXPECT_TRUE(TableCopy(engine_, VersionTable::kGamePatch).empty());
    engine_.Tick();
    EXPECT_EQ((MadeState{kDownloadFilesStateId, kGameUpdateMode}), MadeStates(made_).back()) << version;
  }
  // One wait after the loop covers all the versions: a request from any of them would have left a
  // log line. The 300 ms leave time for a late one.
  EXPECT_TRUE(faults.WaitForLog(1, std::chrono::milliseconds(300)).empty());
}

TEST_F(RequestPatchStateTest, GameUpdateRunsFromTheRemoteMapThroughTheCheckToThePatchList) {
  ScopedFreeSpaceHooks space;
  // Exactly the required amount, so the run also shows that the limit itself is enough.
  space.SetAvailable(kRequiredFreeBytes);
  fs::create_directories(scratch_.Path("game"));
  const std::string md5B(32, 'b');
  // The "version" entry carries the remote game version in its md5 field. ZELT.exe matches the
  // local table set below, while level0 differs in both md5 and size (6000 against 5000).
  const std::string remoteMap = R"({"version": {"md5": "10077_5_4"}, "ZELT.exe": {"md5": ")" + kMd5A +
                                R"(", "size": 40}, "ZELT_Data/level0": {"md5": ")" + md5B + R"(", "size": 6000}})";
  WriteFileForTest(SuiteContentServer::File("chain/version_map.txt"), remoteMap);
  WriteFileForTest(SuiteContentServer::File("chain/patchs/10077_5_3/patch_list.txt"), kPatchList);
  UseDownloadServers(engine_, {SuiteContentServer::BaseUrl("chain")});
  // Only these two factories become real again. The download factory still records, which ends the
  // chain there.
  GetStateFactories().checkVersion = [](UpdateMode mode) { return std::make_unique<CheckVersionState>(mode); };
  GetStateFactories().requestPatch = [](UpdateMode mode) { return std::make_unique<RequestPatchState>(mode); };
  engine_.Run([] {
    LauncherContext& context = LauncherContext::Instance();
    context.SetLocalGameVersion("10077_5_3");
    context.versionTable(VersionTable::kLocalGame) = {{"ZELT.exe", {kMd5A, 40}},
                                                     {"ZELT_Data/level0", {kMd5A, 5000}}};
  });

  engine_.SetState(std::make_unique<RequestRemoteState>(kGameUpdateMode));
  ASSERT_TRUE(engine_.TickUntil([] { return CurrentId() == kDownloadFilesStateId; }));

  // The check and patch states came from real factories and left no record, so the whole list is
  // just the download state.
  EXPECT_EQ((std::vector<MadeState>{{kDownloadFilesStateId, kGameUpdateMode}}), MadeStates(made_));
  // Only the changed file is to be updated; neither the equal ZELT.exe nor the "version" entry
  // appears.
  EXPECT_EQ(VersionMap({{"ZELT_Data/level0", {md5B, 6000}}}), TableCopy(engine_, VersionTable::kUpdateGame));
  // The patch list is taken whole, with both its entries, although only one file needs an update.
  EXPECT_EQ(2u, TableCopy(engine_, VersionTable::kGamePatch).size());
  // The saved copy is the server's answer byte for byte, not a map written out anew.
  EXPECT_EQ(remoteMap, ReadFileForTest(scratch_.Path("game/tmp_version_map.txt")));
  EXPECT_EQ("10077_5_4", LauncherContext::Instance().GetRemoteGameVersion());
  EXPECT_EQ((std::vector<int64_t>{95, 100}), engine_.CheckProgress());
}

}  // namespace
