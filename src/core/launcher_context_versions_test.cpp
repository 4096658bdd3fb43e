/*
 * Runs the launcher context's version operations against real files in a scratch program folder.
 * Most tests write small JSON maps, call the context and then compare its return codes, texts and
 * tables with fixed expectations. The order of calls matters in the pre-download tests: the
 * folders are created first, then listed, and the check and the clean-up see only what that
 * listing found. Stale values are often planted beforehand, to prove that a call replaces old
 * state and does not merely leave a fresh context empty. The last test shares one context between
 * two threads.
 */
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

const char kMd5A[] = "0cc175b9c0f1b6a831c399e269772661";

// Builds a map with two entries, so a successful load gives a table of size 2. The "version" entry
// carries the version text in its "md5" field and has no size, which reads back as 0. The text is
// inserted unescaped, so it must not contain quotes or backslashes.
std::string MapText(const std::string& version) {
  return R"({"version": ")" + version + R"(", "list": {"version": {"md5": ")" + version +
         R"("}, "a.bin": {"md5": ")" + kMd5A + R"(", "size": 1}}})";
}

// Each test runs in its own program folder with a fresh context. The
// members tested are thread 1's: the test's thread stands in for it.
class LauncherContextVersionsTest : public ::testing::Test {
 protected:
  LauncherContextVersionsTest() : inside_(scratch_.path()) {}

  void MakePreDownload(const std::string& name, const std::string& mapName,
                       const std::string& content) {
    WriteFileForTest(scratch_.Path("update/predownload/" + name + "/" + mapName), content);
  }

  // The order of these members matters: inside_ is built from scratch_.path(), so scratch_ has to
  // come before it. Destruction runs in reverse, so the context goes first and the thread role
  // last.
  nbase::ScopedThreadRoleForTests thread1_{kMiscThreadId};
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  LauncherContext context_;
};

TEST_F(LauncherContextVersionsTest, TwelveTablesCreatedAndErased) {
  const auto fillAll = [this] {
    for (size_t i = 0; i < kVersionTableCount; ++i) {
      // operator[] creates the entry, so every table holds something that the next call has to
      // remove.
      context_.versionTable(static_cast<VersionTable>(i))["x"] = {kMd5A, 1};
    }
  };
  const auto expectAllEmpty = [this] {
    for (size_t i = 0; i < kVersionTableCount; ++i) {
      const auto table = static_cast<VersionTable>(i);
      EXPECT_TRUE(context_.versionTable(table).empty()) << VersionTableName(table);
    }
  };
  // Filled before the create call as well: a fresh context's tables could be empty anyway, and the
  // check would then prove nothing.
  fillAll();
  context_.CreateVersionTables();
  expectAllEmpty();
  fillAll();
  context_.EraseVersionTables();
  expectAllEmpty();

  // The entry written through the returned reference must show up in versionTable, and only in
  // that one table. The second reset then has to remove it again.
  VersionMap& table = context_.ResetVersionTable(VersionTable::kUpdateGame);
  table["a"] = {kMd5A, 2};
  EXPECT_EQ(1u, context_.versionTable(VersionTable::kUpdateGame).size());
  EXPECT_TRUE(context_.versionTable(VersionTable::kGamePatch).empty());
  EXPECT_TRUE(context_.ResetVersionTable(VersionTable::kUpdateGame).empty());
}

TEST(VersionTablesTest, NamesInTheOrderOfCreation) {
  // The position in this list is the enum value: index 0 is the first table and index 11, the last
  // of the twelve, must be kUpdatePreDownload.
  const char* const kNames[] = {
      "_launcher_patch_version_",    "_local_launcher_version_",     "_remote_launcher_version_",
      "_update_launcher_version_",   "_game_patch_version_",         "_local_game_version_",
      "_remote_game_version_",       "_update_game_version_",        "_predownload_patch_version_",
      "_local_predownload_version_", "_remote_predownload_version_", "_update_predownload_version_",
  };
  // A table added without a name here stops the build, before the loop could miss it or run past
  // the array.
  static_assert(std::size(kNames) == kVersionTableCount);
  for (size_t i = 0; i < kVersionTableCount; ++i) {
    EXPECT_STREQ(kNames[i], VersionTableName(static_cast<VersionTable>(i)));
  }
  EXPECT_EQ(VersionTable::kUpdatePreDownload, static_cast<VersionTable>(kVersionTableCount - 1));
}

