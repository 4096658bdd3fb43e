/*
 * Fills a scratch update folder with two sets of files, runs RemoveGameRunLeftovers with a small
 * map, and compares the whole remaining tree with the expected set, so both a file too many and a
 * file too few fail the test.
 */
#include "update/game_run_leftovers.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/scratch_folder_for_tests.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // A folder is listed with a trailing slash, so an empty one left behind shows up in the
    // comparison.
    files.insert(fs::relative(entry.path(), folder).generic_string() + (entry.is_directory() ? "/" : ""));
  }
  return files;
}

// Everything a game run makes for the map's paths goes, with the folders it
// leaves empty; the launcher's staged files, its lists, the pre-download's
// folder and files of other names stay.
TEST(GameRunLeftoversTest, RemovesWhatAGameRunMakesAndNothingElse) {
  ScratchFolder scratch;
  const std::string update = scratch.Path("update");
  for (const char* made : {"data/a.pak", "data/a.pak.cfg", "data/a.pak.tmp~", "data/deep/b.pak.patch",
                           "data/deep/b.pak.patch.cfg", "c.bin.zvdiff", "game/cef/x.pak", "game/cef/x.pak.zvdiff.cfg"}) {
    WriteFileForTest(update + "/" + made, "left by a killed run");
  }
  for (const char* kept : {"cef/x.pak", "cef_update.txt", "launcher.exe", "predownload/10077_0_2/0123",
                           "data/other.pak", "tmp_resources.zip"}) {
    WriteFileForTest(update + "/" + kept, "not the game run's");
  }
  // The path cef/x.pak maps to game/cef/x.pak, so the staged cef/x.pak stays; version and
  // ../escape name no files to delete.
  const VersionMap map = {{"data/a.pak", {"", 1}}, {"data/deep/b.pak", {"", 1}}, {"c.bin", {"", 1}},
                          {"cef/x.pak", {"", 1}}, {"version", {"10077_0_2", 0}}, {"../escape", {"", 1}}};
  RemoveGameRunLeftovers(update, map);
  // The folder data stays because of other.pak, while data/deep and game are gone.
  EXPECT_EQ(FilesBelow(update),
            (std::set<std::string>{"cef/", "cef/x.pak", "cef_update.txt", "launcher.exe", "predownload/",
                                   "predownload/10077_0_2/", "predownload/10077_0_2/0123", "data/",
                                   "data/other.pak", "tmp_resources.zip"}));
}

}  // namespace
