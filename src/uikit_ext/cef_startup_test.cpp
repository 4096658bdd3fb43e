/*
 * Checks the launcher's browser start from the pure path function up to a real run of the engine.
 * Each fixture test works in a scratch folder with a known PATH and no ComSpec, so changes to the
 * environment can be compared exactly. The child process test looks at the environment from
 * outside, through a script that writes down what it received. The last test needs an X server,
 * which it starts itself.
 */
#include "uikit_ext/cef_startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

TEST(CefSearchPathTest, TheFolderComesFirstAndTheWholeOldValueFollows) {
  // Long enough to show that the old value is not cut to some fixed buffer size.
  const std::string longPath(20000, 'p');
  struct Case {
    std::optional<std::string> previous;
    std::string expected;
  };
  // Only a missing or empty old value drops the separator. An old value that begins with ":" is
  // passed on unchanged, which gives the double colon in the fourth case.
  const Case cases[] = {
      {std::nullopt, "/opt/v/cef"},
      {std::string(), "/opt/v/cef"},  // no empty entry: it would name the current folder
      {std::string("/usr/bin:/bin"), "/opt/v/cef:/usr/bin:/bin"},
      {std::string(":/bin"), "/opt/v/cef::/bin"},
      {longPath, "/opt/v/cef:" + longPath},
  };
  for (const Case& c : cases) EXPECT_EQ(CefSearchPath("/opt/v/cef", c.previous), c.expected);
}

// Gives each test its own folder and a fixed starting environment.
class CefStartupTest : public ::testing::Test {
 protected:
  // A marker stands for a missing variable, so that unset and empty can be told apart.
  std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "<unset>";
  }

  ScratchFolder scratch_;
  ScopedEnvironmentVariable path_{"PATH", "/usr/local/bin:/usr/bin:/bin"};
  ScopedEnvironmentVariable comspec_{"ComSpec", nullptr};
};

TEST_F(CefStartupTest, WithoutTheCefFolderNothingChangesAndNothingStarts) {
  EXPECT_FALSE(AddCefFolderToPath(scratch_.path()));
  // The program folder is given once without and once with a trailing slash; neither form may
  // start anything.
  EXPECT_FALSE(StartBrowser(scratch_.path() + "/"));
  EXPECT_EQ(Env("PATH"), "/usr/local/bin:/usr/bin:/bin");
  EXPECT_EQ(Env("ComSpec"), "<unset>");
  EXPECT_FALSE(nim_comp::CefManager::GetInstance().IsRunning());
  // The data folder is made while the settings are filled, so its absence shows that StartBrowser
  // stopped before that step.
  EXPECT_FALSE(IsDirectory(scratch_.Path("cef_temp")));
  // A file named "cef" is no folder.
  WriteFileForTest(scratch_.Path("cef"), "x");
  EXPECT_FALSE(StartBrowser(scratch_.path()));
  EXPECT_EQ(Env("PATH"), "/usr/local/bin:/usr/bin:/bin");
}

TEST_F(CefStartupTest, TheEnvironmentChangesReachTheEngineOnlyNotTheChildren) {
  ASSERT_TRUE(CreateDirTree(scratch_.Path("cef")));
  ASSERT_TRUE(AddCefFolderToPath(scratch_.path() + "/"));
  const std::string cef = scratch_.path() + "/cef";
  EXPECT_EQ(Env("PATH"), cef + ":/usr/local/bin:/usr/bin:/bin");
  EXPECT_EQ(Env("ComSpec"), cef + "/dummy_cmd.exe");

  // A program the launcher starts sees the environment of before.
  const std::string script = scratch_.Path("probe.sh");
  // The script writes to a ".part" file and renames it, so the test never reads a half-written
  // result. ${ComSpec-unset} prints "unset" only when the variable is missing; an empty one would
  // print an empty line.
  WriteFileForTest(script, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PATH\" \"${ComSpec-unset}\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  const std::string out = scratch_.Path("seen.txt");
  RunProgram(os::Utf8ToWide(script), os::Utf8ToWide("\"" + out + "\""), L"");
  std::string seen;
  // The output is polled for, at most 500 times with 10 ms between tries, about 5 seconds in all.
  for (int i = 0; i < 500 && !ReadWholeFile(out, &seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(seen, "/usr/local/bin:/usr/bin:/bin\nunset\n");
}

TEST_F(CefStartupTest, SettingsPointIntoTheDataFolderWhichIsMadeWithItsParents) {
  // None of the three folder levels exists yet, so the missing parents must be made as well.
  const std::string data = scratch_.Path("a/b/cef_temp/");
  nim_comp::CefSettings settings;
  FillCefSettings(data, &settings);
  EXPECT_TRUE(IsDirectory(data));
  EXPECT_EQ(settings.cachePath, data + "CefLocalStorage");
  EXPECT_EQ(settings.logFile, data + "cef.log");
  EXPECT_FALSE(settings.noSandbox);
  EXPECT_FALSE(settings.singleProcess);
  EXPECT_TRUE(settings.multiThreadedMessageLoop);
  // Absolute, from the program's folder, never from the current one.
  EXPECT_EQ(settings.browserSubprocessPath, GetModuleDirectory() + "cef/cef_helper.exe");
  EXPECT_EQ(settings.browserSubprocessPath.front(), '/');

  // An existing folder stays as it is.
  WriteFileForTest(data + "keep.txt", "k");
  // A second call finds the folder in place and must leave its contents alone.
  FillCefSettings(data, &settings);
  EXPECT_EQ(ReadFileForTest(data + "keep.txt"), "k");
}

TEST_F(CefStartupTest, WithTheCefFolderTheEngineStartsAndStops) {
#if defined(__SANITIZE_THREAD__)
  // WebKit's own threads are out of ThreadSanitizer's sight (see
  // platform/browser's tests).
  GTEST_SKIP() << "the browser engine is not run under ThreadSanitizer";
#endif
  // For the whole process: GTK keeps its connection until the end.
  static XvfbServer server;
  ASSERT_TRUE(server.ok());
  // The engine must find the test's server, so DISPLAY is set before StartBrowser.
  ScopedEnvironmentVariable display("DISPLAY", server.display_name().c_str());
  // No accessibility bus in the tests: its bridge keeps blocks that
  // LeakSanitizer reports at exit.
  ScopedEnvironmentVariable noBridge("NO_AT_BRIDGE", "1");
  // An empty folder is enough here: AddCefFolderToPath tests only that it is a directory.
  ASSERT_TRUE(CreateDirTree(scratch_.Path("cef")));
  ASSERT_TRUE(StartBrowser(scratch_.path()));
  nim_comp::CefManager& manager = nim_comp::CefManager::GetInstance();
  EXPECT_TRUE(manager.IsRunning());
  EXPECT_TRUE(manager.IsEnableOffScreenRender());
  // True only if the off-screen flag was set before the settings were filled from it.
  EXPECT_TRUE(manager.GetSettings().windowlessRenderingEnabled);
  EXPECT_EQ(manager.GetSettings().cachePath, scratch_.path() + "/cef_temp/CefLocalStorage");
  // Stopped before the log is read, because the log is also expected to hold the line about the
  // stop.
  ShutdownBrowser();
  EXPECT_FALSE(manager.IsRunning());
  std::string log;
  ASSERT_TRUE(ReadWholeFile(scratch_.Path("cef_temp/cef.log"), &log));
  EXPECT_NE(log.find("started: sandbox on"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

}  // namespace
