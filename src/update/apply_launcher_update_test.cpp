// The launcher mode of the apply state on real files: the scratch folder is
// the program folder, with its folder "update".

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/self_replace.h"
#include "platform/os/file_faults.h"
#include "testing/support/apply_files_for_tests.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "update/apply_update_state.h"
#include "util/json_util.h"
#include "util/string_util.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::vector<std::string> ListOf(const std::string& path) {
  std::vector<std::string> list;
  ReadJsonStringListFile(path, &list);
  return list;
}

class ApplyLauncherUpdateTest : public ::testing::Test {
 protected:
  ApplyLauncherUpdateTest() : inside_(scratch_.path()) {
    made_.InstallAll();
    ApplyUpdateState::SetSleepForTesting([](int) {});
    WriteFileForTest("tmp_launcher_version_map.txt", "{\"version\":\"2.0.0\"}");
    WriteFileForTest("launcher_version_map.txt", "{\"version\":\"1.0.0\"}");
  }
  ~ApplyLauncherUpdateTest() override { ApplyUpdateState::SetSleepForTesting(nullptr); }

  // The files in "update" (or their patches) and the two launcher tables.
  void Stage(const Files& files, const Files& patches = {}) {
    VersionMap update;
    VersionMap patchTable;
    for (const auto& [path, bytes] : files) {
      update[path] = EntryOf(bytes);
      if (patches.count(path) == 0) WriteFileForTest("update/" + path, bytes);
    }
    for (const auto& [path, container] : patches) {
      patchTable[path] = EntryOf(container);
      WriteFileForTest("update/" + path + ".patch", container);
    }
    engine_.Run([&] {
      LauncherContext& context = LauncherContext::Instance();
      context.versionTable(VersionTable::kUpdateLauncher) = update;
      context.versionTable(VersionTable::kLauncherPatch) = patchTable;
      SetUseSecondPatchSuffix(false);
    });
  }

