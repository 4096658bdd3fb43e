// The state base: the patch request names.

#include "core/state.h"

#include <string>

#include <gtest/gtest.h>

#include "core/launcher_context.h"

namespace {

// Overrides the pure virtual operations with empty bodies so that a State can be constructed. It
// is never made current here, so none of them runs.
class NamingState : public State {
 public:
  explicit NamingState(UpdateMode mode) : State(mode) {}
  void OnEnter(State*) override {}
  void OnTick() override {}
  void OnExit(State*) override {}
};

TEST(StateTest, PatchFolderName) {
  // The other mode's version is passed as well, to show that it is ignored: "9.9" leaves no trace
  // in the launcher folder.
  EXPECT_EQ(PatchFolderName(kLauncherUpdateMode, "9.9", "1.2.3"), "1_2_3");
  EXPECT_EQ(PatchFolderName(kGameUpdateMode, "1.0.5_3", "1.2.3"), "1.0.5_3");
  EXPECT_EQ(PatchFolderName(kGameUpdateMode, "", "1.2.3"), "");
}

TEST(StateTest, BuildPatchUrl) {
  struct Case {
    const char* what;
    UpdateMode mode;
    const char* gameVersion;
    const char* launcherVersion;
    const char* file;
    const char* expected;
  };
  // An empty expected text means the name was refused. "1/2" is refused in launcher mode because
  // only dots are replaced, so the slash stays in the folder.
  const Case cases[] = {
      {"launcher dots become underscores", kLauncherUpdateMode, "", "1.2.3", "patch_list.txt",
       "patchs/1_2_3/patch_list.txt"},
      {"game version unchanged", kGameUpdateMode, "1.0.5", "1.2.3", "patch_list.txt", "patchs/1.0.5/patch_list.txt"},
      {"a map path", kGameUpdateMode, "7", "", "ZELT_Data/a b.dat.patch", "patchs/7/ZELT_Data/a b.dat.patch"},
      {"empty version, empty folder", kGameUpdateMode, "", "", "patch_list.txt", "patchs//patch_list.txt"},
      {"a version that climbs out", kGameUpdateMode, "..", "", "patch_list.txt", ""},
      {"a version with a separator", kGameUpdateMode, "1/../../x", "", "patch_list.txt", ""},
      {"a version with a backslash", kGameUpdateMode, "1\\2", "", "patch_list.txt", ""},
      {"a launcher version with a separator", kLauncherUpdateMode, "", "1/2", "patch_list.txt", ""},
      {"a name that climbs out", kGameUpdateMode, "1", "", "../../etc/passwd", ""},
      {"an absolute name", kGameUpdateMode, "1", "", "/etc/passwd", ""},
  };
  LauncherContext& context = LauncherContext::Instance();
  // The context is shared by the whole process, so its versions are saved here and put back after
  // the loop. EXPECT_EQ does not return on a mismatch, so a failing case still reaches the
  // restore.
  const std::string savedGame = context.GetLocalGameVersion();
  const std::string savedLauncher = context.GetLauncherVersion();
  for (const Case& c : cases) {
    context.SetLocalGameVersion(c.gameVersion);
    context.SetLauncherVersion(c.launcherVersion);
    // Made anew for each case because its mode is const.
    NamingState state(c.mode);
    EXPECT_EQ(state.BuildPatchUrl(c.file), c.expected) << c.what;
  }
  context.SetLocalGameVersion(savedGame);
  context.SetLauncherVersion(savedLauncher);
}

}  // namespace
