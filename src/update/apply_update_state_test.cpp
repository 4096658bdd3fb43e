// The apply state on real files in a scratch program folder: the folder
// "update", a game folder "game" beside it, the file-fault seam for the
// errors a real disk does not give on demand, and real processes that hold
// files.

#include "update/apply_update_state.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "platform/os/file_faults.h"
#include "platform/os/file_holders.h"
#include "testing/support/apply_files_for_tests.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "update/apply_patch_refusals.h"
#include "update/file_occupied_text.h"
#include "update/game_update_names.h"
#include "update/version_check_rules.h"
#include "util/string_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr char kRemoteVersion[] = "1.0.1";
constexpr char kTmpMap[] = "{\"version\":\"1.0.1\"}";
constexpr char kOldMap[] = "{\"version\":\"1.0.0\"}";

bool Exists(const std::string& path) { return fs::exists(path); }

// The game folder's files after a run, as text, for comparisons.
std::string GameFile(const std::string& path) { return ReadFileForTest("game/" + path); }

// A process that keeps `file` open and runs the sleep program `program`.
class FileHolderProcess {
 public:
  FileHolderProcess(const std::string& program, const std::string& file) {
    std::vector<std::string> words = {"/bin/sh", "-c", "exec 3<\"$1\"; exec \"$0\" 60", program, file};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(0, ::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv.data(), environ));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && !Holds(file)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FileHolderProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  FileHolderProcess(const FileHolderProcess&) = delete;
  FileHolderProcess& operator=(const FileHolderProcess&) = delete;

  bool Holds(const std::string& file) const {
    for (const os::FileHolder& h : os::ListFileHolders(file)) {
      if (h.pid == pid_ && h.name == "sleep") return true;
    }
    return false;
  }
  // Still running (not ended, not a zombie).
  bool Running() const {
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = 0;
};

// Fails `operation` on every target ending in `ending` with `errnoValue`, the
// first `times` times (every time when negative); counts the calls.
struct FaultRule {
  os::FileOperation operation;
  std::string ending;
  int errnoValue;
  int times = -1;
  int seen = 0;
};

class ApplyUpdateStateTest : public ::testing::Test {
 protected:
  ApplyUpdateStateTest() : inside_(scratch_.path()) {
    made_.InstallAll();
    ApplyUpdateState::SetSleepForTesting([this](int ms) { sleeps_.push_back(ms); });
    fs::create_directories("game");
    fs::create_directories("update");
    WriteFileForTest("game/version_map.txt", kOldMap);
    WriteFileForTest("game/tmp_version_map.txt", kTmpMap);
    engine_.Run([] {
      LauncherContext& context = LauncherContext::Instance();
      context.SetRemoteGameVersion(kRemoteVersion);
      context.EditDownloadLog([](DownloadLog& log) { log.firstInstall = true; });
    });
  }
  ~ApplyUpdateStateTest() override { ApplyUpdateState::SetSleepForTesting(nullptr); }

  // Puts the files into "update" and makes them the update table; the patch
  // table holds `patches` (their containers also written to "update").
  void Stage(const Files& files, const Files& patches = {}, int32_t patchOption = 2) {
    VersionMap update;
    for (const auto& [path, bytes] : files) {
      update[path] = EntryOf(bytes);
      if (patches.count(path) == 0) WriteFileForTest("update/" + GameUpdateName(path), bytes);
    }
    VersionMap patchTable;
    for (const auto& [path, container] : patches) {
      patchTable[path] = EntryOf(container);
      WriteFileForTest("update/" + GameUpdateName(path) + ".patch", container);
    }
    SetTables(update, patchTable, patchOption);
  }
  void SetTables(const VersionMap& update, const VersionMap& patches, int32_t patchOption) {
    engine_.Run([&] {
      LauncherContext& context = LauncherContext::Instance();
      context.versionTable(VersionTable::kUpdateGame) = update;
      context.versionTable(VersionTable::kGamePatch) = patches;
      context.directoryOptions.patchOption = patchOption;
      SetUseSecondPatchSuffix(false);
    });
  }