  // Enters a launcher-mode state outside the context and returns it; the
  // whole step runs in OnEnter.
  std::unique_ptr<ApplyUpdateState> Enter() {
    auto state = std::make_unique<ApplyUpdateState>(kLauncherUpdateMode);
    engine_.Run([&] { state->OnEnter(nullptr); });
    return state;
  }
  void Free(std::unique_ptr<ApplyUpdateState> state) {
    engine_.Run([&] { state.reset(); });
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  EngineDriverForTests engine_;
  StateRecorder made_;
};

// Program, browser-runtime and font files are staged and listed; the others
// are copied beside the program; a staged list of an earlier run that the
// self-replacement has not applied yet is merged, its missing and unsafe
// entries dropped; the skin archive changed, so the skin is reloaded before
// the game state comes.
TEST_F(ApplyLauncherUpdateTest, StagesCopiesAndMergesEarlierStaging) {
  WriteFileForTest("update/cef/old.pak", "earlier");
  WriteFileForTest("update/cef_update.txt", "[\"cef/old.pak\", \"cef/gone.pak\", \"../escape\"]");
  Stage({{"launcher.exe", "new launcher"},
         {"cef/libcef.so", "cef lib"},
         {"cefsharp.dll", "cef sharp"},
         {"fonts/a.ttf", "font"},
         {"resources.zip", "skin"},
         {"xcef/readme.txt", "readme"},
         {"bin/tool.txt", "tool"}});
  engine_.SetState(std::make_unique<ApplyUpdateState>(kLauncherUpdateMode));
  LauncherContext& context = LauncherContext::Instance();
  EXPECT_TRUE(context.stagedUpdate.launcherStaged);
  EXPECT_TRUE(context.stagedUpdate.launcherUpdateNoticePending);
  EXPECT_TRUE(context.stagedUpdate.cefStaged);
  EXPECT_TRUE(context.stagedUpdate.fontsStaged);
  EXPECT_EQ(1, context.stagedUpdate.skinUpdateState);
  EXPECT_EQ((std::vector<std::string>{"cef/old.pak", "cef/libcef.so", "cefsharp.dll"}),
            ListOf("update/cef_update.txt"));
  EXPECT_EQ((std::vector<std::string>{"fonts/a.ttf"}), ListOf("update/font_update.txt"));
  for (const char* staged : {"launcher.exe", "cef/libcef.so", "cefsharp.dll", "fonts/a.ttf", "cef/old.pak"}) {
    EXPECT_TRUE(fs::exists(std::string("update/") + staged)) << staged;
    EXPECT_FALSE(fs::exists(staged)) << staged;
  }
  for (const auto& [path, bytes] : Files{{"resources.zip", "skin"}, {"xcef/readme.txt", "readme"}, {"bin/tool.txt", "tool"}}) {
    EXPECT_EQ(bytes, ReadFileForTest(path)) << path;
    EXPECT_FALSE(fs::exists("update/" + path)) << path;
  }
  EXPECT_EQ("2.0.0", context.GetLauncherVersion());
  EXPECT_FALSE(fs::exists("tmp_launcher_version_map.txt"));

  ASSERT_TRUE(engine_.TickUntil([this] { return !made_.ids().empty(); }));
  EXPECT_EQ((std::vector<StateId>{kEnterGameStateId}), made_.ids());
  EXPECT_EQ(0, context.stagedUpdate.skinUpdateState);
}

// A failed launcher apply changes neither the maps nor the staging: earlier
// lists stay as they were and no flag promises files that were not staged.
TEST_F(ApplyLauncherUpdateTest, FailureLeavesMapsAndStagingAlone) {
  WriteFileForTest("update/cef/old.pak", "earlier");
  const std::string earlierList = "[\"cef/old.pak\"]";
  WriteFileForTest("update/cef_update.txt", earlierList);
  WriteFileForTest("x.dll", "old x");
  Stage({{"launcher.exe", "new launcher"}, {"cef/new.pak", "new"}, {"bin/tool.txt", "tool"}, {"x.dll", "new x"}},
        {{"x.dll", PatchContainerFor("old x", "other")}});
  os::ScopedFileFaultsForTesting faults([](os::FileOperation op, const std::string& path) {
    return op == os::FileOperation::kCopy && path == "./bin/tool.txt" ? EACCES : 0;
  });
  std::unique_ptr<ApplyUpdateState> state = Enter();
  EXPECT_EQ(-1, state->result);
  EXPECT_EQ("Apply Failed", state->errorText);
  EXPECT_EQ(" bin/tool.txt x.dll(10001)", state->errorDetail);
  LauncherContext& context = LauncherContext::Instance();
  EXPECT_FALSE(context.stagedUpdate.launcherStaged);
  EXPECT_FALSE(context.stagedUpdate.cefStaged);
  EXPECT_EQ(earlierList, ReadFileForTest("update/cef_update.txt"));
  EXPECT_EQ("old x", ReadFileForTest("x.dll"));
  EXPECT_FALSE(fs::exists("update/x.dll"));
  EXPECT_TRUE(fs::exists("tmp_launcher_version_map.txt"));
  EXPECT_EQ("1.0.0", context.GetLauncherVersion());
  Free(std::move(state));

  // The failure still goes on to the game.
  made_.InstallAll();
  engine_.SetState(std::make_unique<ApplyUpdateState>(kLauncherUpdateMode));
  engine_.Tick();
  EXPECT_EQ((std::vector<StateId>{kEnterGameStateId}), made_.ids());
}

// The staged lists cannot be written: the step fails before the new map is
// made current, so the next check fetches the files again instead of never
// applying them; no flag promises what no list names.
TEST_F(ApplyLauncherUpdateTest, ListsThatCannotBeWrittenFailTheStepAndKeepTheOldMap) {
  fs::create_directories("update/font_update.txt/held");
  Stage({{"cef/libcef.so", "cef lib"}, {"fonts/a.ttf", "font"}, {"bin/tool.txt", "tool"}});
  std::unique_ptr<ApplyUpdateState> state = Enter();
  EXPECT_EQ(-1, state->result);
  EXPECT_EQ("Save Failed:./update/font_update.txt", state->errorText);
  EXPECT_EQ("access denied (5)", state->errorDetail);
  LauncherContext& context = LauncherContext::Instance();
  EXPECT_FALSE(context.stagedUpdate.cefStaged);
  EXPECT_FALSE(context.stagedUpdate.fontsStaged);
  EXPECT_EQ("{\"version\":\"1.0.0\"}", ReadFileForTest("launcher_version_map.txt"));
  EXPECT_TRUE(fs::exists("tmp_launcher_version_map.txt"));
  EXPECT_EQ("1.0.0", context.GetLauncherVersion());
  Free(std::move(state));
}

// The flags are cleared when the step begins and promise only what waits
// in "update" once it ends: a program staged by an earlier run that is
// still there stays promised, one that is gone no longer is, and a failed
// step promises nothing.
TEST_F(ApplyLauncherUpdateTest, StagedFlagsStartClearedAndPromiseOnlyWhatWaits) {
  struct Case {
    const char* name;
    bool earlierFileThere;
    bool failing;
    bool staged;
  };
  const Case cases[] = {
      {"earlier program waits", true, false, true},
      {"earlier program gone", false, false, false},
      {"step fails", true, true, false},
  };
  LauncherContext& context = LauncherContext::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileForTest("tmp_launcher_version_map.txt", "{\"version\":\"2.0.0\"}");
    fs::remove("update/launcher.exe");
    if (c.earlierFileThere) WriteFileForTest("update/launcher.exe", "earlier launcher");
    context.stagedUpdate.launcherStaged = true;
    context.stagedUpdate.launcherUpdateNoticePending = false;
    Stage({{"bin/tool.txt", "tool"}});
    std::unique_ptr<os::ScopedFileFaultsForTesting> faults;
    if (c.failing) {
      faults = std::make_unique<os::ScopedFileFaultsForTesting>(
          [](os::FileOperation op, const std::string&) { return op == os::FileOperation::kCopy ? EACCES : 0; });
    }
    std::unique_ptr<ApplyUpdateState> state = Enter();
    EXPECT_EQ(c.failing ? -1 : 1, state->result);
    EXPECT_EQ(c.staged, context.stagedUpdate.launcherStaged.load());
    EXPECT_FALSE(context.stagedUpdate.launcherUpdateNoticePending) << "the notice was shown for the earlier program";
    Free(std::move(state));
  }
}

