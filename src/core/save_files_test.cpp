/*
 * Checks which copy of the identifier file is taken, how its path is built, and what the extra
 * config yields for good, odd and broken JSON. The outputs start with a marker text, "stale" or
 * "kept", which shows whether a call replaced or left them.
 */
#include "core/save_files.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

TEST(GidTest, TheLauncherCopyWinsOverTheGameFolderCopy) {
  ScratchFolder scratch;
  const std::wstring game = os::Utf8ToWide(scratch.Path("game"));
  WriteFileForTest(scratch.Path("game/save/gid.txt"), "from-game");
  std::string gid = "stale";
  EXPECT_TRUE(LoadGid(scratch.Path("save"), game, &gid));
  EXPECT_EQ(gid, "from-game");

  // The blank, the line end and 0xff, which is not valid UTF-8, would show up trimming or
  // decoding.
  WriteFileForTest(scratch.Path("save/gid.txt"), " 42\r\n\xff");
  EXPECT_TRUE(LoadGid(scratch.Path("save"), game, &gid));
  EXPECT_EQ(gid, " 42\r\n\xff");  // bytes as they are
}

TEST(GidTest, NoCopyGivesAnEmptyGid) {
  ScratchFolder scratch;
  std::string gid = "stale";
  EXPECT_FALSE(LoadGid(scratch.Path("save"), os::Utf8ToWide(scratch.Path("game")), &gid));
  EXPECT_EQ(gid, "");
}

TEST(GidTest, GameFolderPath) {
  EXPECT_EQ(GameFolderGidPath(L"/games/Varnholt Game"), L"/games/Varnholt Game/save/gid.txt");
  // A trailing separator must not be doubled.
  EXPECT_EQ(GameFolderGidPath(L"/games/Varnholt Game/"), L"/games/Varnholt Game/save/gid.txt");
  EXPECT_EQ(GameFolderGidPath(L""), L"/save/gid.txt");
}

TEST(ExtraConfigTest, TakesThePackageTypeWhenItIsAString) {
  const struct {
    const char* text;
    bool read;
    const char* packageType;
  } cases[] = {
      {"{\"install_package_type\": \"full\", \"other\": 1}", true, "full"},
      {"{\"install_package_type\": 3}", true, "kept"},
      {"{}", true, "kept"},
      {"[\"install_package_type\"]", true, "kept"},
      {"{\"install_package_type\": ", false, "kept"},
      {"", false, "kept"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so no file carries over.
    ScratchFolder scratch;
    WriteFileForTest(scratch.Path("extra_config.txt"), c.text);
    // Stays in place for valid JSON without a usable string too, although the call then returns
    // true.
    std::string packageType = "kept";
    EXPECT_EQ(LoadExtraConfig(scratch.path(), &packageType), c.read) << c.text;
    EXPECT_EQ(packageType, c.packageType) << c.text;
  }
  // Here the file is missing altogether, unlike the empty file in the last case.
  ScratchFolder empty;
  std::string packageType = "kept";
  EXPECT_FALSE(LoadExtraConfig(empty.path(), &packageType));
}

}  // namespace
