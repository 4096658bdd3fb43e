/*
 * Tests the game's command line, its start, the installed and running probes, the repair's
 * deletions and the window lookup. The start tests run a small shell script in the game's place,
 * which writes its arguments and working folder to a file that the test waits for, while a
 * replaced report hook records the steps. The other tests work on scratch folders and on
 * environment variables set for their duration, so neither a real install nor the user's profile
 * is touched.
 */
#include "core/game_process.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/report_hooks.h"
#include "platform/base/thread_check.h"
#include "platform/os/named_lock.h"
#include "platform/os/wide_text.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

namespace {

namespace fs = std::filesystem;

using Words = std::vector<std::string>;

TEST(GameCommandLineTest, PlatformFieldsFollowTheVersionRule) {
  const std::string m = "0123456789abcdef0123456789abcdef";
  // The rows cover the edges of the rule: 10077 against 10076, two and four parts instead of
  // three, an empty part, and a sign or blank before the number. The row of fourteen nines would
  // overflow a 32-bit long; it saturates at 999999999 and still counts as new enough.
  const struct {
    const char* version;
    Words words;
  } cases[] = {
      {"10077_3_1", {m, "win", "0|1"}},
      {"10077_0_0", {m, "win", "0|1"}},
      {"", {m, "win", "0|1"}},
      {"20000_1a_7b", {m, "win", "0|1"}},  // text after a part's number is ignored
      {"99999999999999_1_1", {m, "win", "0|1"}},
      {"10076_1_1", {m}},
      {"10012_5_2", {m}},
      {"abc", {m}},
      {"10077_x_1", {m}},
      {"10077_1", {m}},
      {"10077_1_1_1", {m}},
      {"10077__1", {m}},
      {"-10077_1_1", {m}},
      {" 10077_1_1", {m}},
  };
  for (const auto& c : cases) {
    // Streams the version so that a failure names its row.
    EXPECT_EQ(BuildGameArguments(m, 0, L"", c.version), c.words) << c.version;
  }
}

TEST(GameCommandLineTest, EmptyMd5PlatformOptionAndSlot) {
  EXPECT_EQ(BuildGameArguments("", 0, L"", "10077_3_1"), (Words{"empty", "win", "0|1"}));
  EXPECT_EQ(BuildGameArguments("", 0, L"", "10000_3_1"), (Words{"empty"}));
  EXPECT_EQ(BuildGameArguments("m", 0, L"mac", "10077_3_1"), (Words{"m", "mac", "0|1"}));
  // The slot is written as given; refusing slots other than 0 is StartGame's part.
  EXPECT_EQ(BuildGameArguments("m", 3, L"", ""), (Words{"m", "win", "3|1"}));
}

TEST(GameCommandLineTest, ProgramPath) {
  EXPECT_EQ(GameProgramPath(L"/games/Varnholt Game"), L"/games/Varnholt Game/ZELT.exe");
  // A separator already at the end of the folder is not doubled.
  EXPECT_EQ(GameProgramPath(L"/games/Varnholt Game/"), L"/games/Varnholt Game/ZELT.exe");
}

// A fake game client that records its arguments and working folder.
class StartGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before the hook is replaced, since TearDown puts this copy back.
    savedHooks_ = GetReportHooks();
    GetReportHooks().reportLauncherStep = [this](std::string printInfo, std::string speed,
                                                 std::string size, std::string actionType,
                                                 std::string step, bool sendNow) {
      // Joins the fields with bars, so a single string comparison covers all six, the empty ones
      // included.
      steps_.push_back(printInfo + "|" + speed + "|" + size + "|" + actionType + "|" + step + "|" +
                       (sendNow ? "now" : "queued"));
    };
    // The blank in the folder name checks that the path stays in one piece on its way to the
    // process.
    game_ = scratch_.Path("Varnholt Game");
    // The script writes to args.tmp and renames it at the end, so args.txt is complete as soon as
    // it can be seen. Both names are relative: the file turns up in the game folder only if that
    // is the working folder.
    WriteFileForTest(game_ + "/ZELT.exe",
                     "#!/bin/sh\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
                     "pwd >> args.tmp\n"
                     "mv args.tmp args.txt\n");
    fs::permissions(game_ + "/ZELT.exe", fs::perms::owner_all);
  }
  // googletest runs this after a failed ASSERT as well, so the hook that captures `this` does not
  // outlive the fixture.
  void TearDown() override { GetReportHooks() = savedHooks_; }

  // What the fake game wrote, once it has; "" when it never did.
  std::string WaitForArguments() {
    const std::string path = game_ + "/args.txt";
    // The launcher does not wait for the game, so the test polls: at most 1000 times 10 ms, about
    // ten seconds.
    for (int i = 0; i < 1000 && !fs::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFileForTest(path);
  }

  // A start that should succeed; each test changes only the field it is about. Slot 0 and the
  // empty platform come from the defaults.
  GameStart Start() const {
    GameStart start;
    start.gameFolder = os::Utf8ToWide(game_);
    start.md5 = "0123456789abcdef0123456789abcdef";
    start.localGameVersion = "10077_3_1";
    return start;
  }

  ScratchFolder scratch_;
  std::string game_;
  ReportHooks savedHooks_;
  std::vector<std::string> steps_;
};