// Patched launcher files with both appliers: the new program is staged from
// its patch, another file patched in place; the patches go afterwards.
TEST_F(ApplyLauncherUpdateTest, PatchesByPatchOption) {
  for (int32_t option : {1, 2}) {
    SCOPED_TRACE(option);
    WriteFileForTest("launcher.exe", "old launcher");
    WriteFileForTest("lib.so", "old lib");
    Stage({{"launcher.exe", "new launcher!"}, {"lib.so", "new lib"}},
          {{"launcher.exe", PatchContainerFor("old launcher", "new launcher!")},
           {"lib.so", PatchContainerFor("old lib", "new lib")}});
    engine_.Run([option] { LauncherContext::Instance().directoryOptions.patchOption = option; });
    std::unique_ptr<ApplyUpdateState> state = Enter();
    EXPECT_EQ(1, state->result) << state->errorDetail;
    EXPECT_EQ("new launcher!", ReadFileForTest("update/launcher.exe"));
    EXPECT_EQ("old launcher", ReadFileForTest("launcher.exe"));
    EXPECT_EQ("new lib", ReadFileForTest("lib.so"));
    EXPECT_FALSE(fs::exists("update/launcher.exe.patch"));
    EXPECT_FALSE(fs::exists("update/lib.so.patch"));
    EXPECT_TRUE(LauncherContext::Instance().stagedUpdate.launcherStaged);
    Free(std::move(state));
  }
}

}  // namespace
