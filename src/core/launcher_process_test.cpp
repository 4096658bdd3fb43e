// The built launcher.exe as a process in a program folder of the test's
// own: the command-line table, the normal start that runs until SIGTERM or
// SIGINT, the single-instance rule (also after kill -9), waking the running
// launcher's window, and the replace mode installing a staged launcher.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/os/named_lock.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_window.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string BuiltLauncher() { return std::string(LAUNCHER_BINARY_DIR) + "/launcher.exe"; }

// A folder made only for us, as the lock folder must be.
std::string MakePrivateFolder(const std::string& path) {
  fs::create_directories(path);
  ::chmod(path.c_str(), 0700);
  return path;
}

bool ExitedWithCode(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Every test has its program folder with a copy of the launcher, its own
// lock folder and no X server unless it starts one.
class LauncherProcessTest : public ::testing::Test {
 protected:
  LauncherProcessTest()
      : runtime_("XDG_RUNTIME_DIR", MakePrivateFolder(scratch_.Path("runtime")).c_str()),
        // The fonts the launcher installs and its registry values stay in
        // the test's folder too.
        data_("XDG_DATA_HOME", scratch_.Path("data").c_str()),
        config_("XDG_CONFIG_HOME", scratch_.Path("config").c_str()),
        display_("DISPLAY", nullptr),
        program_(scratch_.Path("program")) {
    fs::create_directories(program_);
    fs::copy_file(BuiltLauncher(), Path("launcher.exe"));
  }

  std::string Path(const std::string& relative) const { return program_ + "/" + relative; }

  std::unique_ptr<TestChild> Start(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), Path(name));
    return std::make_unique<TestChild>(args);
  }

  // The normal start has taken the single-instance lock and written its
  // state files.
  bool WaitUntilRunning(TestChild& launcher) {
    return WaitUntil(20000, [&] {
      return !launcher.Exited() && os::IsNamedLockHeld(kLauncherInstanceName) &&
             fs::exists(Path("save/Log.json")) && fs::exists(Path("save/EnvConfig.json"));
    });
  }

  ScratchFolder scratch_;
  ScopedEnvironmentVariable runtime_;
  ScopedEnvironmentVariable data_;
  ScopedEnvironmentVariable config_;
  ScopedEnvironmentVariable display_;
  const std::string program_;
};

struct CommandLineCase {
  const char* what;
  std::vector<std::string> args;
  int endSignal;         // 0: the process ends by itself
  int exitCode;          // when it ends by itself
  const char* writes;    // the file it writes, for the one-shot modes
  const char* holding;   // text in that file
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.what; }

class LauncherCommandLineTest : public LauncherProcessTest,
                                public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(LauncherCommandLineTest, RunsTheModeTheWordsAskFor) {
  const CommandLineCase& c = GetParam();
  WriteFileForTest(Path("dependence/lib.bin"), "abc");
  auto launcher = Start("launcher.exe", c.args);
  if (c.endSignal == 0) {
    EXPECT_TRUE(ExitedWithCode(launcher->Reap(20000), c.exitCode));
    const std::string written = ReadFileForTest(Path(c.writes));
    EXPECT_NE(written.find(c.holding), std::string::npos) << written;
    // No normal start: no state files, no lock.
    EXPECT_FALSE(fs::exists(Path("save")));
    return;
  }
  ASSERT_TRUE(WaitUntilRunning(*launcher));
  // "Log.json" comes again only from the orderly exit.
  fs::remove(Path("save/Log.json"));
  EXPECT_TRUE(ExitedWithCode(launcher->Stop(c.endSignal, 20000), 0));
  EXPECT_TRUE(fs::exists(Path("save/Log.json")));
  EXPECT_FALSE(os::IsNamedLockHeld(kLauncherInstanceName));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherCommandLineTest,
    ::testing::Values(
        // Missing fonts and resources are reported (1); the map is written.
        CommandLineCase{"make_version", {"make_version", "1.2.3"}, 0, 1,
                        "launcher_version_map.txt", "1.2.3"},
        CommandLineCase{"make_dependence_version", {"make_dependence_version", "7_0_1"}, 0, 0,
                        "dependence_version_map.txt", "lib.bin"},
        CommandLineCase{"set_language starts normally", {"set_language", "ja"}, SIGTERM, 0, "", ""},
        CommandLineCase{"set_language with the anti-alias word", {"set_language", "fr", "taa"},
                        SIGINT, 0, "", ""},
        CommandLineCase{"set_platform starts normally", {"set_platform", "abc"}, SIGTERM, 0, "", ""},
        CommandLineCase{"unknown words start normally", {"foo", "bar"}, SIGTERM, 0, "", ""},
        CommandLineCase{"replace with three words is a normal start", {"replace", "a", "b"},
                        SIGTERM, 0, "", ""},
        CommandLineCase{"replace with five words is a normal start",
                        {"replace", "a", "b", "c", "d"}, SIGINT, 0, "", ""}));

