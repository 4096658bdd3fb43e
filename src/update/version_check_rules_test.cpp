/*
 * Checks the rules of the version check on small in-memory inputs, with no files or servers
 * involved. One group of tests pins the tables and map paths each mode gets; the others run a rule
 * over a case and compare its result. Where a rule edits a map or a list in place, the test gives
 * it a new one, then checks both the returned value and what is left. Files builds such a map from
 * bare paths and Keys turns it back into paths.
 */
#include "update/version_check_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each path gets the same filler entry, because the tests compare only which paths remain, not
// what the entries hold.
VersionMap Files(const std::vector<std::string>& paths) {
  VersionMap map;
  for (const std::string& path : paths) map[path] = VersionFileEntry{std::string(32, 'a'), 1};
  return map;
}

// The result is not sorted here, so expected lists must follow the map's own order: "ZELT.exe"
// stands before "tools/launcher.exe".
std::vector<std::string> Keys(const VersionMap& map) {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : map) keys.push_back(key);
  return keys;
}

TEST(VersionCheckRulesTest, ModeFilesNameTheTablesAndMapsOfEachMode) {
  const ModeFiles game = ModeFilesOf(kGameUpdateMode, L"games/Varnholt");
  EXPECT_EQ(VersionTable::kLocalGame, game.localTable);
  EXPECT_EQ(VersionTable::kRemoteGame, game.remoteTable);
  EXPECT_EQ(VersionTable::kUpdateGame, game.updateTable);
  EXPECT_EQ(VersionTable::kGamePatch, game.patchTable);
  EXPECT_EQ(L"games/Varnholt/tmp_version_map.txt", game.tmpMapPath);
  EXPECT_EQ(L"games/Varnholt/version_map.txt", game.mapPath);
  EXPECT_EQ("version_map.txt", game.remoteMapName);

  // The game folder is passed here too, to show that launcher mode ignores it: both paths must
  // still start with "./".
  const ModeFiles launcher = ModeFilesOf(kLauncherUpdateMode, L"games/Varnholt");
  EXPECT_EQ(VersionTable::kLocalLauncher, launcher.localTable);
  EXPECT_EQ(VersionTable::kRemoteLauncher, launcher.remoteTable);
  EXPECT_EQ(VersionTable::kUpdateLauncher, launcher.updateTable);
  EXPECT_EQ(VersionTable::kLauncherPatch, launcher.patchTable);
  EXPECT_EQ(L"./tmp_launcher_version_map.txt", launcher.tmpMapPath);
  EXPECT_EQ(L"./launcher_version_map.txt", launcher.mapPath);
  EXPECT_EQ("launcher_version_map.txt", launcher.remoteMapName);
}

TEST(VersionCheckRulesTest, GameModeWithoutAGameFolderHasNoMapFiles) {
  const ModeFiles game = ModeFilesOf(kGameUpdateMode, L"");
  EXPECT_EQ(L"", game.tmpMapPath);
  EXPECT_EQ(L"", game.mapPath);
  // A missing game folder empties the paths only; the table is still the game's.
  EXPECT_EQ(VersionTable::kRemoteGame, game.remoteTable);
}

TEST(VersionCheckRulesTest, PlainVersionFolders) {
  struct Case {
    std::string version;
    bool plain;
  };
  // A plain name is a single path component: the empty name, the dot names, either kind of slash,
  // a colon and a control character are refused, while dots inside a name such as "1.0.0" are
  // fine.
  const Case cases[] = {
      {"10077_5_3", true}, {"1.0.0", true},   {"v2", true},          {"", false},
      {".", false},        {"..", false},     {"../10077_5_3", false}, {"a/b", false},
      {"/abs", false},     {"C:evil", false}, {"a\\b", false},       {"tab\there", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.plain, IsPlainFolderName(c.version)) << c.version;
}

TEST(VersionCheckRulesTest, PatchListWantedOnlyWithPatchesAndAVersion) {
  struct Case {
    int32_t patchOption;
    std::string version;
    bool wanted;
  };
  // The smallest option that counts is 1; 0 and -1 both mean no patches, and an empty version
  // refuses the list even when the option is 2.
  const Case cases[] = {
      {2, "10077_5_3", true}, {1, "1.0.0", true}, {7, "x", true},
      {0, "10077_5_3", false}, {-1, "10077_5_3", false}, {2, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.wanted, WantsPatchList(c.patchOption, c.version)) << c.patchOption << " " << c.version;
  }
}

TEST(VersionCheckRulesTest, ApplyRecordOfTheRemoteVersionTakesItsFiles) {
  struct Case {
    std::string recordVersion;
    std::vector<std::string> applied;
    ApplyRecordUse use;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      // Every changed file applied before the interruption: nothing is left.
      {"10077_5_4", {"a.pak", "b/c.pak"}, ApplyRecordUse::kTaken, {}},
      {"10077_5_4", {"a.pak"}, ApplyRecordUse::kTaken, {"b/c.pak"}},
      // Paths not in the table change nothing.
      {"10077_5_4", {"z.pak"}, ApplyRecordUse::kTaken, {"a.pak", "b/c.pak"}},
      // Another version's record is stale, also an older one.
      {"10077_5_3", {"a.pak"}, ApplyRecordUse::kStale, {"a.pak", "b/c.pak"}},
      {"", {"a.pak"}, ApplyRecordUse::kStale, {"a.pak", "b/c.pak"}},
  };
  for (const Case& c : cases) {
    // The rule removes entries in place, so every case needs its own full map. The result tells
    // whether the versions matched, not whether anything was removed: "z.pak" gives kTaken with
    // both files left.
    VersionMap update = Files({"a.pak", "b/c.pak"});
    EXPECT_EQ(c.use, TakeAppliedFiles(ApplyList{c.recordVersion, c.applied}, "10077_5_4", &update))
        << c.recordVersion;
    EXPECT_EQ(c.left, Keys(update)) << c.recordVersion;
  }
}

TEST(VersionCheckRulesTest, OnlyTheFirstExactSkinArchiveEntryIsTaken) {
  struct Case {
    std::vector<std::string> deleteList;
    bool taken;
    std::vector<std::string> left;
  };
  // With two equal entries one call takes one, so one remains. Other letter case, a folder in
  // front or a longer ending makes a different path, and the list then stays as it was.
  const Case cases[] = {
      {{"a.txt", "resources.zip", "b.txt"}, true, {"a.txt", "b.txt"}},
      {{"resources.zip", "resources.zip"}, true, {"resources.zip"}},
      {{"Resources.zip", "themes/resources.zip", "resources.zip.bak"},
       false,
       {"Resources.zip", "themes/resources.zip", "resources.zip.bak"}},
      {{}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = c.deleteList;
    EXPECT_EQ(c.taken, TakeSkinArchiveEntry(&list));
    EXPECT_EQ(c.left, list);
  }
}

TEST(VersionCheckRulesTest, GameUpdateNeverFetchesTheLauncherProgram) {
  // The whole path is compared, so "tools/launcher.exe" stays. The second call finds nothing more
  // to remove and returns false.
  VersionMap update = Files({"ZELT.exe", "launcher.exe", "tools/launcher.exe"});
  EXPECT_TRUE(DropStagedLauncherEntry(&update));
  EXPECT_EQ((std::vector<std::string>{"ZELT.exe", "tools/launcher.exe"}), Keys(update));
  EXPECT_FALSE(DropStagedLauncherEntry(&update));
}

}  // namespace
