/*
 * Pins down the launcher's folder texts, the executable's location and the splitting, joining and
 * normalising of paths, partly from tables of input and expected result. The table rows run
 * through the narrow and the wide function alike, the wide one by way of Utf8ToWide, so the two
 * cannot drift apart unnoticed. The executable and mount point tests need a Linux /proc.
 */
#include "util/paths.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"

namespace {

namespace fs = std::filesystem;

TEST(PathsTest, LauncherFolders) {
  EXPECT_EQ(".", GetProgramDir());
  EXPECT_EQ(L".", GetProgramDirW());
  EXPECT_EQ("./save", GetSaveDir());
  EXPECT_EQ(L"./save", GetSaveDirW());
  EXPECT_EQ("./update", GetUpdateDir());
  EXPECT_EQ(L"./update", GetUpdateDirW());
  EXPECT_EQ(L"./exception", GetExceptionDirW());
  EXPECT_EQ("./update/predownload", GetPreDownloadDir());
  // Built once: every call hands out the same text.
  EXPECT_EQ(&GetSaveDir(), &GetSaveDir());
  EXPECT_EQ(&GetPreDownloadDir(), &GetPreDownloadDir());
}

TEST(PathsTest, ModuleFolderAndDefaultGameFolder) {
  const std::string module = GetModuleDirectory();
  // parent_path leaves off the closing slash, so it is added back: "/opt/x/bin" gives "/opt/x" and
  // then "/opt/x/".
  EXPECT_EQ(fs::read_symlink("/proc/self/exe").parent_path().string() + "/", module);
  // front() on an empty string is undefined, so the test stops here if there is no folder.
  ASSERT_FALSE(module.empty());
  EXPECT_EQ('/', module.front());
  EXPECT_EQ(os::Utf8ToWide(module + "Varnholt Game"), GetDefaultGameDirW());
  EXPECT_EQ(fs::read_symlink("/proc/self/exe").string(), GetModuleFilePath());
  EXPECT_EQ(os::Utf8ToWide(GetModuleFilePath()), GetModuleFilePathW());
}

TEST(PathsTest, NormalizeDirPath) {
  struct Case {
    const char* path;
    bool trailing;
    const char* expected;
  };
  const Case cases[] = {
      {"", true, "/"},
      {"", false, ""},
      {"C:/Games//", false, "C:/Games"},
      {"\\", false, ""},
      {"/\\/", false, ""},
      {"\\", true, "/"},
      {".\\save", true, "./save/"},
      {"./save/", true, "./save/"},
      {"./save\\", true, "./save/"},
      {"a\\b\\c", false, "a/b/c"},
      {"a\\b\\c", true, "a/b/c/"},
  };
  for (const Case& c : cases) {
    // The message adds the flag because some paths appear twice, with and without it.
    EXPECT_EQ(c.expected, NormalizeDirPath(c.path, c.trailing)) << c.path << " " << c.trailing;
    EXPECT_EQ(os::Utf8ToWide(c.expected), NormalizeDirPathW(os::Utf8ToWide(c.path), c.trailing));
  }
}

TEST(PathsTest, JoinPath) {
  // An empty folder becomes "/", so the name ends up under the root and not in the current folder.
  EXPECT_EQ("/x", JoinPath("", "x"));
  EXPECT_EQ("./save/gid.txt", JoinPath("./save", "gid.txt"));
  EXPECT_EQ("./save/gid.txt", JoinPath(".\\save\\", "gid.txt"));
  EXPECT_EQ("./update/a\\b", JoinPath("./update", "a\\b"));  // the name stays as given
  EXPECT_EQ(L"/x", JoinPathW(L"", L"x"));
  EXPECT_EQ(L"./update/Spiel \u00e4", JoinPathW(L".\\update", L"Spiel \u00e4"));
}

TEST(PathsTest, SplitPath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case splits[] = {
      {".\\cef/locales/de.pak", "./cef/locales", "de.pak"},
      {"./save/gid.txt", "./save", "gid.txt"},
      {"a/", "a", ""},
      {"/a/b", "/a", "b"},
  };
  for (const Case& c : splits) {
    std::string folder, name;
    ASSERT_TRUE(SplitPath(c.path, &folder, &name)) << c.path;
    EXPECT_EQ(c.folder, folder);
    EXPECT_EQ(c.name, name);
    std::wstring wfolder, wname;
    ASSERT_TRUE(SplitPathW(os::Utf8ToWide(c.path), &wfolder, &wname));
    EXPECT_EQ(os::Utf8ToWide(c.folder), wfolder);
    EXPECT_EQ(os::Utf8ToWide(c.name), wname);
  }
  for (const char* path : {"file.txt", "/file.txt", "\\file.txt", ""}) {
    // The preset words show that a refused path leaves both outputs as they were.
    std::string folder = "keep", name = "keep";
    EXPECT_FALSE(SplitPath(path, &folder, &name)) << path;
    EXPECT_EQ("keep", folder);
    EXPECT_EQ("keep", name);
    std::wstring wfolder = L"keep", wname = L"keep";
    EXPECT_FALSE(SplitPathW(os::Utf8ToWide(path), &wfolder, &wname));
    EXPECT_EQ(L"keep", wfolder);
    EXPECT_EQ(L"keep", wname);
  }
}

TEST(PathsTest, DriveLetterIsTheMountPoint) {
  EXPECT_EQ(L"/proc", GetDriveLetterW(L"/proc/self/status"));
  EXPECT_EQ(L"/proc", GetDriveLetterW(L"\\proc\\self"));
  // Neither "not_there" nor "yet" exists, so the answer comes from the parent "/proc".
  EXPECT_EQ(L"/proc", GetDriveLetterW(L"/proc/not_there/yet"));
  EXPECT_EQ(L"/", GetDriveLetterW(L"/"));
  EXPECT_EQ(L"", GetDriveLetterW(L""));
  // A relative path is taken from the current folder.
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back before the result is
  // checked, and the answer is held in a variable until then.
  fs::current_path("/proc");
  const std::wstring relative = GetDriveLetterW(L"self/status");
  fs::current_path(before);
  EXPECT_EQ(L"/proc", relative);
}

}  // namespace
