/*
 * Drives CheckVersionState through a test engine and checks which state follows, what is left on
 * disk and what the version tables hold. The fixture works inside a scratch folder, swaps the
 * state factories for recording ones and collects free-space questions so that a test can answer
 * them itself. Tests put files, versions and options in place first, because CheckAndTick fills
 * the tables, enters the state and runs the tick that takes the decision. Where work passes
 * between thread 0 and thread 1, they call Settle or TickUntil before looking at the outcome.
 */
#include "update/check_version_state.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_hooks.h"
#include "core/free_space.h"
#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/version_states_for_tests.h"

namespace {

namespace fs = std::filesystem;

// Three digests that differ from one another. A path that goes from kMd5A locally to kMd5B
// remotely counts as changed even when the size stays 3.
const std::string kMd5A(32, 'a');
const std::string kMd5B(32, 'b');
const std::string kMd5C(32, 'c');

// What a remote game map of version 10077_5_4 with the given entries looks
// like on disk (the "version" entry among the files, as the servers write it).
std::string GameMapText(const VersionMap& files) {
  // The version entry comes first so that each file can simply be appended with a leading comma,
  // and an empty map still gives valid JSON. Paths are inserted unescaped, so they must not hold
  // quotes or backslashes.
  std::string text = R"({"version": {"md5": "10077_5_4"})";
  for (const auto& [path, entry] : files) {
    text += ", \"" + path + "\": {\"md5\": \"" + entry.md5 + "\", \"size\": " + std::to_string(entry.size) + "}";
  }
  return text + "}";
}

// Lets a table be written as nested braces inside an EXPECT_EQ: the call's parentheses keep the
// macro from splitting its arguments at the commas.
VersionMap Map(std::initializer_list<std::pair<const std::string, VersionFileEntry>> entries) {
  return VersionMap(entries);
}

class CheckVersionStateTest : public ::testing::Test {
 protected:
  CheckVersionStateTest() : inside_(scratch_.path()) {
    InstallRecordingFactories(&made_);
    // Exactly the required amount counts as enough, so a test sees a question only after lowering
    // this value.
    space_.SetAvailable(kRequiredFreeBytes);
    GetFreeSpaceHooks().askPlayer = [this](FreeSpaceBox box) {
      std::lock_guard<std::mutex> lock(boxesMutex_);
      boxes_.push_back(std::move(box));
    };
    fs::create_directories(scratch_.Path("game"));
    fs::create_directories(scratch_.Path("update"));
  }

  // Sets the tables on thread 1, enters a CheckVersionState and ticks once.
  void CheckAndTick(UpdateMode mode, const VersionMap& local, const VersionMap& remote) {
    // Only the mode's local and remote tables are replaced; versions, options and the other tables
    // stay as the test left them. This must be done before SetState, because OnEnter compares the
    // two tables at once.
    engine_.Run([&] {
      LauncherContext& context = LauncherContext::Instance();
      const bool game = mode != kLauncherUpdateMode;
      context.versionTable(game ? VersionTable::kLocalGame : VersionTable::kLocalLauncher) = local;
      context.versionTable(game ? VersionTable::kRemoteGame : VersionTable::kRemoteLauncher) = remote;
    });
    engine_.SetState(std::make_unique<CheckVersionState>(mode));
    // OnEnter has set result to 1, so this first tick already decides. Only a skin reload puts the
    // switch off until later.
    engine_.Tick();
  }


  // Returns a copy taken under the lock, so a test can run a box's callback without holding
  // boxesMutex_.
  std::vector<FreeSpaceBox> Boxes() {
    std::lock_guard<std::mutex> lock(boxesMutex_);
    return boxes_;
  }

  // Waits until what thread 0 and thread 1 were handed so far has run.
  void Settle() {
    // The order matters: work on thread 0 may post to thread 1, so thread 0 is drained first and
    // the empty task then queues behind whatever it posted.
    engine_.AllMessages();
    engine_.Run([] {});
  }