TEST_F(LauncherProcessTest, OneLauncherAtATimeAndACrashBlocksNothing) {
  auto first = Start("launcher.exe", {});
  ASSERT_TRUE(WaitUntilRunning(*first));

  auto second = Start("launcher.exe", {});
  EXPECT_TRUE(ExitedWithCode(second->Reap(20000), 0));
  EXPECT_FALSE(first->Exited());

  // Killed without any clean-up: the lock goes with the process.
  first->Stop(SIGKILL);
  auto third = Start("launcher.exe", {});
  ASSERT_TRUE(WaitUntilRunning(*third));
  EXPECT_FALSE(third->Exited());
  EXPECT_TRUE(ExitedWithCode(third->Stop(SIGTERM, 20000), 0));
}

TEST_F(LauncherProcessTest, ReplaceModeInstallsTheStagedLauncher) {
  fs::rename(Path("launcher.exe"), Path("launcher_temp.exe"));
  WriteFileForTest(Path("launcher.exe"), "the old launcher");
  // The staged launcher records that it was started, and with what.
  const std::string staged =
      "#!/bin/sh\necho \"started $#\" > started.tmp\nmv started.tmp started.txt\n";
  WriteFileForTest(Path("update/launcher.exe"), staged);
  ::chmod(Path("update/launcher.exe").c_str(), 0755);
  WriteFileForTest(Path("update/cef/locales/de.pak"), "pak");
  WriteFileForTest(Path("update/cef_update.txt"), R"(["cef/locales/de.pak"])");

  auto replace = Start("launcher_temp.exe",
                       {"replace", "./update/launcher.exe", "./launcher.exe", "./launcher.exe"});
  EXPECT_TRUE(ExitedWithCode(replace->Reap(20000), 0));
  EXPECT_EQ(ReadFileForTest(Path("launcher.exe")), staged);
  EXPECT_EQ(fs::status(Path("launcher.exe")).permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(ReadFileForTest(Path("cef/locales/de.pak")), "pak");
  EXPECT_FALSE(fs::exists(Path("update/cef_update.txt")));
  EXPECT_FALSE(fs::exists(Path("launcher_temp.exe")));  // the copy deleted itself
  ASSERT_TRUE(WaitUntil(20000, [&] { return fs::exists(Path("started.txt")); }));
  EXPECT_EQ(ReadFileForTest(Path("started.txt")), "started 0\n");
}

class LauncherWakeTest : public XvfbTest {};

TEST_F(LauncherWakeTest, ASecondStartShowsTheRunningLaunchersWindow) {
  ScratchFolder scratch;
  ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR",
                                    MakePrivateFolder(scratch.Path("runtime")).c_str());
  fs::copy_file(BuiltLauncher(), scratch.Path("launcher.exe"));
  // This test plays the running launcher: it holds the lock and has the
  // hidden main window.
  os::NamedLock instance;
  ASSERT_EQ(instance.TryAcquire(kLauncherInstanceName), os::NamedLockStatus::kAcquired);
  std::vector<uint32_t> received;
  os::MessageWindow::Options options;
  options.selfProperty = kLauncherInstanceName;
  options.mapped = false;
  auto window = os::MessageWindow::Create(
      options, [&](const os::WindowMessage& m) { received.push_back(m.message); }, nullptr);
  ASSERT_TRUE(window);

  TestChild second({scratch.Path("launcher.exe")});
  EXPECT_TRUE(ExitedWithCode(second.Reap(20000), 0));
  EXPECT_EQ(window->WaitAndDispatch(10000), 1);
  EXPECT_EQ(received, (std::vector<uint32_t>{kMsgShowWindow}));
  EXPECT_TRUE(os::IsWindowVisible(window->handle()));
  EXPECT_FALSE(fs::exists(scratch.Path("save")));  // it never started
}

}  // namespace