TEST_F(StartGameTest, StartsTheGameInItsFolderAndQueuesTheStepReport) {
  WriteFileForTest(game_ + "/save/log.txt", "old log");
  GameStart start = Start();
  start.deleteLogTxt = true;
  // An ASSERT, because after a failed start the wait below would only run into its time limit.
  ASSERT_TRUE(StartGame(start));
  // The working folder is compared with the canonical path, in which symbolic links are resolved.
  EXPECT_EQ(WaitForArguments(),
            "0123456789abcdef0123456789abcdef\nwin\n0|1\n" + fs::canonical(game_).string() + "\n");
  EXPECT_FALSE(fs::exists(game_ + "/save/log.txt"));
  // The three empty fields are speed, size and action type; "queued" shows that `sendNow` was
  // false.
  EXPECT_EQ(steps_, std::vector<std::string>{"rungame||||pre_install|queued"});
}

TEST_F(StartGameTest, AProgramFetchedWithoutPermissionsStillStarts) {
  // Mode 0640: the owner may read and write, the group may read, others nothing. The start is
  // expected to add the execute bit just where reading is allowed, giving 0750.
  fs::permissions(game_ + "/ZELT.exe", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(StartGame(Start()));
  EXPECT_NE(WaitForArguments(), "");
  const fs::perms perms = fs::status(game_ + "/ZELT.exe").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms & fs::perms::group_exec, fs::perms::none);
  EXPECT_EQ(perms & fs::perms::others_exec, fs::perms::none) << "others may not read it, so they may not run it";
}

TEST_F(StartGameTest, KeepsTheGameLogUnlessAsked) {
  WriteFileForTest(game_ + "/save/log.txt", "old log");
  ASSERT_TRUE(StartGame(Start()));
  // Waits until the script has finished, so the log is looked at after the whole start. The text
  // itself does not matter here.
  WaitForArguments();
  EXPECT_TRUE(fs::exists(game_ + "/save/log.txt"));
}

TEST_F(StartGameTest, OtherSlotsStartNothing) {
  GameStart start = Start();
  start.slot = 1;
  EXPECT_FALSE(StartGame(start));
  // Not even the step report is made, unlike for a start that was tried and failed.
  EXPECT_TRUE(steps_.empty());
}

// The caller learns of a failed start and why; the start is reported to the
// tracking endpoint all the same.
TEST_F(StartGameTest, AFailedStartIsToldToTheCallerAndStillReported) {
  fs::remove(game_ + "/ZELT.exe");
  std::string error;
  EXPECT_FALSE(StartGame(Start(), &error));
  // The text after the colon is the system's reason for a missing file, so the error number of the
  // start has come through unchanged.
  EXPECT_EQ(error, "cannot start " + game_ + "/ZELT.exe: No such file or directory");
  WriteFileForTest(game_ + "/ZELT.exe", "#!/bin/sh\n");
  // Nobody may read it, so it is not made executable either.
  fs::permissions(game_ + "/ZELT.exe", fs::perms::none);
  // Called without `error`, which shows that a failure is also fine when the caller does not ask
  // why.
  EXPECT_FALSE(StartGame(Start()));
  // One report for each of the two failed starts.
  EXPECT_EQ(steps_, (std::vector<std::string>{"rungame||||pre_install|queued", "rungame||||pre_install|queued"}));
}

