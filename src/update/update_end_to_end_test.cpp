// The whole update road with every real state, from the directory request
// to the game folder, against nginx serving the demo game of
// testing/demo_content (three versions, patches between them, a next
// version to pre-download): a fresh install, updates by patches and whole
// files, a pre-download taken from disk by the next update, a launcher
// killed during the download and during the apply, a file held open by
// another program, and the game client started with the map's MD5.
//
// In-process runs use the engine driver for tests; the kill tests run the
// engine driver program (testing/engine_driver) as a child and kill it.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "net/resume_file.h"
#include "platform/os/file_faults.h"
#include "platform/os/file_holders.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/support/demo_server_for_tests.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/patch_builder_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/version_states_for_tests.h"
#include "update/apply_update_state.h"
#include "update/game_update_names.h"
#include "update/prepare_state.h"
#include "update/update_states.h"
#include "util/json_util.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;

constexpr char kV1[] = "10077_0_1";
constexpr char kV2[] = "10077_0_2";
constexpr char kV3[] = "10077_0_3";
// The file the launcher keeps under a second name as well.
constexpr const char* kListName = kDemoListName;
constexpr const char* kDiskName = kDemoDiskName;

std::string FileMd5(const std::string& path) {
  std::string digest;
  int64_t count = 0;
  return FileMd5Hex(path, &digest, &count) ? digest : std::string();
}

// Undoes the %20 of a path in a request line.
std::string Unescaped(std::string uri) {
  for (size_t at = uri.find("%20"); at != std::string::npos; at = uri.find("%20", at)) uri.replace(at, 3, " ");
  return uri;
}

class UpdateEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { DemoServer::Start(); }
  static void TearDownTestSuite() { DemoServer::Stop(); }

  UpdateEndToEndTest() : inside_(scratch_.path()) {}

  void SetUp() override {
    ASSERT_TRUE(DemoServer::Get().started()) << DemoServer::Get().error();
    fs::create_directories("game");
    space_.SetAvailable(uint64_t{1} << 42);
  }
  void TearDown() override { ApplyUpdateState::SetSleepForTesting(nullptr); }

  const DemoServer& demo() const { return DemoServer::Get(); }

  // The engine with every real state, its reports kept on 127.0.0.1.
  void StartEngine() {
    engine_ = std::make_unique<EngineDriverForTests>();
    InstallUpdateStates();
    const std::string track = demo().server().Url("track");
    engine_->Run([track] { DownloadManager::Instance().trackingUrl = track; });
  }

  // A game update from the directory service of `release` until it rests
  // in EnterGameState or ExceptionState; the id it rests in.
  StateId RunGameUpdate(const std::string& release) {
    const std::string gate = demo().GateUrl(release);
    engine_->Run([gate] { DownloadManager::Instance().gateUrls = {gate}; });
    engine_->SetState(std::make_unique<PrepareState>(kGameUpdateMode));
    const bool rested = engine_->TickUntil(
        [] { return CurrentId() == kEnterGameStateId || CurrentId() == kExceptionStateId; }, std::chrono::seconds(40));
    EXPECT_TRUE(rested) << "still in state " << CurrentId();
    StateId id = -1;
    engine_->Run([&id, this] {
      const State* current = LauncherContext::Instance().currentState();
      id = current != nullptr ? current->GetId() : -1;
      if (current != nullptr) failure_ = current->errorText + " | " + current->errorDetail + " | " + current->thirdText;
    });
    return id;
  }

  // The game folder as an earlier install of `version` left it.
  void InstallServed(const std::string& version) { demo().InstallInto(version, "game"); }

  // The game folder holds `version` and nothing else: every file of its map
  // with the map's MD5, the second name, the map itself; the files the
  // update from `previous` dropped keep their old content; beyond that only
  // files below the `extra` prefixes.
  void ExpectGameFolder(const std::string& version, const std::string& previous,
                        const std::vector<std::string>& extra = {}) {
    const std::string game = "game";
    const VersionMap map = demo().Map(version);
    std::map<std::string, std::string> expected;
    for (const auto& [path, entry] : map) expected[path] = entry.md5;
    expected[kDiskName] = expected[kListName];
    expected["version_map.txt"] = FileMd5(demo().File("cdn/" + version + "/version_map.txt"));
    if (!previous.empty()) {
      const VersionMap before = demo().Map(previous);
      for (const std::string& path : demo().UpdatePaths(previous, version, "removed")) {
        expected[path] = before.at(path).md5;
      }
    }
    std::set<std::string> seen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = fs::relative(entry.path(), game).generic_string();
      bool allowed = expected.count(path) > 0;
      for (const std::string& prefix : extra) allowed = allowed || path.rfind(prefix, 0) == 0;
      EXPECT_TRUE(allowed) << "unexpected file " << path;
      seen.insert(path);
    }
    for (const auto& [path, md5] : expected) {
      if (!seen.count(path)) {
        ADD_FAILURE() << "missing " << path;
        continue;
      }
      EXPECT_EQ(FileMd5(game + "/" + path), md5) << path;
    }
    EXPECT_FALSE(fs::exists(game + "/tmp_version_map.txt"));
  }

  // The request paths of the content server's log from record `from` on,
  // below the demo's download servers of `version`, ranged requests only
  // (the files themselves, not the maps or the patch-suffix probe).
  std::set<std::string> FetchedFiles(size_t from, const std::string& version) {
    const std::string prefix = "/demo/cdn/" + version + "/";
    std::set<std::string> fetched;
    const std::vector<AccessRecord> log = demo().server().ReadAccessLog();
    for (size_t i = from; i < log.size(); ++i) {
      const AccessRecord& r = log[i];
      // The patch-suffix probe asks for one byte.
      if (r.range.empty() || r.range == "bytes=0-0" || r.status != 206 || r.uri.rfind(prefix, 0) != 0) continue;
      fetched.insert(Unescaped(r.uri.substr(prefix.size())));
    }
    return fetched;
  }
  // The access log's length once it has stopped growing: nginx writes a
  // record just after a response, so the records of what came before are
  // all in when the mark is taken.
  size_t LogSize() {
    size_t size = demo().server().ReadAccessLog().size();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const size_t now = demo().server().ReadAccessLog().size();
      if (now == size) break;
      size = now;
    }
    return size;
  }

  // Declared first: the named locks of this test stay its own.
  PrivateRuntimeFolder runtime_;
  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  ScopedFreeSpaceHooks space_;
  std::unique_ptr<EngineDriverForTests> engine_;
  std::string failure_;
};