TEST_F(LauncherContextVersionsTest, LauncherVersion) {
  context_.ReadLauncherVersion();
  EXPECT_EQ("1.0.0", context_.GetLauncherVersion());
  WriteFileForTest(scratch_.Path("launcher_version_map.txt"), MapText("2.3.1"));
  context_.ReadLauncherVersion();
  EXPECT_EQ("2.3.1", context_.GetLauncherVersion());
  // Broken text after a good read must bring back the default "1.0.0" and not keep 2.3.1.
  WriteFileForTest(scratch_.Path("launcher_version_map.txt"), "{broken");
  context_.ReadLauncherVersion();
  EXPECT_EQ("1.0.0", context_.GetLauncherVersion());
}

TEST_F(LauncherContextVersionsTest, GameVersionAndLocalMap) {
  context_.SetGamePath(os::Utf8ToWide(scratch_.Path("Varnholt Game")));
  // The game folder is set but holds no map yet, so the path is not empty and it is the read
  // itself that finds nothing.
  context_.ReadGameVersion();
  EXPECT_EQ("", context_.GetLocalGameVersion());
  EXPECT_EQ("", context_.GetDisplayVersion());
  EXPECT_FALSE(context_.LoadLocalGameVersionMap());
  EXPECT_TRUE(context_.versionTable(VersionTable::kLocalGame).empty());

  WriteFileForTest(scratch_.Path("Varnholt Game/version_map.txt"), MapText("10077_5_3"));
  // A differing remote version is planted so that the next read visibly sets it back to the local
  // one.
  context_.SetRemoteGameVersion("10078_0_0");
  context_.ReadGameVersion();
  EXPECT_EQ("10077_5_3", context_.GetLocalGameVersion());
  EXPECT_EQ("10077_5_3", context_.GetRemoteGameVersion());
  // The display form puts the third number before the second: 10077_5_3 ends in ".3.5".
  EXPECT_EQ("1.0.77.3.5", context_.GetDisplayVersion());
  ASSERT_TRUE(context_.LoadLocalGameVersionMap());
  const VersionMap expected = {{"a.bin", {kMd5A, 1}}, {"version", {"10077_5_3", 0}}};
  EXPECT_EQ(expected, context_.versionTable(VersionTable::kLocalGame));

  // A game folder given with a trailing separator reads the same file.
  context_.SetGamePath(os::Utf8ToWide(scratch_.Path("Varnholt Game/")));
  context_.ReadGameVersion();
  EXPECT_EQ("10077_5_3", context_.GetLocalGameVersion());
}

// An installed map whose version is no plain folder name would name a
// patch folder outside the servers' own: it counts as no version, and the
// map's files still count.
TEST_F(LauncherContextVersionsTest, AVersionThatIsNoPlainFolderNameIsNoVersion) {
  context_.SetGamePath(os::Utf8ToWide(scratch_.Path("Varnholt Game")));
  for (const char* version : {"../../../x", "10077_5_3/.."}) {
    WriteFileForTest(scratch_.Path("Varnholt Game/version_map.txt"), MapText(version));
    context_.ReadGameVersion();
    EXPECT_EQ("", context_.GetLocalGameVersion()) << version;
    EXPECT_EQ("", context_.GetDisplayVersion()) << version;
    // Only the version text is refused; loading the map does not look at it and still succeeds.
    EXPECT_TRUE(context_.LoadLocalGameVersionMap()) << version;
  }
}

// Without a game folder nothing is read, in particular not "/version_map.txt".
TEST_F(LauncherContextVersionsTest, NoGameFolderNoVersion) {
  // The planted text shows that a read without a game folder clears the old version instead of
  // leaving it in place.
  context_.SetLocalGameVersion("stale");
  context_.ReadGameVersion();
  EXPECT_EQ("", context_.GetLocalGameVersion());
  EXPECT_EQ("", context_.GetRemoteGameVersion());
  EXPECT_FALSE(context_.LoadLocalGameVersionMap());
}

