#include "update/game_update_names.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(GameUpdateNamesTest, NamesTheLauncherUsesAreMovedIntoTheGameFolder) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"data/a.pak", "data/a.pak"},
      {"ZELT.exe", "ZELT.exe"},
      {"xcef/readme.txt", "xcef/readme.txt"},    // "cef" only after the first character
      {"fonts/ttf/readme.txt", "fonts/ttf/readme.txt"},
      {"predownloads/x", "predownloads/x"},
      {"games/x", "games/x"},
      {"cef/libcef.so", "game/cef/libcef.so"},
      {"cefsharp.dll", "game/cefsharp.dll"},
      {"fonts/title.ttf", "game/fonts/title.ttf"},
      {"predownload", "game/predownload"},
      {"predownload/1_0_2/0123", "game/predownload/1_0_2/0123"},
      {"launcher.exe", "game/launcher.exe"},
      {"apply_list.txt", "game/apply_list.txt"},
      {"cef_update.txt", "game/cef_update.txt"},
      {"font_update.txt", "game/font_update.txt"},
      {"patch_refused.txt", "game/patch_refused.txt"},
      {"tmp_resources.zip", "game/tmp_resources.zip"},
      // The folder itself is escaped too, so that no two paths meet.
      {"game/a.pak", "game/game/a.pak"},
      {"game", "game/game"},
  };
  std::set<std::string> names;
  for (const Case& c : cases) {
    EXPECT_EQ(GameUpdateName(c.path), c.name) << c.path;
    EXPECT_TRUE(names.insert(GameUpdateName(c.path)).second) << c.path;
  }
  // What a game file is fetched as never bears a name the launcher stages.
  for (const Case& c : cases) {
    const std::string name = GameUpdateName(c.path);
    const bool escaped = name.rfind("game/", 0) == 0;
    EXPECT_TRUE(escaped || !IsLauncherUpdateName(name)) << c.path;
  }
}

}  // namespace