TEST_F(UpdateEndToEndTest, FreshInstallFetchesEveryFileWhole) {
  StartEngine();
  const size_t mark = LogSize();
  ASSERT_EQ(RunGameUpdate(kV1), kEnterGameStateId) << failure_;
  ExpectGameFolder(kV1, "");
  EXPECT_EQ(LauncherContext::Instance().GetLocalGameVersion(), kV1);
  std::set<std::string> all;
  for (const auto& [path, entry] : demo().Map(kV1)) all.insert(path);
  demo().server().WaitForAccessLog(mark + all.size());
  EXPECT_EQ(FetchedFiles(mark, kV1), all);
  // Nothing of the run is left in "update".
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator("update")) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
}

// An update fetches the patches of the patch list with the suffix the
// servers offer, the other changed or added files whole, and nothing else.
struct UpdateCase {
  const char* from;
  const char* to;
};

void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.from << " to " << c.to; }

class UpdateByPatchesTest : public UpdateEndToEndTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateByPatchesTest, FetchesPatchesAndWholeFilesAndLeavesDroppedFiles) {
  const UpdateCase& c = GetParam();
  InstallServed(c.from);
  StartEngine();
  const size_t mark = LogSize();
  ASSERT_EQ(RunGameUpdate(c.to), kEnterGameStateId) << failure_;
  ExpectGameFolder(c.to, c.from);
  std::set<std::string> expected;
  const std::string suffix = demo().PatchSuffix(c.from, c.to);
  for (const std::string& path : demo().UpdatePaths(c.from, c.to, "patched")) {
    expected.insert("patchs/" + std::string(c.from) + "/" + path + suffix);
  }
  for (const std::string& path : demo().UpdatePaths(c.from, c.to, "whole")) expected.insert(path);
  demo().server().WaitForAccessLog(mark + expected.size());
  EXPECT_EQ(FetchedFiles(mark, c.to), expected);
  EXPECT_FALSE(fs::exists("update/apply_list.txt"));
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateByPatchesTest,
                         ::testing::Values(UpdateCase{kV1, kV2},   // ".zvdiff": no "ZELT.exe.patch"
                                           UpdateCase{kV2, kV3}),  // ".patch"
                         [](const ::testing::TestParamInfo<UpdateCase>& info) {
                           return std::string("From") + info.param.from + "To" + info.param.to;
                         });