  // Runs a game apply through the context until it has switched away.
  void RunApply() {
    engine_.SetState(std::make_unique<ApplyUpdateState>(kGameUpdateMode));
    ASSERT_TRUE(engine_.TickUntil([] { return CurrentId() != kApplyUpdateStateId; }));
  }

  void InstallFaults(std::vector<FaultRule>* rules) {
    faults_ = std::make_unique<os::ScopedFileFaultsForTesting>([rules](os::FileOperation op, const std::string& path) {
      for (FaultRule& rule : *rules) {
        if (rule.operation != op || path.size() < rule.ending.size() ||
            path.compare(path.size() - rule.ending.size(), rule.ending.size(), rule.ending) != 0) {
          continue;
        }
        ++rule.seen;
        if (rule.times < 0 || rule.seen <= rule.times) return rule.errnoValue;
      }
      return 0;
    });
  }

  StateRecord LastSwitch() const {
    const std::vector<StateRecord> records = made_.records();
    return records.empty() ? StateRecord() : records.back();
  }
  static std::string Trace() { return ReadFileForTest("save/dltrace.log"); }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  EngineDriverForTests engine_;
  StateRecorder made_;
  std::vector<int> sleeps_;
  std::unique_ptr<os::ScopedFileFaultsForTesting> faults_;
};

TEST_F(ApplyUpdateStateTest, MovesEveryFileAndMakesTheNewMapCurrent) {
  const Files files = {{"a.bin", "A1"}, {"data/b.bin", "B1"}, {"data/deep/c.bin", "C1"}, {"d.bin", "D1"}};
  WriteFileForTest("game/a.bin", "A0");
  Stage(files);
  WriteFileForTest("update/launcher.exe", "staged launcher");
  engine_.Run([] { LauncherContext::Instance().versionTable(VersionTable::kUpdateGame)["launcher.exe"] = EntryOf("x"); });
  RunApply();

  EXPECT_EQ((std::vector<StateId>{kEnterGameStateId}), made_.ids());
  for (const auto& [path, bytes] : files) {
    EXPECT_EQ(bytes, GameFile(path)) << path;
    EXPECT_FALSE(Exists("update/" + path)) << path;
  }
  EXPECT_FALSE(Exists("game/launcher.exe"));
  EXPECT_EQ("staged launcher", ReadFileForTest("update/launcher.exe"));
  EXPECT_EQ(kTmpMap, GameFile("version_map.txt"));
  EXPECT_FALSE(Exists("game/tmp_version_map.txt"));
  EXPECT_FALSE(Exists("update/apply_list.txt"));
  EXPECT_EQ(kRemoteVersion, LauncherContext::Instance().GetLocalGameVersion());
  EXPECT_EQ((std::vector<int64_t>{0, 25, 50, 75, 100}), engine_.CheckProgress());
  EXPECT_EQ(1u, engine_.Count(kMsgRefresh));
  EXPECT_TRUE(sleeps_.empty());
}

TEST_F(ApplyUpdateStateTest, TableOfTheLauncherOnlyReplacesTheMapAtOnce) {
  SetTables({{"launcher.exe", EntryOf("x")}}, {}, 2);
  RunApply();
  EXPECT_EQ((std::vector<StateId>{kEnterGameStateId}), made_.ids());
  EXPECT_EQ(kTmpMap, GameFile("version_map.txt"));
  EXPECT_FALSE(Exists("update/apply_list.txt"));
}

// The files are in place but the new map cannot be made current: the run
// fails (the next one would otherwise fetch every file again, for ever),
// and the record and the received map stay for the next run.
TEST_F(ApplyUpdateStateTest, MapThatCannotBeMadeCurrentFailsTheApply) {
  fs::remove("game/version_map.txt");
  fs::create_directories("game/version_map.txt/held");
  Stage({{"a.bin", "A1"}});
  RunApply();

  const StateRecord failed = LastSwitch();
  EXPECT_EQ(kExceptionStateId, failed.id);
  EXPECT_EQ("Save Failed:game/version_map.txt", failed.failure.errorText);
  EXPECT_EQ("access denied (5)", failed.failure.errorDetail);
  EXPECT_EQ("A1", GameFile("a.bin"));
  EXPECT_EQ(kTmpMap, GameFile("tmp_version_map.txt"));
  ApplyList record;
  ASSERT_TRUE(ReadApplyList("update/apply_list.txt", &record));
  EXPECT_EQ((std::vector<std::string>{"a.bin"}), record.fileList);
}

// Game files under names the launcher's own update uses in "update" come
// from the folder "game" there; the launcher's staged files beside them are
// neither moved into the game nor removed.
TEST_F(ApplyUpdateStateTest, GameFilesUnderTheLaunchersNamesComeFromTheirOwnFolder) {
  WriteFileForTest("update/cef/data.pak", "the launcher's browser file");
  WriteFileForTest("update/fonts/title.ttf", "the launcher's font");
  WriteFileForTest("game/cef/data.pak", "old");
  Stage({{"cef/data.pak", "game cef"}, {"fonts/title.ttf", "game font"}, {"apply_list.txt", "a game file"}},
        {{"cef/data.pak", PatchContainerFor("old", "game cef")}});
  RunApply();

  EXPECT_EQ((std::vector<StateId>{kEnterGameStateId}), made_.ids());
  EXPECT_EQ("game cef", GameFile("cef/data.pak"));
  EXPECT_EQ("game font", GameFile("fonts/title.ttf"));
  EXPECT_EQ("a game file", GameFile("apply_list.txt"));
  EXPECT_EQ("the launcher's browser file", ReadFileForTest("update/cef/data.pak"));
  EXPECT_EQ("the launcher's font", ReadFileForTest("update/fonts/title.ttf"));
  EXPECT_FALSE(Exists("update/game/cef/data.pak.patch"));
  EXPECT_FALSE(Exists("update/game/fonts/title.ttf"));
}

// The record of an earlier run: emptied when it is of another version,
// kept and extended when of the version being applied. A failing file keeps
// the run (and so the record) from completing.
TEST_F(ApplyUpdateStateTest, ApplyRecordOfAnEarlierRun) {
  struct Case {
    const char* recordVersion;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"1.0.0", {"a.bin"}},
      {kRemoteVersion, {"earlier.bin", "a.bin"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteApplyList("update/apply_list.txt", ApplyList{c.recordVersion, {"earlier.bin"}}));
    Stage({{"a.bin", "A1"}, {"missing.bin", "M1"}});
    fs::remove("update/missing.bin");
    RunApply();
    ApplyList record;
    ASSERT_TRUE(ReadApplyList("update/apply_list.txt", &record));
    EXPECT_EQ(kRemoteVersion, record.version);
    EXPECT_EQ(c.expected, record.fileList) << c.recordVersion;
    const StateRecord failed = LastSwitch();
    EXPECT_EQ(kExceptionStateId, failed.id);
    EXPECT_EQ("Update failed. Please try again.", failed.failure.errorText);
    EXPECT_EQ(" missing.bin(Missing) ", failed.failure.errorDetail);
    EXPECT_EQ("", failed.failure.thirdText);
    EXPECT_EQ(kOldMap, GameFile("version_map.txt"));
  }
  // The last file failed: 50 is the last progress posted.
  EXPECT_EQ((std::vector<int64_t>{0, 50, 0, 50}), engine_.CheckProgress());
}

// A file that takes longer than a second ends the slice after it; the
// record on disk already names it.
TEST_F(ApplyUpdateStateTest, SliceEndsAfterASecond) {
  Stage({{"a.bin", "A"}, {"b.bin", "B"}, {"c.bin", "C"}});
  auto now = std::make_shared<uint32_t>(5000);
  std::vector<FaultRule> none;
  faults_ = std::make_unique<os::ScopedFileFaultsForTesting>([now](os::FileOperation op, const std::string&) {
    if (op == os::FileOperation::kMove) *now += 1200;
    return 0;
  });
  auto state = std::make_unique<ApplyUpdateState>(kGameUpdateMode);
  state->SetClockForTesting([now] { return *now; });
  engine_.Run([&] {
    state->OnEnter(nullptr);
    state->ApplyGameUpdate();
  });
  EXPECT_EQ(3, state->total());
  EXPECT_EQ((std::deque<std::string>{"b.bin", "c.bin"}), state->workList());
  EXPECT_EQ(0, state->result);
  ApplyList record;
  ASSERT_TRUE(ReadApplyList("update/apply_list.txt", &record));
  EXPECT_EQ((std::vector<std::string>{"a.bin"}), record.fileList);
  engine_.Run([&] {
    state->ApplyGameUpdate();
    state->ApplyGameUpdate();
  });
  EXPECT_EQ(1, state->result);
  EXPECT_EQ("C", GameFile("c.bin"));
  engine_.Run([&] { state.reset(); });
}

// Both patch appliers, with the file-name map's second name: the patch is
// applied to the file of the mapped name, and the result copied there too.
TEST_F(ApplyUpdateStateTest, PatchesByPatchOption) {
  const std::string kMapped = "ZELT_Data/Resources/unity_default_resources";
  const std::string kSecond = "ZELT_Data/Resources/unity default resources";
  for (int32_t option : {1, 2}) {
    const std::string oldA = "old content of a " + std::to_string(option);
    const std::string newA = "NEW content of a, longer " + std::to_string(option);
    const std::string oldM = "old mapped";
    const std::string newM = "new mapped!";
    WriteFileForTest("game/a.bin", oldA);
    WriteFileForTest("game/" + kSecond, oldM);
    WriteFileForTest("game/" + kMapped, "stale, never patched from");
    Stage({{"a.bin", newA}, {kMapped, newM}, {"whole.bin", "W"}},
          {{"a.bin", PatchContainerFor(oldA, newA)}, {kMapped, PatchContainerFor(oldM, newM)}}, option);
    RunApply();
    EXPECT_EQ(kEnterGameStateId, LastSwitch().id) << option;
    EXPECT_EQ(newA, GameFile("a.bin"));
    EXPECT_EQ(newM, GameFile(kMapped));
    EXPECT_EQ(newM, GameFile(kSecond));
    EXPECT_EQ("W", GameFile("whole.bin"));
    EXPECT_FALSE(Exists("update/a.bin.patch"));
    EXPECT_FALSE(Exists("update/a.bin"));
    WriteFileForTest("game/tmp_version_map.txt", kTmpMap);
  }
}

// A patch whose result is not what the update table names never replaces
// the installed file; the next run of the version takes the file whole.
TEST_F(ApplyUpdateStateTest, PatchResultWithAnotherMd5IsRefused) {
  WriteFileForTest("game/a.bin", "changed by hand");
  const std::string wanted = "the new a";
  Stage({{"a.bin", wanted}}, {{"a.bin", PatchContainerFor("the old a", "something else")}});
  RunApply();
  EXPECT_EQ(" a.bin(BadPatch) ", LastSwitch().failure.errorDetail);
  EXPECT_EQ("changed by hand", GameFile("a.bin"));
  EXPECT_FALSE(Exists("update/a.bin"));
  EXPECT_NE(std::string::npos, Trace().find("apply patch failed file=a.bin;type=2;err=10001\n"));
  EXPECT_TRUE(IsPatchRefused("./update", kRemoteVersion, "a.bin"));
  EXPECT_FALSE(IsPatchRefused("./update", "1.0.2", "a.bin"));

  // The next run fetched it whole; the patch table still lists it.
  WriteFileForTest("update/a.bin", wanted);
  RunApply();
  EXPECT_EQ(kEnterGameStateId, LastSwitch().id);
  EXPECT_EQ(wanted, GameFile("a.bin"));
  EXPECT_FALSE(Exists("update/patch_refused.txt"));
}

// A file an interrupted run put in place but did not record yet: its source
// is gone (moved) or its patch was meant for the old content.
TEST_F(ApplyUpdateStateTest, FileAlreadyInPlaceCountsAsApplied) {
  WriteFileForTest("game/a.bin", "A1");
  WriteFileForTest("game/b.bin", "B1");
  Stage({{"a.bin", "A1"}, {"b.bin", "B1"}}, {{"b.bin", PatchContainerFor("B0", "B1")}});
  fs::remove("update/a.bin");
  RunApply();
  EXPECT_EQ(kEnterGameStateId, LastSwitch().id);
  EXPECT_EQ("A1", GameFile("a.bin"));
  EXPECT_EQ("B1", GameFile("b.bin"));
}

// The errors of a move and a copy: which are retried, how the file fails,
// and the copy fallback (a move across file systems).
TEST_F(ApplyUpdateStateTest, MoveAndCopyFaults) {
  struct Case {
    const char* name;
    std::vector<FaultRule> rules;
    bool applied;
    const char* failure;  // the failure entry when not applied
    bool occupied;
    int moves;  // move attempts made
    std::vector<int> sleeps;
  };
  using Op = os::FileOperation;
  std::vector<Case> cases = {
      {"cross-device", {{Op::kMove, "a.bin", EXDEV}}, true, "", false, 1, {}},
      {"sharing twice", {{Op::kMove, "a.bin", EBUSY}, {Op::kCopy, "a.bin", EBUSY, 2}}, true, "", false, 3, {1000, 1000}},
      {"lock always", {{Op::kMove, "a.bin", EDEADLK}, {Op::kCopy, "a.bin", EDEADLK}}, false, "a.bin(Occupied)", true, 3,
       {1000, 1000}},
      {"denied", {{Op::kMove, "a.bin", EACCES}, {Op::kCopy, "a.bin", EACCES}}, false, "a.bin(Denied)", false, 3,
       {1000, 1000}},
      {"disk full", {{Op::kMove, "a.bin", ENOSPC}, {Op::kCopy, "a.bin", ENOSPC}}, false, "a.bin(DiskFull)", false, 1, {}},
      // A number the kinds leave open comes with its cause.
      {"write-protected disk", {{Op::kMove, "a.bin", EROFS}, {Op::kCopy, "a.bin", EROFS}}, false,
       "a.bin(19: the disk is write-protected)", false, 1, {}},
      {"second name", {{Op::kCopy, "unity default resources", EBUSY}}, false,
       "ZELT_Data/Resources/unity_default_resources(Occupied)", true, 0, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("game");
    WriteFileForTest("game/version_map.txt", kOldMap);
    WriteFileForTest("game/tmp_version_map.txt", kTmpMap);
    WriteFileForTest("game/a.bin", "A0");
    WriteFileForTest("game/ZELT_Data/Resources/unity default resources", "U0");
    fs::remove("save/dltrace.log");
    sleeps_.clear();
    Stage({{"a.bin", "A1"}, {"ZELT_Data/Resources/unity_default_resources", "U1"}});
    InstallFaults(&c.rules);
    RunApply();
    faults_.reset();
    const StateRecord last = LastSwitch();
    if (c.applied) {
      EXPECT_EQ(kEnterGameStateId, last.id);
      EXPECT_EQ("A1", GameFile("a.bin"));
      EXPECT_FALSE(Exists("update/a.bin"));
    } else if (c.occupied) {
      EXPECT_EQ(kExceptionStateId, last.id);
      EXPECT_EQ(c.failure, last.failure.errorDetail);
      EXPECT_EQ(GetFileOccupiedText(), last.failure.thirdText);
      EXPECT_EQ("", last.failure.errorText);
    } else {
      EXPECT_EQ(kExceptionStateId, last.id);
      EXPECT_EQ(std::string(" ") + c.failure + " ", last.failure.errorDetail);
      EXPECT_EQ("", last.failure.thirdText);
    }
    if (c.moves > 0) {
      EXPECT_EQ(c.moves, c.rules[0].seen);
      EXPECT_NE(std::string::npos, Trace().find("apply move failed file=a.bin;attempt=1;err="));
    }
    if (!c.applied && c.moves > 0) {
      EXPECT_EQ("A0", GameFile("a.bin"));
      EXPECT_EQ("A1", ReadFileForTest("update/a.bin"));
    }
    EXPECT_EQ(c.sleeps, sleeps_);
  }
  EXPECT_NE(std::string::npos, Trace().find("apply special copy failed file=ZELT_Data/Resources/"
                                            "unity_default_resources;err=32\n"));
}

// A file another process keeps open. Without a fault the move replaces it
// (the holder keeps the old content); with the sharing violation the
// apply step asks the holders to end, and does so only for a program of the
// game installation.
TEST_F(ApplyUpdateStateTest, FileHeldByAnotherProcess) {
  fs::create_directories("game/bin");
  fs::copy_file("/usr/bin/sleep", "game/bin/sleep");
  const std::string held = scratch_.Path("game/a.bin");
  {
    WriteFileForTest("game/a.bin", "A0");
    FileHolderProcess holder("/usr/bin/sleep", held);
    ASSERT_TRUE(holder.Holds(held));
    Stage({{"a.bin", "A1"}});
    RunApply();
    EXPECT_EQ(kEnterGameStateId, LastSwitch().id);
    EXPECT_EQ("A1", GameFile("a.bin"));
  }
  {
    // Inside the game folder: shut down, then one more move after 300 ms.
    WriteFileForTest("game/a.bin", "A0");
    WriteFileForTest("game/tmp_version_map.txt", kTmpMap);
    FileHolderProcess holder(scratch_.Path("game/bin/sleep"), held);
    ASSERT_TRUE(holder.Holds(held));
    std::vector<FaultRule> rules = {{os::FileOperation::kMove, "a.bin", EBUSY, 3},
                                    {os::FileOperation::kCopy, "a.bin", EBUSY, 3}};
    InstallFaults(&rules);
    sleeps_.clear();
    Stage({{"a.bin", "A2"}});
    RunApply();
    faults_.reset();
    EXPECT_EQ(kEnterGameStateId, LastSwitch().id);
    EXPECT_EQ("A2", GameFile("a.bin"));
    EXPECT_FALSE(holder.Running());
    EXPECT_EQ((std::vector<int>{1000, 1000, 300}), sleeps_);
  }
  {
    // Two locked files: the first is held from outside the game folder (not
    // shut down), the second by the game's own program, which is never
    // asked because the holders were asked once already.
    WriteFileForTest("game/a.bin", "A0");
    WriteFileForTest("game/b.bin", "B0");
    const std::string heldB = scratch_.Path("game/b.bin");
    FileHolderProcess outside("/usr/bin/sleep", held);
    FileHolderProcess inside(scratch_.Path("game/bin/sleep"), heldB);
    ASSERT_TRUE(outside.Holds(held));
    ASSERT_TRUE(inside.Holds(heldB));
    std::vector<FaultRule> rules = {{os::FileOperation::kMove, ".bin", EBUSY}, {os::FileOperation::kCopy, ".bin", EBUSY}};
    InstallFaults(&rules);
    Stage({{"a.bin", "A3"}, {"b.bin", "B3"}});
    RunApply();
    faults_.reset();
    const StateRecord last = LastSwitch();
    EXPECT_EQ(kExceptionStateId, last.id);
    EXPECT_EQ("sleep", last.failure.errorText);
    EXPECT_EQ("a.bin(Occupied)\nb.bin(Occupied)", last.failure.errorDetail);
    EXPECT_EQ(GetFileOccupiedText(), last.failure.thirdText);
    EXPECT_TRUE(outside.Running());
    EXPECT_TRUE(inside.Running());
    EXPECT_EQ("A0", GameFile("a.bin"));
    EXPECT_EQ("B0", GameFile("b.bin"));
  }
}

// Paths that would leave the game folder are never written, and no game
// folder at all applies nothing (its targets would be in the root).
TEST_F(ApplyUpdateStateTest, PathsStayInTheGameFolder) {
  WriteFileForTest("update/evil.bin", "E");
  SetTables({{"../evil.bin", EntryOf("E")}, {"ok.bin", EntryOf("O")}}, {}, 2);
  WriteFileForTest("update/ok.bin", "O");
  RunApply();
  EXPECT_EQ(" ../evil.bin(123: the name is not valid) ", LastSwitch().failure.errorDetail);
  EXPECT_FALSE(Exists("evil.bin"));
  EXPECT_EQ("O", GameFile("ok.bin"));

  engine_.Run([] { LauncherContext::Instance().SetGamePath(L""); });
  SetTables({{"ok.bin", EntryOf("O")}}, {}, 2);
  WriteFileForTest("update/ok.bin", "O");
  RunApply();
  EXPECT_EQ(" ok.bin(Missing) ", LastSwitch().failure.errorDetail);
  EXPECT_EQ("O", ReadFileForTest("update/ok.bin"));
}

// --- An apply killed midway, then a run that completes it. ---

constexpr int kKillFiles = 40;

Files KillRunFiles() {
  Files files;
  for (int i = 0; i < kKillFiles; ++i) {
    files["data/f" + std::to_string(100 + i) + ".bin"] = std::string(1000 + i, static_cast<char>('a' + i % 26));
  }
  return files;
}

VersionMap TableOf(const Files& files) {
  VersionMap table;
  for (const auto& [path, bytes] : files) table[path] = EntryOf(bytes);
  return table;
}

TEST_F(ApplyUpdateStateTest, KilledRunIsCompletedByTheNextRun) {
  const Files files = KillRunFiles();
  for (const auto& [path, bytes] : files) {
    WriteFileForTest("update/" + path, bytes);
    WriteFileForTest("game/" + path, "old " + path);
  }
  // The apply step in a process of its own (testing/apply_driver), each
  // move slowed down, its update table the files of "update".
  std::string driver = std::string(LAUNCHER_BINARY_DIR) + "/testing/apply_driver/apply_driver";
  std::string folder = scratch_.path();
  std::string version = kRemoteVersion;
  std::vector<char*> argv = {driver.data(), folder.data(), version.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, driver.c_str(), &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(0, spawned) << driver;

  // Killed once a few files are recorded.
  ApplyList record;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         !(ReadApplyList("update/apply_list.txt", &record) && record.fileList.size() >= 5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(ReadApplyList("update/apply_list.txt", &record));
  ASSERT_LT(record.fileList.size(), files.size());
  EXPECT_EQ(kOldMap, GameFile("version_map.txt"));
  for (const std::string& path : record.fileList) EXPECT_EQ(files.at(path), GameFile(path)) << path;

  // The next run: the version check takes the recorded files out.
  VersionMap update = TableOf(files);
  EXPECT_EQ(ApplyRecordUse::kTaken, TakeAppliedFiles(record, kRemoteVersion, &update));
  SetTables(update, {}, 2);
  RunApply();
  EXPECT_EQ(kEnterGameStateId, LastSwitch().id);
  for (const auto& [path, bytes] : files) EXPECT_EQ(bytes, GameFile(path)) << path;
  EXPECT_EQ(kTmpMap, GameFile("version_map.txt"));
  EXPECT_FALSE(Exists("update/apply_list.txt"));
  for (const auto& entry : fs::recursive_directory_iterator("game")) {
    EXPECT_EQ(std::string::npos, entry.path().string().find(".copy-")) << entry.path();
  }
}

}  // namespace