  bool Exists(const std::string& relative) const { return fs::exists(scratch_.Path(relative)); }

  // Declaration order counts here. inside_ is built from scratch_.path(), and as members are
  // destroyed in reverse, engine_ goes before the hooks, boxes and mutex that its work may still
  // use.
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  ScopedFreeSpaceHooks space_;
  std::mutex boxesMutex_;
  std::vector<FreeSpaceBox> boxes_;
  EngineDriverForTests engine_;
  StateRecorder made_;
};

TEST_F(CheckVersionStateTest, EqualMapsFinaliseTheInstalledMapAndEnterTheGame) {
  const VersionMap files = Map({{"a.pak", {kMd5A, 3}}});
  // The installed map starts one version behind, so reading 10077_5_4 at the end shows both that
  // it was replaced and that the version was read again.
  WriteFileForTest(scratch_.Path("game/version_map.txt"), R"({"version": {"md5": "10077_5_3"}})");
  WriteFileForTest(scratch_.Path("game/tmp_version_map.txt"), GameMapText(files));
  WriteFileForTest(scratch_.Path("update/apply_list.txt"), R"({"version": "10077_5_4", "fileList": []})");

  // Only the remote table gets a "version" entry. The update table must still come out empty, so
  // the comparison may not take that entry for a file to fetch.
  VersionMap remote = files;
  remote["version"] = VersionFileEntry{"10077_5_4", 0};
  CheckAndTick(kGameUpdateMode, files, remote);

  EXPECT_EQ((std::vector<MadeState>{{kEnterGameStateId, kGameUpdateMode}}), MadeStates(made_));
  EXPECT_EQ(GameMapText(files), ReadFileForTest(scratch_.Path("game/version_map.txt")));
  EXPECT_FALSE(Exists("game/tmp_version_map.txt"));
  EXPECT_FALSE(Exists("update/apply_list.txt"));
  EXPECT_EQ("10077_5_4", LauncherContext::Instance().GetLocalGameVersion());
  EXPECT_TRUE(TableCopy(engine_, VersionTable::kUpdateGame).empty());
  EXPECT_EQ((std::vector<int64_t>{100}), engine_.CheckProgress());
  EXPECT_EQ(1u, engine_.Count(kMsgRefresh));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CheckVersionStateTest, ApplyRecordOfEveryChangedFileFinalisesWithoutFetching) {
  // The apply record is weighed against this version, which CheckAndTick does not set. With both
  // at 10077_5_4 the record's two paths leave the update table, which held the changed a.pak and
  // the new data/b.pak, and nothing remains to fetch.
  engine_.Run([] { LauncherContext::Instance().SetRemoteGameVersion("10077_5_4"); });
  WriteFileForTest(scratch_.Path("game/tmp_version_map.txt"), "{}");
  WriteFileForTest(scratch_.Path("update/apply_list.txt"),
                   R"({"version": "10077_5_4", "fileList": ["a.pak", "data/b.pak"]})");

  CheckAndTick(kGameUpdateMode, Map({{"a.pak", {kMd5A, 3}}}),
               Map({{"a.pak", {kMd5B, 3}}, {"data/b.pak", {kMd5C, 4}}}));

  EXPECT_EQ((std::vector<MadeState>{{kEnterGameStateId, kGameUpdateMode}}), MadeStates(made_));
  EXPECT_EQ("{}", ReadFileForTest(scratch_.Path("game/version_map.txt")));
  EXPECT_FALSE(Exists("update/apply_list.txt"));
}

TEST_F(CheckVersionStateTest, StaleApplyRecordIsDeletedAndEveryChangedFileFetched) {
  engine_.Run([] {
    LauncherContext& context = LauncherContext::Instance();
    context.SetLocalGameVersion("10077_5_3");
    context.SetRemoteGameVersion("10077_5_4");
    // A leftover from an earlier round: GoFetch has to reset the patch table before the next state
    // fills it.
    context.versionTable(VersionTable::kGamePatch)["old.pak"] = VersionFileEntry{kMd5A, 1};
  });
  WriteFileForTest(scratch_.Path("update/apply_list.txt"), R"({"version": "10077_5_2", "fileList": ["a.pak"]})");

  CheckAndTick(kGameUpdateMode, Map({{"a.pak", {kMd5A, 3}}, {"gone.pak", {kMd5A, 1}}}),
               Map({{"a.pak", {kMd5B, 3}}, {"data/b.pak", {kMd5C, 4}}}));

  EXPECT_FALSE(Exists("update/apply_list.txt"));
  // a.pak stays although the record names it, since a record for 10077_5_2 says nothing about
  // 10077_5_4. gone.pak exists only locally, so it belongs to the delete list and not here.
  EXPECT_EQ(Map({{"a.pak", {kMd5B, 3}}, {"data/b.pak", {kMd5C, 4}}}), TableCopy(engine_, VersionTable::kUpdateGame));
  EXPECT_TRUE(TableCopy(engine_, VersionTable::kGamePatch).empty());
  EXPECT_EQ((std::vector<MadeState>{{kRequestPatchStateId, kGameUpdateMode}}), MadeStates(made_));
}

TEST_F(CheckVersionStateTest, FilesToFetchLeadToThePatchListOrTheDownload) {
  struct Case {
    UpdateMode mode;
    int32_t patchOption;
    std::string version;  // the local game version, or the launcher version
    StateId next;
  };
  const Case cases[] = {
      {kGameUpdateMode, 2, "10077_5_3", kRequestPatchStateId},
      // A fresh install has nothing to patch from.
      {kGameUpdateMode, 2, "", kDownloadFilesStateId},
      {kGameUpdateMode, 0, "10077_5_3", kDownloadFilesStateId},
      {kLauncherUpdateMode, 1, "1.2.3", kRequestPatchStateId},
      {kLauncherUpdateMode, 0, "1.2.3", kDownloadFilesStateId},
  };
  for (const Case& c : cases) {
    engine_.Run([&c] {
      LauncherContext& context = LauncherContext::Instance();
      context.directoryOptions.patchOption = c.patchOption;
      // The other mode gets a version too. In the fresh-install row the launcher has "1.0.0", so
      // reading the wrong one of the two would lead to the patch list instead of the download.
      context.SetLocalGameVersion(c.mode == kGameUpdateMode ? c.version : "10077_5_3");
      context.SetLauncherVersion(c.mode == kLauncherUpdateMode ? c.version : "1.0.0");
    });
    CheckAndTick(c.mode, VersionMap(), Map({{"a.pak", {kMd5A, 3}}}));
    ASSERT_FALSE(MadeStates(made_).empty());
    // made_ keeps growing over the cases, so only the last entry belongs to this one.
    EXPECT_EQ((MadeState{c.next, c.mode}), MadeStates(made_).back())
        << "mode " << c.mode << ", option " << c.patchOption << ", version " << c.version;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CheckVersionStateTest, GameUpdateLeavesTheLauncherProgramOut) {
  engine_.Run([] { LauncherContext::Instance().directoryOptions.patchOption = 0; });
  CheckAndTick(kGameUpdateMode, VersionMap(), Map({{"ZELT.exe", {kMd5A, 3}}, {"launcher.exe", {kMd5B, 9}}}));
  EXPECT_EQ(Map({{"ZELT.exe", {kMd5A, 3}}}), TableCopy(engine_, VersionTable::kUpdateGame));
  EXPECT_EQ((std::vector<MadeState>{{kDownloadFilesStateId, kGameUpdateMode}}), MadeStates(made_));

  // A remote map that changes nothing else is finished without a download.
  CheckAndTick(kGameUpdateMode, Map({{"ZELT.exe", {kMd5A, 3}}}),
               Map({{"ZELT.exe", {kMd5A, 3}}, {"launcher.exe", {kMd5C, 9}}}));
  // launcher.exe was the only difference, so dropping it empties the update table. There is no
  // temporary map in this test; Finish then skips the replacement and still enters the game.
  EXPECT_EQ((MadeState{kEnterGameStateId, kGameUpdateMode}), MadeStates(made_).back());
}

TEST_F(CheckVersionStateTest, RemovedSkinArchiveIsDeletedAndTheSkinReloadedBeforeTheGame) {
  // Atomic because the reload runs on thread 0 while the test reads the count.
  std::atomic<int> reloads{0};
  GetEngineHooks().reloadSkinAndLanguage = [&reloads] { ++reloads; };
  WriteFileForTest(scratch_.Path("resources.zip"), "zip");
  WriteFileForTest(scratch_.Path("old.dll"), "dll");
  WriteFileForTest(scratch_.Path("tmp_launcher_version_map.txt"), R"({"version": "2.0.0"})");

  CheckAndTick(kLauncherUpdateMode,
               Map({{"launcher.exe", {kMd5A, 1}}, {"old.dll", {kMd5B, 3}}, {"resources.zip", {kMd5C, 3}}}),
               Map({{"launcher.exe", {kMd5A, 1}}}));
  EXPECT_FALSE(Exists("resources.zip"));
  // Nothing else the remote map dropped is deleted.
  EXPECT_TRUE(Exists("old.dll"));
  EXPECT_FALSE(Exists("tmp_launcher_version_map.txt"));
  EXPECT_EQ("2.0.0", LauncherContext::Instance().GetLauncherVersion());

  // The tick only started the reload. The switch comes once thread 0 has finished and the
  // continuation has run on thread 1; ticks in between do nothing because Finish set result to 0,
  // hence the single reload below.
  ASSERT_TRUE(engine_.TickUntil([] { return CurrentId() == kEnterGameStateId; }));
  EXPECT_EQ(1, reloads.load());
  EXPECT_EQ(0, LauncherContext::Instance().stagedUpdate.skinUpdateState.load());
  // The check ran in launcher mode, but the enterGame factory takes no mode, so the recorded state
  // has the game's.
  EXPECT_EQ((std::vector<MadeState>{{kEnterGameStateId, kGameUpdateMode}}), MadeStates(made_));
}

TEST_F(CheckVersionStateTest, SkinReloadThatEndsAfterTheStateWasReplacedSwitchesNothing) {
  WriteFileForTest(scratch_.Path("resources.zip"), "zip");
  engine_.Run([] {
    LauncherContext& context = LauncherContext::Instance();
    context.versionTable(VersionTable::kLocalLauncher)["resources.zip"] = VersionFileEntry{kMd5C, 3};
    context.versionTable(VersionTable::kRemoteLauncher).clear();
  });
  engine_.SetState(std::make_unique<CheckVersionState>(kLauncherUpdateMode));
  // The player starts a game update before the reload is back.
  engine_.Run([] {
    LauncherContext& context = LauncherContext::Instance();
    // Tick and replacement share one task on thread 1. The continuation needs that same thread, so
    // it cannot slip in between and finds its run token out of date.
    context.currentState()->OnTick();
    context.SetState(std::make_unique<StandInForTests>(kPrepareStateId, kGameUpdateMode));
  });
  Settle();
  engine_.Tick();
  EXPECT_EQ(kPrepareStateId, CurrentId());
  EXPECT_TRUE(MadeStates(made_).empty());
}

TEST_F(CheckVersionStateTest, ShortGameDriveAsksThePlayerWithoutAnErrorDialog) {
  struct Case {
    int answer;
    StateId current;
  };
  const Case cases[] = {{1, kRequestPatchStateId}, {0, kExceptionStateId}};
  // One byte below the limit is already too little.
  space_.SetAvailable(kRequiredFreeBytes - 1);
  for (const Case& c : cases) {
    engine_.Run([] { LauncherContext::Instance().SetLocalGameVersion("10077_5_3"); });
    // Questions pile up over the cases, so each one is checked against the count before it.
    const size_t asked = Boxes().size();
    CheckAndTick(kGameUpdateMode, VersionMap(), Map({{"a.pak", {kMd5A, 3}}}));

    EXPECT_EQ(kExceptionStateId, CurrentId());
    ASSERT_FALSE(FailuresOf(made_).empty());
    EXPECT_FALSE(FailuresOf(made_).back().showDialog);
    EXPECT_EQ("", FailuresOf(made_).back().thirdText);
    ASSERT_EQ(asked + 1, Boxes().size());
    FreeSpaceBox box = Boxes().back();
    EXPECT_EQ("STRING_CANCEL", box.noButtonId);
    EXPECT_EQ("STRING_DOWNLOAD_CONTINUE", box.yesButtonId);
    ASSERT_TRUE(box.callback);

    // Set by hand to show that resuming clears it. The callback itself only posts a task to thread
    // 1, so Settle must come before the checks.
    LauncherContext::Instance().windowFlags.errorShown = true;
    box.callback(c.answer);
    Settle();
    EXPECT_EQ(c.current, CurrentId()) << "answer " << c.answer;
    if (c.answer == 1) {
      EXPECT_FALSE(LauncherContext::Instance().windowFlags.errorShown.load());
      EXPECT_EQ((MadeState{kRequestPatchStateId, kGameUpdateMode}), MadeStates(made_).back());
    }
  }
}

TEST_F(CheckVersionStateTest, SpaceAnswerAfterTheEngineMovedOnDoesNothing) {
  space_.SetAvailable(kRequiredFreeBytes / 2);
  CheckAndTick(kGameUpdateMode, VersionMap(), Map({{"a.pak", {kMd5A, 3}}}));
  ASSERT_EQ(kExceptionStateId, CurrentId());
  ASSERT_EQ(1u, Boxes().size());

  // The player starts the update again while the question is still open.
  engine_.SetState(std::make_unique<StandInForTests>(kPrepareStateId, kGameUpdateMode));
  // The answer is CONTINUE, yet the token it carries is that of the replaced exception state, so
  // the posted task returns before it asks a factory for anything.
  Boxes().front().callback(1);
  Settle();
  EXPECT_EQ(kPrepareStateId, CurrentId());
  EXPECT_EQ((std::vector<MadeState>{{kExceptionStateId, kGameUpdateMode}}), MadeStates(made_));
}

TEST_F(CheckVersionStateTest, InstalledMapThatCannotBeReplacedFailsTheCheck) {
  // A folder with something in it sits where the installed map belongs, so no file can be renamed
  // over it.
  fs::create_directories(scratch_.Path("game/version_map.txt/held"));
  WriteFileForTest(scratch_.Path("game/tmp_version_map.txt"), "{}");

  // Two empty tables leave nothing to fetch, which leads straight to Finish and the failing
  // replacement.
  CheckAndTick(kGameUpdateMode, VersionMap(), VersionMap());

  EXPECT_EQ((std::vector<MadeState>{{kExceptionStateId, kGameUpdateMode}}), MadeStates(made_));
  ASSERT_EQ(1u, FailuresOf(made_).size());
  EXPECT_EQ("Save Failed:game/version_map.txt", FailuresOf(made_)[0].errorText);
  // Unlike the free-space case, no question is open here, so the exception state has to show its
  // own dialog.
  EXPECT_TRUE(FailuresOf(made_)[0].showDialog);
  // The received map stays: the update is still unfinished.
  EXPECT_TRUE(Exists("game/tmp_version_map.txt"));
}

}  // namespace