TEST_F(UpdateEndToEndTest, PreDownloadedVersionIsTakenFromDiskByItsUpdate) {
  InstallServed(kV2);
  StartEngine();
  ASSERT_EQ(RunGameUpdate(kV2), kEnterGameStateId) << failure_;
  // The player's "download now" for the next version the servers offer.
  engine_->Run([] {
    LauncherContext::Instance().preDownload.resumePreDownload = true;
    LauncherContext::Instance().StartPreDownload();
  });
  bool started = false;
  ASSERT_TRUE(engine_->TickUntil([&started] {
    const bool present = LauncherContext::Instance().preDownloadState() != nullptr;
    started = started || present;
    return started && !present;
  }, std::chrono::seconds(30)));
  ASSERT_TRUE(fs::exists(std::string("update/predownload/") + kV3 + "/predownload_version_map.txt"));
  ExpectGameFolder(kV2, "");  // the game itself is untouched

  const size_t mark = LogSize();
  ASSERT_EQ(RunGameUpdate(kV3), kEnterGameStateId) << failure_;
  ExpectGameFolder(kV3, kV2);
  EXPECT_EQ(FetchedFiles(mark, kV3), std::set<std::string>());
}

TEST_F(UpdateEndToEndTest, GameClientGetsTheMapMd5OnItsCommandLine) {
  InstallServed(kV1);
  // The installed client is a script that records its command line; the
  // update leaves it as it is.
  ASSERT_EQ(chmod("game/ZELT.exe", 0755), 0);
  StartEngine();
  engine_->Run([] { LauncherContext::Instance().autoEnterGame = true; });
  ASSERT_EQ(RunGameUpdate(kV2), kEnterGameStateId) << failure_;
  const std::string record = "game/zelt_command_line.txt";
  for (int i = 0; i < 500 && ReadFileForTest(record).find("0|1\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> words;
  std::istringstream lines(ReadFileForTest(record));
  for (std::string line; std::getline(lines, line);) words.push_back(line);
  ASSERT_EQ(words.size(), 4u) << ReadFileForTest(record);
  EXPECT_TRUE(words[0].size() >= 8 && words[0].compare(words[0].size() - 8, 8, "ZELT.exe") == 0) << words[0];
  EXPECT_EQ(words[1], FileMd5("game/version_map.txt"));
  EXPECT_EQ(words[2], "win");
  EXPECT_EQ(words[3], "0|1");
  EXPECT_EQ(engine_->Count(kMsgHideWindow), 1u);
  ExpectGameFolder(kV2, kV1, {"zelt_command_line.txt", "save/"});
}

// A game file that a running program holds: the apply step finds the
// program and ends it when it runs from the game folder, and otherwise
// fails with the occupied notice naming it.
struct HolderCase {
  const char* name;
  const char* holderFolder;  // where the holding program lies
  bool shutDown;             // it is ended and the update goes through
};

void PrintTo(const HolderCase& c, std::ostream* out) { *out << c.name; }

class FileHeldDuringApplyTest : public UpdateEndToEndTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(FileHeldDuringApplyTest, HolderIsEndedOnlyWhenItIsPartOfTheGame) {
  const HolderCase& c = GetParam();
  InstallServed(kV1);
  const std::string held = "data/big/world.pak";  // patched by the update
  const std::string holder = fs::absolute(std::string(c.holderFolder) + "/holder").string();
  fs::create_directories(c.holderFolder);
  fs::copy_file("/bin/sleep", holder, fs::copy_options::overwrite_existing);
  ASSERT_EQ(chmod(holder.c_str(), 0755), 0);
  test_peers::PeerChild program;
  ASSERT_TRUE(program.Spawn({"sh", "-c", "exec \"$1\" 600 3<\"$0\"", "game/" + held, holder}));
  for (int i = 0; i < 250 && os::ProcessExecutablePath(program.pid()) != holder; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(os::ProcessExecutablePath(program.pid()), holder);
  const pid_t pid = program.pid();
  // On Windows the held file cannot be replaced; here its moves and copies
  // fail as a sharing violation while the holder runs.
  os::ScopedFileFaultsForTesting faults([pid, held](os::FileOperation operation, const std::string& path) {
    const bool target = operation != os::FileOperation::kOpen && path.size() >= held.size() &&
                        path.compare(path.size() - held.size(), held.size(), held) == 0;
    return target && ::kill(pid, 0) == 0 && !os::ProcessExecutablePath(pid).empty() ? EBUSY : 0;
  });
  ApplyUpdateState::SetSleepForTesting([](int) {});
  StartEngine();
  const StateId id = RunGameUpdate(kV2);
  if (c.shutDown) {
    EXPECT_EQ(id, kEnterGameStateId) << failure_;
    EXPECT_EQ(program.Wait(std::chrono::seconds(5)), 128 + SIGTERM);
    ExpectGameFolder(kV2, kV1, {"tools/"});
  } else {
    EXPECT_EQ(id, kExceptionStateId);
    EXPECT_NE(failure_.find("holder"), std::string::npos) << failure_;
    EXPECT_NE(failure_.find(held + "(Occupied)"), std::string::npos) << failure_;
    EXPECT_EQ(program.Wait(std::chrono::milliseconds(0)), -1) << "the holder outside the game was ended";
    // The held file keeps its old content, the version stays the old one.
    EXPECT_EQ(FileMd5("game/" + held), demo().Map(kV1).at(held).md5);
    EXPECT_EQ(FileMd5("game/version_map.txt"), FileMd5(demo().File(std::string("cdn/") + kV1 + "/version_map.txt")));
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, FileHeldDuringApplyTest,
                         ::testing::Values(HolderCase{"InTheGameFolder", "game/tools", true},
                                           HolderCase{"OutsideTheGameFolder", "outside", false}),
                         [](const ::testing::TestParamInfo<HolderCase>& info) { return info.param.name; });

// The files below `folder` that a killed write or a killed apply leaves
// behind: temporary files of writes and copies, patches, resume records.
std::vector<std::string> LeftoversIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    auto endsWith = [&name](const std::string& end) {
      return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(".tmp~") || name.find(".copy-") != std::string::npos || endsWith(".taking") ||
        endsWith(".patch") || endsWith(".zvdiff") || endsWith(".cfg")) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

// What a run killed before its last steps leaves for the next one, with
// every file already in place: the old map still installed, the received
// map and the apply record beside it, the patches of the last slice not yet
// deleted, and the temporary files of writes killed midway. The next run
// has nothing to fetch; it makes the map current and leaves none of it.
TEST_F(UpdateEndToEndTest, ARunAfterAKilledOneLeavesNothingOfItBehind) {
  InstallServed(kV2);
  WriteFileForTest("game/tmp_version_map.txt", ReadFileForTest("game/version_map.txt"));
  WriteFileForTest("game/version_map.txt", ReadFileForTest(demo().File("cdn/" + std::string(kV1) + "/version_map.txt")));
  fs::create_directories("update");
  ApplyList record{kV2, {}};
  for (const auto& [path, entry] : demo().Map(kV2)) record.fileList.push_back(path);
  ASSERT_TRUE(WriteApplyList("update/apply_list.txt", record));
  const std::string suffix = demo().PatchSuffix(kV1, kV2);
  for (const std::string& path : demo().UpdatePaths(kV1, kV2, "patched")) {
    WriteFileForTest("update/" + path + suffix, "a patch applied before the kill");
  }
  WriteFileForTest("game/version_map.txt.tmp~", "half a map");
  WriteFileForTest("game/tmp_version_map.txt.tmp~", "half a map");
  WriteFileForTest("update/apply_list.txt.tmp~", "half a record");
  ASSERT_FALSE(LeftoversIn("update").empty());

  StartEngine();
  const size_t mark = LogSize();
  ASSERT_EQ(RunGameUpdate(kV2), kEnterGameStateId) << failure_;
  ExpectGameFolder(kV2, "");
  EXPECT_EQ(LauncherContext::Instance().GetLocalGameVersion(), kV2);
  EXPECT_TRUE(FetchedFiles(mark, kV2).empty());
  EXPECT_EQ(LeftoversIn("game"), std::vector<std::string>());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator("update")) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
}

// An installed map whose version is no plain folder name would name a
// patch folder outside the servers' own: the update takes it for an
// unknown version and fetches the changed files whole, as it does for a
// map it cannot read.
TEST_F(UpdateEndToEndTest, AnInstalledMapWithAnUnsafeVersionIsUpdatedByWholeFiles) {
  InstallServed(kV1);
  Json::Value map;
  ASSERT_TRUE(ParseJsonText(ReadFileForTest("game/version_map.txt"), &map, nullptr));
  if (map["version"].isObject()) {
    map["version"]["md5"] = "../../../x";
  } else {
    map["version"] = "../../../x";
  }
  WriteFileForTest("game/version_map.txt", SerializeJson(map));
  StartEngine();
  const size_t mark = LogSize();
  ASSERT_EQ(RunGameUpdate(kV2), kEnterGameStateId) << failure_;
  ExpectGameFolder(kV2, kV1);
  std::set<std::string> changed;
  const VersionMap before = demo().Map(kV1);
  for (const auto& [path, entry] : demo().Map(kV2)) {
    auto old = before.find(path);
    if (old == before.end() || old->second.md5 != entry.md5) changed.insert(path);
  }
  demo().server().WaitForAccessLog(mark + changed.size());
  EXPECT_EQ(FetchedFiles(mark, kV2), changed);
}

// The launcher killed with SIGKILL in the middle of an update, then started
// again: the second run ends with a correct game folder.
struct KillCase {
  const char* name;
  const char* from;      // the installed version, "" for a fresh install
  const char* to;
  const char* killAt;    // the first line of the driver's output that starts so
  bool slowDownloads;    // the first run downloads at the slow rate
  bool midApply;         // the kill waits until the apply is half done
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KilledUpdateTest : public UpdateEndToEndTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  void WriteSettings(const std::string& release, const std::string& slowCdn) {
    Json::Value env;
    env["gamePath"] = fs::absolute("game").string();
    WriteFileForTest("prog/save/EnvConfig.json", SerializeJson(env));
    Json::Value setting;
    setting["GateURLs"].append(demo().GateUrl(release));
    setting["TrackURL"] = demo().server().Url("track");
    if (!slowCdn.empty()) setting["DlcURLs"].append(slowCdn);
    WriteFileForTest("prog/save/setting.json", SerializeJson(setting));
  }
  // True for the driver's line at which the kill comes: "download" is a
  // download under way (some bytes in, not all); anything else a prefix.
  static bool Reached(const std::string& line, const std::string& killAt) {
    if (killAt != "download") return line.rfind(killAt, 0) == 0;
    std::istringstream words(line);
    std::string word;
    int64_t done = 0;
    int64_t total = 0;
    return (words >> word >> done >> total) && word == "download" && done > 0 && done < total;
  }
  // The regular files below `folder` whose names end in `suffix`, the
  // apply record left out.
  static size_t FilesIn(const std::string& folder, const std::string& suffix = "") {
    size_t count = 0;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      const std::string name = it->path().filename().string();
      if (it->is_regular_file(ignored) && name != "apply_list.txt" && name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        ++count;
      }
    }
    return count;
  }
  // Waits until the child `pid` has stopped (it stays unreaped).
  static bool WaitStopped(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno != EINTR) return false;
    }
    return WIFSTOPPED(status);
  }
  static std::string Driver() { return std::string(LAUNCHER_BINARY_DIR) + "/testing/engine_driver/engine_driver"; }

  // The bytes of each file of the map, by map path, that a run in "prog"
  // counts as written in "update": a resume record's finished part of every
  // range, or the whole file when it has no record any more (it was
  // checked).
  using Recorded = std::map<std::string, std::vector<std::pair<int64_t, int64_t>>>;
  Recorded RecordedBytes(const VersionMap& map) const {
    Recorded recorded;
    for (const auto& [name, entry] : map) {
      const std::string path = "prog/update/" + GameUpdateName(name);
      if (!fs::is_regular_file(path)) continue;
      if (!fs::exists(ResumeFilePath(path))) {
        recorded[name].push_back({0, entry.size});
        continue;
      }
      Json::Value root;
      if (!ReadJsonFile(ResumeFilePath(path), &root) || !root["infoList"].isArray()) continue;
      for (const Json::Value& r : root["infoList"]) {
        const int64_t first = r["index"].asInt64() * kDownloadRangeSize;
        if (r["begin"].asInt64() > first) recorded[name].push_back({first, r["begin"].asInt64()});
      }
    }
    return recorded;
  }
  // The bytes that the content server's log from record `from` on shows
  // fetched from `version`'s servers although `recorded` held them.
  int64_t RecordedBytesFetched(size_t from, const std::string& version, const Recorded& recorded) {
    const std::string prefix = "/demo/cdn/" + version + "/";
    const std::vector<AccessRecord> log = demo().server().ReadAccessLog();
    int64_t again = 0;
    for (size_t i = from; i < log.size(); ++i) {
      const AccessRecord& r = log[i];
      long long first = 0, last = 0;
      if (r.uri.rfind(prefix, 0) != 0 || std::sscanf(r.range.c_str(), "bytes=%lld-%lld", &first, &last) != 2) continue;
      auto it = recorded.find(Unescaped(r.uri.substr(prefix.size())));
      if (it == recorded.end()) continue;
      for (const auto& [begin, end] : it->second) {
        const int64_t overlap = std::min<int64_t>(last + 1, end) - std::max<int64_t>(first, begin);
        if (overlap > 0) again += overlap;
      }
    }
    return again;
  }
};