TEST_F(LauncherContextVersionsTest, GameUpdateAvailable) {
  // An empty text on either side means no update. The last pair differs only by a trailing space
  // and still counts as one, because the texts are compared exactly.
  const struct {
    const char* local;
    const char* remote;
    bool available;
  } kCases[] = {
      {"10077_5_3", "10078_0_0", true}, {"10077_5_3", "10077_5_3", false},
      {"", "10078_0_0", false},         {"10077_5_3", "", false},
      {"10077_5_3", "10077_5_3 ", true},
  };
  for (const auto& c : kCases) {
    context_.SetLocalGameVersion(c.local);
    context_.SetRemoteGameVersion(c.remote);
    EXPECT_EQ(c.available, context_.IsGameUpdateAvailable()) << c.local << " / " << c.remote;
  }
}

TEST_F(LauncherContextVersionsTest, CheckPreDownloadedVersion) {
  // With no version wanted the answer is -1, even before any folder has been listed.
  EXPECT_EQ(-1, context_.CheckPreDownloadedVersion());

  MakePreDownload("10078_0_0", "predownload_version_map.txt", MapText("10078_0_0"));
  MakePreDownload("10079_0_0", "predownload_version_map.txt", MapText("10077_0_0"));
  MakePreDownload("10080_0_0", "predownload_version_map.txt", "{broken");
  MakePreDownload("10081_0_0", "tmp_predownload_version_map.txt", MapText("10081_0_0"));
  MakePreDownload("latest", "predownload_version_map.txt", MapText("latest"));
  // The listing does not filter names: "latest" is counted too and is turned down only by the
  // check itself.
  EXPECT_EQ(5, context_.ListPreDownloadFolders());

  const struct {
    const char* wanted;
    int code;
    size_t tableSize;  // "_local_predownload_version_" afterwards
  } kCases[] = {
      {"10078_0_0", 0, 2},
      {"10079_0_0", 1, 2},  // the map reads but names another version
      {"10080_0_0", 1, 0},  // unparsable
      {"10081_0_0", 1, 0},  // unfinished
      {"10082_0_0", 1, 0},  // no such folder
      {"../predownload/10078_0_0", 1, 0},
      {"latest", 1, 0},  // no version triple: names no folder
  };
  for (const auto& c : kCases) {
    // Planted before each case, so the count of 0 below proves that the table is reset even when
    // the check gives up before reading a file.
    context_.versionTable(VersionTable::kLocalPreDownload)["stale"] = {kMd5A, 1};
    context_.preDownload.SetWantedPreDownloadVersion(c.wanted);
    EXPECT_EQ(c.code, context_.CheckPreDownloadedVersion()) << c.wanted;
    const VersionMap& table = context_.versionTable(VersionTable::kLocalPreDownload);
    EXPECT_EQ(c.tableSize, table.size()) << c.wanted;
    EXPECT_EQ(0u, table.count("stale")) << c.wanted;
  }

  // A folder that appeared after the one-time listing is not seen.
  MakePreDownload("10090_0_0", "predownload_version_map.txt", MapText("10090_0_0"));
  context_.preDownload.SetWantedPreDownloadVersion("10090_0_0");
  EXPECT_EQ(1, context_.CheckPreDownloadedVersion());
}