// An unset install folder would put the program, its log and its working
// folder at the file system's root: nothing is started or deleted.
TEST_F(StartGameTest, WithoutAnInstallFolderNothingStarts) {
  GameStart start = Start();
  start.gameFolder.clear();
  // Set so that the log deletion would be due if the empty folder were not refused first.
  start.deleteLogTxt = true;
  std::string error;
  EXPECT_FALSE(StartGame(start, &error));
  EXPECT_EQ(error, "no game folder");
  EXPECT_TRUE(steps_.empty());
}

TEST(GameInstalledTest, LooksForTheProgramInTheGivenOrInstallFolder) {
  ScratchFolder scratch;
  const std::wstring install = os::Utf8ToWide(scratch.Path("install"));
  const std::wstring other = os::Utf8ToWide(scratch.Path("other"));
  WriteFileForTest(scratch.Path("install/ZELT.exe"), "x");
  fs::create_directories(scratch.Path("other/ZELT.exe"));  // a folder is no program
  // An empty `folder` falls back to the install folder.
  EXPECT_TRUE(IsGameInstalled(L"", install));
  EXPECT_TRUE(IsGameInstalled(install, other));
  // The program is in the install folder, but a given `folder` is the only one looked at.
  EXPECT_FALSE(IsGameInstalled(other, install));
  EXPECT_FALSE(IsGameInstalled(L"", other));
}

TEST(RemoveGameFilesTest, RemovesVersionFilesMappedFilesAndThePerUserFolder) {
  ScratchFolder scratch;
  const std::string game = scratch.Path("game");
  WriteFileForTest(game + "/version_map.txt", "{}");
  WriteFileForTest(game + "/ZELT.exe", "x");
  WriteFileForTest(game + "/ZELT_Data/Resources/unity default resources", "x");
  // Named like the key of the map, whereas the file above is named like its value; only the
  // value's file may go.
  WriteFileForTest(game + "/ZELT_Data/Resources/unity_default_resources", "x");
  WriteFileForTest(scratch.Path("profile/.tovpc/cache/a.bin"), "x");
  const std::map<std::wstring, std::wstring> names = {
      {L"ZELT_Data/Resources/unity_default_resources", L"ZELT_Data/Resources/unity default resources"},
      {L"ZELT_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex",
       L"ZELT_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex"},  // missing: skipped
  };
  RemoveGameFiles(os::Utf8ToWide(game), names, os::Utf8ToWide(scratch.Path("profile")));
  EXPECT_FALSE(fs::exists(game + "/version_map.txt"));
  EXPECT_FALSE(fs::exists(game + "/ZELT_Data/Resources/unity default resources"));
  EXPECT_TRUE(fs::exists(game + "/ZELT_Data/Resources/unity_default_resources"));
  // The repair leaves the program itself, as it is not in the map.
  EXPECT_TRUE(fs::exists(game + "/ZELT.exe"));
  EXPECT_FALSE(fs::exists(scratch.Path("profile/.tovpc")));
  // Only ".tovpc" is deleted, not the profile folder around it.
  EXPECT_TRUE(fs::exists(scratch.Path("profile")));
}

TEST(RemoveGameFilesTest, MissingGameFolderStillClearsThePerUserFolder) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("profile/.tovpc/a"), "x");
  WriteFileForTest(scratch.Path("keep/.tovpc"), "a file, not the folder");
  // The folder "no game" was never created. Each deletion in it is skipped, and the per-user
  // folder is still reached.
  RemoveGameFiles(os::Utf8ToWide(scratch.Path("no game")), {}, os::Utf8ToWide(scratch.Path("profile")));
  EXPECT_FALSE(fs::exists(scratch.Path("profile/.tovpc")));
  RemoveGameFiles(os::Utf8ToWide(scratch.Path("no game")), {}, os::Utf8ToWide(scratch.Path("keep")));
  // Here ".tovpc" is a plain file, which the repair does not take for the game's folder.
  EXPECT_TRUE(fs::exists(scratch.Path("keep/.tovpc")));
}