TEST_P(KilledUpdateTest, NextRunEndsWithACorrectGameFolder) {
  const KillCase& c = GetParam();
  Recorded recorded;
  if (*c.from != '\0') InstallServed(c.from);
  WriteSettings(c.to, c.slowDownloads ? demo().SlowCdnUrl(c.to) : "");
  {
    test_peers::PeerChild driver;
    ASSERT_TRUE(driver.Spawn({Driver(), "prog", "--timeout-s", "60"}));
    std::string output;
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!reached && std::chrono::steady_clock::now() < deadline) {
      std::optional<std::string> line = driver.ReadLine(std::chrono::seconds(5));
      if (!line) break;
      output += *line + "\n";
      reached = Reached(*line, c.killAt);
    }
    ASSERT_TRUE(reached) << output;
    const pid_t pid = driver.pid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitStopped(pid));
    const size_t fetched = FilesIn("prog/update");
    if (c.midApply) {
      // Step the stopped driver on in short runs until the apply has moved
      // half of the fetched files into the game folder, not all.
      size_t left = fetched;
      for (int i = 0; i < 20000 && left > fetched / 2; ++i) {
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(WaitStopped(pid));
        left = FilesIn("prog/update");
      }
      EXPECT_GT(left, 0u) << "the apply ended before the kill";
      EXPECT_LT(left, fetched) << "the apply had not begun at the kill";
    } else {
      // Partial downloads with their resume records.
      EXPECT_GT(FilesIn("prog/update", ".cfg"), 0u);
    }
    recorded = RecordedBytes(demo().Map(c.to));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(driver.Wait(std::chrono::seconds(10)), 128 + SIGKILL);
  }
  // The killed run's requests are in (a slow first run's under another
  // prefix): what comes now is the next run's.
  const size_t mark = LogSize();
  WriteSettings(c.to, "");
  test_peers::PeerChild again;
  ASSERT_TRUE(again.Spawn({Driver(), "prog", "--timeout-s", "60"}));
  const std::string output = again.ReadAll(std::chrono::seconds(60));
  ASSERT_EQ(again.Wait(std::chrono::seconds(10)), 0) << output;
  EXPECT_NE(output.find(std::string("finished game-update game ") + c.to), std::string::npos) << output;
  ExpectGameFolder(c.to, c.from);
  // Nothing of the killed run is left: no temporary file, patch or resume
  // record, in the program folder or the game folder.
  EXPECT_EQ(LeftoversIn("prog"), std::vector<std::string>());
  EXPECT_EQ(LeftoversIn("game"), std::vector<std::string>());
  // No byte the killed run had recorded as written was fetched again.
  int64_t kept = 0;
  for (const auto& [name, parts] : recorded) {
    for (const auto& [begin, end] : parts) kept += end - begin;
  }
  EXPECT_EQ(RecordedBytesFetched(mark, c.to, recorded), 0);
  std::cout << c.name << ": " << kept << " bytes recorded at the kill, " << RecordedBytesFetched(mark, c.to, recorded)
            << " of them fetched again\n";
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, KilledUpdateTest,
    ::testing::Values(
        // Some bytes are in, the large files are still on their way.
        KillCase{"DuringTheDownload", "", kV1, "download", true, false},
        // Some of the fresh install's files are in the game folder.
        KillCase{"DuringTheApply", "", kV1, "state ApplyUpdateState", false, true},
        // Half of an update's patches and files are applied.
        KillCase{"DuringTheApplyOfPatches", kV1, kV2, "state ApplyUpdateState", false, true}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

}  // namespace