TEST_F(LauncherContextVersionsTest, RemoveOldPreDownloads) {
  // The pre-download folder does not exist yet, so the listing fails. The clean-up then has an
  // empty list and returns 0, although no local version is set.
  EXPECT_EQ(-1, context_.ListPreDownloadFolders());
  EXPECT_EQ(0, context_.RemoveOldPreDownloads());

  // The names surround the installed 10077_5_3: the same version, a lower third number with a
  // higher second (10077_9_2), a lower first number, a higher first number and a higher third
  // number with a lower second (10077_1_4). "temp" and "1_a_2" are no triples.
  for (const char* name :
       {"10077_5_3", "10077_9_2", "10076_9_9", "10078_0_0", "temp", "10077_1_4", "1_a_2"}) {
    MakePreDownload(name, "predownload_version_map.txt", MapText(name));
  }
  ASSERT_EQ(7, context_.ListPreDownloadFolders());
  // No local version gives -1 and an unparsable one -2. Neither may shorten the list, which still
  // has all seven names afterwards.
  EXPECT_EQ(-1, context_.RemoveOldPreDownloads());
  context_.SetLocalGameVersion("10077_x_3");
  EXPECT_EQ(-2, context_.RemoveOldPreDownloads());
  EXPECT_EQ(7u, context_.preDownload.preDownloadFolders.size());

  context_.SetLocalGameVersion("10077_5_3");
  // The result counts the names still listed, not the folders deleted: three are deleted, two
  // names that are no triples are dropped, and 7 - 3 - 2 = 2.
  EXPECT_EQ(2, context_.RemoveOldPreDownloads());
  std::vector<std::string> kept = context_.preDownload.preDownloadFolders;
  // Sorted so that the comparison does not depend on the order in which the folders were listed.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ((std::vector<std::string>{"10077_1_4", "10078_0_0"}), kept);
  for (const char* gone : {"10077_5_3", "10077_9_2", "10076_9_9"}) {
    EXPECT_FALSE(std::filesystem::exists(scratch_.Path(std::string("update/predownload/") + gone)))
        << gone;
  }
  // "temp" and "1_a_2" have left the list but must still be on disk, since only folders with a
  // parsed version may be deleted.
  for (const char* stays : {"10078_0_0", "10077_1_4", "temp", "1_a_2"}) {
    EXPECT_TRUE(std::filesystem::exists(scratch_.Path(std::string("update/predownload/") + stays)))
        << stays;
  }
}

TEST_F(LauncherContextVersionsTest, PreDownloadUnfinished) {
  // The content is an empty object because only the file's existence counts.
  MakePreDownload("10078_0_0", "tmp_predownload_version_map.txt", "{}");
  MakePreDownload("10079_0_0", "predownload_version_map.txt", "{}");
  // This folder and the one with a leading space really contain the marker file, so a false result
  // for them can come only from the check of the name.
  MakePreDownload("latest", "tmp_predownload_version_map.txt", "{}");
  MakePreDownload(" 10078_0_0", "tmp_predownload_version_map.txt", "{}");
  // This is where a wanted version of ".." would lead: update/predownload/.. is update, so without
  // the name check the file would be found and the case would give true.
  WriteFileForTest(scratch_.Path("update/tmp_predownload_version_map.txt"), "{}");
  const struct {
    const char* wanted;
    bool unfinished;
  } kCases[] = {
      {"10078_0_0", true}, {"10079_0_0", false}, {"10080_0_0", false},
      {"", false},         {"..", false},        {"../../update/predownload/10078_0_0", false},
      // Only three numbers joined by "_" name a folder.
      {"latest", false},   {" 10078_0_0", false},
  };
  for (const auto& c : kCases) {
    context_.preDownload.SetWantedPreDownloadVersion(c.wanted);
    EXPECT_EQ(c.unfinished, context_.IsPreDownloadUnfinished()) << c.wanted;
  }
}

// The settings window reads the game version on thread 0 while thread 1
// does: the three texts always change together.
TEST_F(LauncherContextVersionsTest, GameVersionTextsAcrossThreads) {
  WriteFileForTest(scratch_.Path("one/version_map.txt"), MapText("10077_5_3"));
  WriteFileForTest(scratch_.Path("two/version_map.txt"), MapText("10078_1_2"));
  std::thread writer([this] {
    for (int i = 0; i < 200; ++i) {
      // Odd rounds use "one" (10077_5_3) and even rounds "two" (10078_1_2), so the version keeps
      // changing while the other thread reads.
      context_.SetGamePath(os::Utf8ToWide(scratch_.Path(i % 2 ? "one" : "two")));
      context_.ReadGameVersion();
    }
  });
  for (int i = 0; i < 200; ++i) {
    context_.ReadGameVersion();
    const std::string local = context_.GetLocalGameVersion();
    // Empty is allowed because this thread may read before the writer has set the first game
    // folder.
    EXPECT_TRUE(local.empty() || local == "10077_5_3" || local == "10078_1_2") << local;
    // Each read stores the same text as local and remote version under one lock, and this call
    // compares them under one lock. Separate locks could pair 10077_5_3 with 10078_1_2 and report
    // an update.
    EXPECT_FALSE(context_.IsGameUpdateAvailable());
  }
  // The writer uses the fixture's members, so it must end before they are destroyed, and
  // destroying a thread that was not joined ends the program. The loop uses EXPECT, which does not
  // return early, so this line is reached after a failure too.
  writer.join();
}

}  // namespace