// Without an install folder the names would be taken at the file system's
// root: the repair removes nothing, not even the per-user folder.
TEST(RemoveGameFilesTest, WithoutAnInstallFolderNothingIsRemoved) {
  ScratchFolder scratch;
  WriteFileForTest(scratch.Path("profile/.tovpc/a"), "x");
  std::string error;
  // A map entry and a real per-user folder are both supplied, so there would be something to
  // delete if the empty install folder did not end the call at once.
  EXPECT_FALSE(RemoveGameFiles(L"", {{L"a", L"b"}}, os::Utf8ToWide(scratch.Path("profile")), &error));
  EXPECT_EQ(error, "no game folder");
  EXPECT_TRUE(fs::exists(scratch.Path("profile/.tovpc/a")));
}

// The per-user folder is the one $USERPROFILE names; without it the repair
// leaves every folder alone, the home folder too.
TEST(RemoveGameFilesTest, TheProfileFolderIsOnlyWhatUserProfileNames) {
  ScratchFolder scratch;
  {
    ScopedEnvironmentVariable profile("USERPROFILE", scratch.Path("profile").c_str());
    // HOME is set to a different folder, so a result taken from it would be noticed.
    ScopedEnvironmentVariable home("HOME", scratch.Path("home").c_str());
    EXPECT_EQ(UserProfileFolder(), os::Utf8ToWide(scratch.Path("profile")));
  }
  ScopedEnvironmentVariable noProfile("USERPROFILE", nullptr);
  ScopedEnvironmentVariable home("HOME", scratch.Path("home").c_str());
  // HOME is still set here, yet the result is empty: it is not used as a substitute.
  EXPECT_EQ(UserProfileFolder(), L"");
}

// The lock probe looks in a runtime folder of the test's own.
TEST(GameRunningTest, TheInstanceLockTellsWhetherTheGameRuns) {
  ScratchFolder scratch;
  // A runtime folder is expected to be open to its owner alone.
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0700), 0);
  ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", scratch.path().c_str());
  std::vector<int> freeSlots;
  EXPECT_FALSE(IsGameRunning());
  EXPECT_EQ(CountGameInstances(&freeSlots), 0);
  EXPECT_EQ(freeSlots, std::vector<int>{0});

  os::NamedLock game;
  // The lock name is written out instead of using the constant, so a change to the constant, which
  // must match the game's own name, fails here.
  ASSERT_EQ(game.TryAcquire("_Zelt_Instance_"), os::NamedLockStatus::kAcquired);
  EXPECT_TRUE(IsGameRunning());
  // The count is derived from the list's length, so it must start empty: with the old {0} left in,
  // a running game would give 1 - 1 = 0.
  freeSlots.clear();
  EXPECT_EQ(CountGameInstances(&freeSlots), 1);
  EXPECT_TRUE(freeSlots.empty());

  game.Release();
  // The state is read afresh from the lock, so releasing it is enough.
  EXPECT_FALSE(IsGameRunning());
}

TEST(GameWindowTest, NoWindowWithoutAnXServer) {
  // The window lookup checks that it runs on thread 0, so the test thread takes that role.
  nbase::ScopedThreadRoleForTests thread0(0);
  const char* display = std::getenv("DISPLAY");
  // On a real display a window of that class, or with one of the handles below, could exist.
  if (display != nullptr && *display != '\0') GTEST_SKIP() << "a display is set";
  // The empty list takes the search by class, the next call the check of each registered handle;
  // both must cope without a display.
  EXPECT_EQ(FindGameWindowToRaise({}), os::kNoWindow);
  EXPECT_EQ(FindGameWindowToRaise({0x400001, 0x400002}), os::kNoWindow);
}

}  // namespace
