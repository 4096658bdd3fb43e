// The pre-download state in the engine's pre-download slot, against nginx
// (the gate and directory replies as static files, the next version's map,
// patch list and files) and, for failures, the fault server; the program
// folder, the game folder and "./update/predownload" are real folders of a
// scratch folder.

#include "update/pre_download_state.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/engine_hooks.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "platform/os/file_faults.h"
#include "platform/os/wide_text.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/dialog_recorder_for_tests.h"
#include "testing/support/download_manager_for_tests.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"
#include "testing/support/version_states_for_tests.h"
#include "update/download_files_state.h"
#include "util/file_util.h"
#include "util/json_util.h"
#include "util/string_util.h"

namespace {

using Files = std::map<std::string, std::string>;
using Page = std::pair<int64_t, int64_t>;

constexpr char kVersion[] = "1_0_2";
constexpr char kFolder[] = "update/predownload/1_0_2";
constexpr char kUnfinished[] = "update/predownload/1_0_2/tmp_predownload_version_map.txt";
constexpr char kFinished[] = "update/predownload/1_0_2/predownload_version_map.txt";

// Bytes of their own for every seed.
std::string Content(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + seed * 977 + (i >> 10));
  return bytes;
}

// A version map (or patch list) of files given by path and content, with its
// version as the "version" entry's "md5".
std::string MapText(const std::string& version, const Files& files) {
  Json::Value root;
  root["list"] = Json::Value(Json::objectValue);
  if (!version.empty()) root["list"]["version"]["md5"] = version;
  for (const auto& [path, bytes] : files) {
    root["list"][path]["md5"] = Md5Of(bytes);
    root["list"][path]["size"] = static_cast<int>(bytes.size());
  }
  return SerializeJson(root);
}

VersionMap MapOf(const Files& files) {
  VersionMap map;
  for (const auto& [path, bytes] : files) map[path] = VersionFileEntry{Md5Of(bytes), static_cast<int32_t>(bytes.size())};
  return map;
}

// The pre-download gate's reply naming `servers`.
std::string GateReply(const std::vector<std::string>& servers) {
  Json::Value inner;
  inner["VN_pc_addr"] = Json::Value(Json::arrayValue);
  for (const std::string& s : servers) inner["VN_pc_addr"].append(s);
  Json::Value root;
  root["info"].append(SerializeJson(inner));
  return SerializeJson(root);
}

// The directory's reply, with "PreDlcAddr" in "Others" when `preDlcAddr`
// is not empty.
std::string DirectoryReply(const std::vector<std::string>& preDlcAddr) {
  Json::Value others(Json::objectValue);
  if (!preDlcAddr.empty()) {
    for (const std::string& s : preDlcAddr) others["PreDlcAddr"].append(s);
  }
  Json::Value root;
  root["DlcAddr"].append("https://127.0.0.1:1/unused/");
  root["Others"] = SerializeJson(others);
  return SerializeJson(root);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The names in a folder.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The next byte of the first range of a resume record; -1 without one.
int64_t ResumedFrom(const std::string& cfgPath) {
  std::string text;
  Json::Value root;
  if (!ReadWholeFile(cfgPath, &text) || !ParseJsonText(text, &root, nullptr)) return -1;
  const Json::Value& list = root["infoList"];
  if (!list.isArray() || list.empty()) return -1;
  return list[0]["begin"].asInt64();
}

// The pre-download state in the slot, null when the slot is empty or holds
// something else. Thread 1.
PreDownloadState* Slot() { return dynamic_cast<PreDownloadState*>(LauncherContext::Instance().preDownloadState()); }

// The slot is empty, or its state has ended in error and waits for its box.
bool Ended() {
  const PreDownloadState* state = Slot();
  return state == nullptr || (state->step() == PreDownloadState::kIdle && state->result < 0);
}

class PreDownloadStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SuiteContentServer::Start(); }
  static void TearDownTestSuite() { SuiteContentServer::Stop(); }

  PreDownloadStateTest()
      : inside_(scratch_.path()), dialogs_({{"STRING_ERROR_DLC_LAST", L"Schon aktuell."}}) {}

  void SetUp() override {
    ASSERT_TRUE(SuiteContentServer::started()) << SuiteContentServer::error();
    folder_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    engine_.emplace();
    GetEngineHooks().makePreDownloadState = [] { return std::make_unique<PreDownloadState>(); };
    StateFactories& factories = GetStateFactories();
    factories.applyUpdate = made_.Mode(kApplyUpdateStateId);
    factories.exception = made_.Exception();
    factories.enterGame = made_.EnterGame();
    // The flag is thread 1's.
    engine_->Run([] { SetUseSecondPatchSuffix(false); });
  }
  void TearDown() override {
    engine_.reset();
    // Thread 1 has stopped: the test's thread stands in for it.
    nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
    SetUseSecondPatchSuffix(false);
  }

  void Serve(const std::string& relative, const std::string& bytes) {
    WriteFileForTest(SuiteContentServer::File(folder_ + "/" + relative), bytes);
  }
  void ServeFiles(const std::string& base, const Files& files) {
    for (const auto& [path, bytes] : files) Serve(base + "/" + path, bytes);
  }
  std::string Url(const std::string& relative) { return SuiteContentServer::BaseUrl(folder_ + "/" + relative); }
  std::string SlowUrl(const std::string& relative) {
    return SuiteContentServer::BaseUrl("slow/" + folder_ + "/" + relative);
  }

  // The installed game (its map in "game"), the directory service at
  // `gate`, and the context's pre-download flags.
  void Install(const std::string& gate, const Files& local, bool resume, int32_t patchOption = 0,
               const std::string& localVersion = "1_0_1", const std::string& remoteVersion = "1_0_1") {
    WriteFileForTest("game/version_map.txt", MapText(localVersion, local));
    engine_->Run([=, this] {
      LauncherContext& context = LauncherContext::Instance();
      context.SetLocalGameVersion(localVersion);
      context.SetRemoteGameVersion(remoteVersion);
      context.preDownload.resumePreDownload = resume;
      context.directoryOptions.patchOption = patchOption;
      DownloadManager& manager = DownloadManager::Instance();
      manager.gateUrls = {Url(gate)};
      manager.dlcUrls.clear();
    });
  }

  // Starts a pre-download and ticks until it has ended.
  void RunPreDownload() {
    LauncherContext::Instance().StartPreDownload();
    ASSERT_TRUE(engine_->TickUntil(Ended));
  }

  std::vector<Page> Pages() {
    std::vector<Page> pages;
    for (const RecordedMessage& m : engine_->Messages(kMsgPreDownloadPage)) pages.emplace_back(m.wParam, m.lParam);
    return pages;
  }

  bool SlotEmpty() {
    bool empty = false;
    engine_->Run([&] { empty = LauncherContext::Instance().preDownloadState() == nullptr; });
    return empty;
  }

  // The one box shown since `from`, answered, after which the state must
  // have left the slot; its detail line.
  std::wstring AnswerOnlyBox(size_t from) {
    engine_->AllMessages();
    const std::vector<MsgBoxDetailRequest> boxes = dialogs_.Requests();
    EXPECT_EQ(boxes.size(), from + 1);
    if (boxes.size() != from + 1) return L"";
    EXPECT_EQ(boxes[from].noButtonId, L"");
    EXPECT_EQ(boxes[from].yesButtonId, L"STRING_CONFIRM");
    dialogs_.Answer(from, 1);
    engine_->Run([] {});
    EXPECT_TRUE(SlotEmpty());
    return boxes[from].detailText;
  }

  size_t PendingTransfers() {
    size_t count = 0;
    engine_->Run([&] {
      DownloadManager& manager = DownloadManager::Instance();
      count = DownloadManagerTestAccess::PendingCount(manager) + DownloadManagerTestAccess::RunningCount(manager);
    });
    return count;
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  DialogRecorderForTests dialogs_;
  StateRecorder made_;
  std::string folder_;
  std::optional<EngineDriverForTests> engine_;
};

// The whole road: the gate's addresses skip the directory (none is served),
// the changed and new files arrive under their MD5 names (two entries with
// one content share one file), the record becomes
// "predownload_version_map.txt", and the game update of that version later
// takes every file from disk instead of fetching it.
TEST_F(PreDownloadStateTest, FetchesTheNextVersionAndTheUpdateTakesItFromDisk) {
  const std::string keep = Content(5000, 1);
  const std::string changed = Content(90000, 2);
  const std::string added = Content(40000, 3);
  const Files local = {{"data/keep.bin", keep}, {"data/changed.bin", Content(80000, 4)}};
  const Files next = {{"data/keep.bin", keep}, {"data/changed.bin", changed}, {"data/added.bin", added},
                      {"data/twin.bin", added}};
  const std::string map = MapText(kVersion, next);
  Serve("gate/pre_download", GateReply({Url("dlc")}));
  Serve("dlc/version_map.txt", map);
  ServeFiles("dlc", next);
  Install("gate", local, /*resume=*/true);

  RunPreDownload();

  EXPECT_TRUE(SlotEmpty());
  EXPECT_EQ(Pages(), (std::vector<Page>{{2, 0}, {2, 1}, {3, 0}}));
  EXPECT_EQ(NamesIn(kFolder), (std::set<std::string>{Md5Of(changed), Md5Of(added), "predownload_version_map.txt"}));
  EXPECT_EQ(ReadFileForTest(std::string(kFolder) + "/" + Md5Of(changed)), changed);
  EXPECT_EQ(ReadFileForTest(std::string(kFolder) + "/" + Md5Of(added)), added);
  EXPECT_EQ(ReadFileForTest(kFinished), map);
  const std::vector<RecordedMessage> progress = engine_->Messages(kMsgDownloadProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().wParam, static_cast<int64_t>(changed.size() + added.size()));
  EXPECT_TRUE(dialogs_.Requests().empty());
  engine_->Run([] {
    LauncherContext& context = LauncherContext::Instance();
    EXPECT_FALSE(context.preDownload.resumePreDownload);
    EXPECT_EQ(context.preDownload.preDownloadFolders, (std::vector<std::string>{kVersion}));
    EXPECT_EQ(context.CheckPreDownloadedVersion(), 0);
  });

  // The update to that version: the servers hold none of its files.
  engine_->Run([&] {
    LauncherContext& context = LauncherContext::Instance();
    context.SetRemoteGameVersion(kVersion);
    VersionMap update = MapOf(next);
    update.erase("data/keep.bin");
    context.versionTable(VersionTable::kUpdateGame) = update;
    context.versionTable(VersionTable::kGamePatch).clear();
    DownloadManager::Instance().dlcUrls = {Url("empty")};
  });
  engine_->SetState(std::make_unique<DownloadFilesState>(kGameUpdateMode));
  ASSERT_TRUE(engine_->TickUntil([] { return CurrentId() != kDownloadFilesStateId; }));
  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kApplyUpdateStateId}));
  EXPECT_EQ(ReadFileForTest("update/data/changed.bin"), changed);
  EXPECT_EQ(ReadFileForTest("update/data/added.bin"), added);
  EXPECT_EQ(ReadFileForTest("update/data/twin.bin"), added);
}

// Where the pre-download servers come from: the gate's "VN_pc_addr", else
// the directory's "PreDlcAddr"; a directory without them ends the run
// without a word, one that is not JSON with the box.
TEST_F(PreDownloadStateTest, TheServersComeFromTheGateOrTheDirectory) {
  const std::string file = Content(3000, 5);
  struct Case {
    const char* what;
    std::optional<std::string> gate;       // the pre-download gate's reply, none: 404
    std::optional<std::string> directory;  // the directory's reply, none: 404
    std::vector<Page> pages;
    const char* boxText;  // null: no box
  };
  for (const char* name : {"a", "b", "c", "d"}) {
    const std::string dlc = std::string(name) + "/dlc";
    Serve(dlc + "/version_map.txt", MapText(kVersion, {{"f.bin", file}}));
    Serve(dlc + "/f.bin", file);
  }
  const Case cases[] = {
      {"a", std::nullopt, DirectoryReply({Url("a/dlc")}), {{2, 0}, {2, 1}, {3, 0}}, nullptr},
      {"b", R"({"info": ["{}"]})", DirectoryReply({Url("b/dlc")}), {{2, 0}, {2, 1}, {3, 0}}, nullptr},
      {"c", std::nullopt, DirectoryReply({}), {{2, 0}, {0, 0}}, nullptr},
      {"d", std::nullopt, std::string("not json"), {{2, 0}, {0, 0}}, "PreDlc parse gate dlcAddr Failed:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string gate = std::string(c.what) + "/gate";
    if (c.gate) Serve(gate + "/pre_download", *c.gate);
    if (c.directory) Serve(gate + "/get/urls", *c.directory);
    std::filesystem::remove_all("update");
    engine_->ClearMessages();
    Install(gate, {}, /*resume=*/true);
    const size_t boxes = dialogs_.Requests().size();

    RunPreDownload();

    EXPECT_EQ(Pages(), c.pages);
    if (c.boxText == nullptr) {
      EXPECT_EQ(dialogs_.Requests().size(), boxes);
      EXPECT_TRUE(SlotEmpty());
    } else {
      EXPECT_NE(AnswerOnlyBox(boxes).find(os::Utf8ToWide(c.boxText)), std::wstring::npos);
    }
    EXPECT_EQ(Exists(std::string(kFolder) + "/" + Md5Of(file)), c.boxText == nullptr && c.pages.size() == 3);
  }
}

// A version that may not be fetched ends with its reason in the box (the
// string table's text where it has one, else the English text); a version
// text that is not three decimal numbers joined by "_" names no folder.
TEST_F(PreDownloadStateTest, AVersionThatMayNotBeFetchedEndsWithItsReason) {
  struct Case {
    const char* what;
    std::string mapVersion;
    std::string announced;  // the remote game version; the local one is 1_0_1
    std::wstring text;
  };
  const Case cases[] = {
      {"not newer", "1_0_1", "1_0_1", L"Schon aktuell."},
      {"older than the released one", "1_0_2", "1_0_3", L"Pre-download version is too old."},
      {"the game needs its update first", "1_0_3", "1_0_2",
       L"Please update the game before commencing pre-download."},
      {"a lenient triple that climbs out", "1_0_3/../../../../escape", "1_0_1", L"PreDlc check failed:-2"},
      {"trailing text", "1_0_3x", "1_0_1", L"PreDlc check failed:-2"},
      {"no version", "", "1_0_1", L"PreDlc check failed:0"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = "case" + std::to_string(index++);
    Serve(base + "/gate/pre_download", GateReply({Url(base + "/dlc")}));
    Serve(base + "/dlc/version_map.txt", MapText(c.mapVersion, {{"f.bin", "x"}}));
    Install(base + "/gate", {}, /*resume=*/true, 0, "1_0_1", c.announced);
    const size_t boxes = dialogs_.Requests().size();

    RunPreDownload();

    EXPECT_NE(AnswerOnlyBox(boxes).find(c.text), std::wstring::npos);
    EXPECT_EQ(NamesIn("update/predownload"), std::set<std::string>());
    EXPECT_FALSE(Exists(scratch_.Path("escape")));
    EXPECT_FALSE(Exists(scratch_.Path("../escape")));
  }
}

// With nothing left to fetch the version is complete, and its record says
// so whether or not the player had asked; files to fetch that the player has
// not asked for are offered (page 1), not fetched.
TEST_F(PreDownloadStateTest, NothingToFetchCompletesTheRecordAndFilesToFetchAreOffered) {
  const std::string same = Content(4000, 6);
  struct Case {
    const char* what;
    bool resume;
    Files next;
    std::vector<Page> pages;
    bool recorded;
  };
  const Case cases[] = {
      {"nothing new, asked", true, {{"same.bin", same}}, {{2, 0}, {3, 0}}, true},
      {"nothing new, not asked", false, {{"same.bin", same}}, {{2, 0}, {3, 0}}, true},
      {"files to fetch, not asked", false, {{"same.bin", same}, {"new.bin", "new"}}, {{2, 0}, {1, 0}}, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("update");
    engine_->ClearMessages();
    engine_->Run([] { LauncherContext::Instance().preDownload.preDownloadFolders.clear(); });
    const std::string base = "case" + std::to_string(index++);
    const std::string map = MapText(kVersion, c.next);
    Serve(base + "/gate/pre_download", GateReply({Url(base + "/dlc")}));
    Serve(base + "/dlc/version_map.txt", map);
    ServeFiles(base + "/dlc", c.next);
    Install(base + "/gate", {{"same.bin", same}}, c.resume);

    RunPreDownload();

    EXPECT_TRUE(SlotEmpty());
    EXPECT_EQ(Pages(), c.pages);
    EXPECT_EQ(engine_->Count(kMsgDownloadProgress), 0u);
    EXPECT_FALSE(Exists(kUnfinished));
    EXPECT_EQ(Exists(kFinished), c.recorded);
    if (c.recorded) {
      EXPECT_EQ(ReadFileForTest(kFinished), map);
    }
    EXPECT_EQ(NamesIn(kFolder).size(), c.recorded ? 1u : 0u);
    engine_->Run([&c] {
      const std::vector<std::string>& folders = LauncherContext::Instance().preDownload.preDownloadFolders;
      EXPECT_EQ(folders, c.recorded ? std::vector<std::string>{kVersion} : std::vector<std::string>{});
      EXPECT_FALSE(LauncherContext::Instance().preDownload.resumePreDownload);
    });
  }
}

// With patches on, a file the patch list names comes as a patch (".patch"
// when the patch folder holds "ZELT.exe.patch", else ".zvdiff") under the
// patch's MD5; without a list, or with patches off, files come whole.
TEST_F(PreDownloadStateTest, PatchesComeUnderThePatchMd5AndTheProbeChoosesTheSuffix) {
  const std::string old = Content(30000, 7);
  const std::string next = Content(30000, 8);
  const std::string patch = Content(2000, 9);
  struct Case {
    const char* what;
    int32_t patchOption;
    bool list;
    bool probe;
    std::string served;  // where the fetched bytes lie below the dlc folder
    std::string bytes;
    bool secondSuffix;
  };
  const Case cases[] = {
      {"patch", 2, true, true, "patchs/1_0_1/a.bin.patch", patch, false},
      {"zvdiff", 2, true, false, "patchs/1_0_1/a.bin.zvdiff", patch, true},
      {"no list", 2, false, true, "a.bin", next, false},
      {"patches off", 0, true, true, "a.bin", next, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("update");
    const std::string base = "case" + std::to_string(index++);
    Serve(base + "/gate/pre_download", GateReply({Url(base + "/dlc")}));
    Serve(base + "/dlc/version_map.txt", MapText(kVersion, {{"a.bin", next}}));
    if (c.list) Serve(base + "/dlc/patchs/1_0_1/patch_list.txt", MapText(kVersion, {{"a.bin", patch}}));
    if (c.probe) Serve(base + "/dlc/patchs/1_0_1/ZELT.exe.patch", "probe");
    Serve(base + "/dlc/" + c.served, c.bytes);
    Install(base + "/gate", {{"a.bin", old}}, /*resume=*/true, c.patchOption);

    RunPreDownload();

    EXPECT_TRUE(SlotEmpty());
    EXPECT_EQ(ReadFileForTest(std::string(kFolder) + "/" + Md5Of(c.bytes)), c.bytes);
    bool secondSuffix = false;  // the flag is thread 1's
    engine_->Run([&secondSuffix] { secondSuffix = UseSecondPatchSuffix(); });
    EXPECT_EQ(secondSuffix, c.secondSuffix);
    EXPECT_TRUE(Exists(kFinished));
  }
}

// Entries that would leave the version's folder, or name no MD5, are
// refused before anything is queued.
TEST_F(PreDownloadStateTest, BadEntriesAreRefusedBeforeAnythingIsQueued) {
  const std::string good = Md5Of("good");
  struct Case {
    const char* what;
    std::string version;
    VersionMap update;
    VersionMap patches;
    std::string text;
    std::string detail;
  };
  const Case cases[] = {
      {"a path out of the folder", kVersion, {{"a.bin", {good, 4}}, {"../../x.bin", {good, 4}}}, {},
       "PreDlc Download Failed: bad file name", "../../x.bin"},
      {"no md5", kVersion, {{"a.bin", {"../../../x", 4}}}, {}, "PreDlc Download Failed: bad md5", "a.bin"},
      {"a patch without md5", kVersion, {{"a.bin", {good, 4}}}, {{"a.bin", {"ZZ", 4}}},
       "PreDlc Download Failed: bad patch md5", "a.bin"},
      {"a version that is no folder", "1_0_2/..", {{"a.bin", {good, 4}}}, {},
       "PreDlc Download Failed: bad version", "1_0_2/.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_->Run([&] {
      LauncherContext& context = LauncherContext::Instance();
      context.preDownload.SetWantedPreDownloadVersion(c.version);
      context.SetLocalGameVersion("1_0_1");
      context.directoryOptions.patchOption = 2;
      context.versionTable(VersionTable::kUpdatePreDownload) = c.update;
      context.versionTable(VersionTable::kPreDownloadPatch) = c.patches;
      DownloadManager::Instance().dlcUrls = {Url("dlc")};
      PreDownloadState state;
      state.StartDownloads();
      EXPECT_EQ(state.result, -1);
      EXPECT_EQ(state.step(), PreDownloadState::kError);
      EXPECT_EQ(state.errorText, c.text);
      EXPECT_EQ(state.errorDetail, c.detail);
    });
    EXPECT_EQ(PendingTransfers(), 0u);
  }
  EXPECT_FALSE(Exists("x.bin"));
  EXPECT_FALSE(Exists("update/x.bin"));
}

// The finished record is the pre-download's promise that every file is
// there: when the rename that makes it fails, the run ends in error and the
// version is not counted as pre-downloaded.
TEST_F(PreDownloadStateTest, ARecordThatCannotBeCompletedEndsInError) {
  const std::string file = Content(3000, 15);
  Serve("gate/pre_download", GateReply({Url("dlc")}));
  Serve("dlc/version_map.txt", MapText(kVersion, {{"f.bin", file}}));
  Serve("dlc/f.bin", file);
  Install("gate", {}, /*resume=*/true);
  os::ScopedFileFaultsForTesting faults([](os::FileOperation operation, const std::string& path) {
    const bool record = std::string_view(path).ends_with("1_0_2/predownload_version_map.txt");
    return operation == os::FileOperation::kMove && record ? EACCES : 0;
  });

  RunPreDownload();

  EXPECT_EQ(Pages().back(), (Page{0, 0}));
  EXPECT_NE(AnswerOnlyBox(0).find(L"5\nPreDlc finish Failed: cannot rename"), std::wstring::npos);
  EXPECT_TRUE(Exists(kUnfinished));
  EXPECT_FALSE(Exists(kFinished));
  EXPECT_EQ(ReadFileForTest(std::string(kFolder) + "/" + Md5Of(file)), file);
  engine_->Run([] { EXPECT_TRUE(LauncherContext::Instance().preDownload.preDownloadFolders.empty()); });
}

// The error box's answer ends the run that showed it, and no later one: a
// run stopped from outside while its box was open leaves the slot to the
// next pre-download.
TEST_F(PreDownloadStateTest, AnOldBoxDoesNotStopANewerRun) {
  Serve("gate/pre_download", GateReply({Url("dlc")}));
  Serve("dlc/version_map.txt", MapText("1_0_1", {}));
  Install("gate", {}, /*resume=*/true);
  RunPreDownload();
  engine_->AllMessages();
  ASSERT_EQ(dialogs_.Requests().size(), 1u);

  LauncherContext::Instance().StopPreDownload(false);
  LauncherContext::Instance().StartPreDownload();
  engine_->Run([] {});
  dialogs_.Answer(0, 1);
  engine_->Run([] {});
  engine_->Run([] {
    const PreDownloadState* state = Slot();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->step(), PreDownloadState::kGate);
  });
}

// Against the fault server: a failed version-map request, a failed probe and
// a failed file end the run with the download manager's code and the box.
TEST_F(PreDownloadStateTest, FailuresEndWithTheBox) {
  ScratchFolder faultFiles;
  const std::string file = Content(20000, 10);
  WriteFileForTest(faultFiles.Path("root/version_map.txt"), MapText(kVersion, {{"data/a.bin", file}}));
  WriteFileForTest(faultFiles.Path("root/data/a.bin"), file);
  FaultServer faults;
  ASSERT_TRUE(faults.Start(faultFiles.Path("root"), faultFiles.Path("state"))) << faults.error();
  Serve("gate/pre_download", GateReply({faults.BaseUrl()}));
  struct Case {
    const char* what;
    const char* rules;
    std::wstring text;
  };
  const Case cases[] = {
      {"the version map", R"([{"path": "/version_map.txt", "fault": "status", "status": 500}])",
       L"-2\nPreDlc Request:7 Failed:"},
      {"the probe", R"([{"path": "/patchs/1_0_1/ZELT.exe.patch", "fault": "status", "status": 500}])", L"-2\n"},
      {"a file", R"([{"path": "/data/a.bin", "fault": "status", "status": 503}])", L"(data/a.bin)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(faults.SetRules(c.rules));
    engine_->ClearMessages();
    Install("gate", {}, /*resume=*/true);
    const size_t boxes = dialogs_.Requests().size();

    RunPreDownload();

    EXPECT_EQ(Pages().back(), (Page{0, 0}));
    EXPECT_NE(AnswerOnlyBox(boxes).find(c.text), std::wstring::npos);
    engine_->Run([] { EXPECT_FALSE(LauncherContext::Instance().preDownload.resumePreDownload); });
    EXPECT_FALSE(Exists(kFinished));
  }
}

// A failed file ends the run: the pre-download's transfers still under way
// or waiting are cancelled (their resume records stay), while a transfer
// someone else queued after the failure runs to its end. The failing file
// is in the first wave and answers last, so that its failure comes as the
// slow ones start in the next.
TEST_F(PreDownloadStateTest, AnErrorEndCancelsItsOwnTransfersOnly) {
  ScratchFolder faultFiles;
  Files files = {{"a_bad.bin", Content(1000, 12)}};
  for (int i = 1; i <= 4; ++i) files["b" + std::to_string(i) + ".bin"] = Content(2000, 20 + i);
  for (int i = 1; i <= 2; ++i) files["c" + std::to_string(i) + ".bin"] = Content(1000000, 30 + i);
  const std::string other = Content(3000, 13);
  WriteFileForTest(faultFiles.Path("root/version_map.txt"), MapText(kVersion, files));
  for (const auto& [path, bytes] : files) WriteFileForTest(faultFiles.Path("root/" + path), bytes);
  WriteFileForTest(faultFiles.Path("root/other.bin"), other);
  FaultServer faults;
  ASSERT_TRUE(faults.Start(faultFiles.Path("root"), faultFiles.Path("state"))) << faults.error();
  ASSERT_TRUE(faults.SetRules(R"([{"path": "/c*.bin", "fault": "throttle", "rate": 20000},
                                  {"path": "/a_bad.bin", "fault": "status", "status": 500, "delay": 1}])"));
  Serve("gate/pre_download", GateReply({faults.BaseUrl()}));
  Install("gate", {}, /*resume=*/true);
  engine_->Run([] { DownloadManager::Instance().attemptsPerServer = 1; });

  std::atomic<int> otherCode{1};
  bool queued = false;
  LauncherContext::Instance().StartPreDownload();
  // The failure is taken during a pump; the other transfer is queued before
  // the tick that ends the run.
  ASSERT_TRUE(engine_->TickUntil([&] {
    const PreDownloadState* state = Slot();
    if (!queued && state != nullptr && state->step() == PreDownloadState::kError) {
      EXPECT_EQ(DownloadManagerTestAccess::RunningCount(DownloadManager::Instance()), 2u);
      DownloadManager::Instance().DownloadFile(
          DownloadManager::Instance().dlcUrls, "other.bin", "other/other.bin", Md5Of(other),
          static_cast<int64_t>(other.size()),
          [&otherCode](int32_t, int32_t code, std::string, std::string) { otherCode = code; }, nullptr,
          kDownloadFilesStateId, 0, 0);
      queued = true;
    }
    return queued && Ended();
  }));
  ASSERT_TRUE(engine_->TickUntil([&] { return otherCode.load() <= 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(otherCode.load(), 0);
  EXPECT_EQ(ReadFileForTest("other/other.bin"), other);
  EXPECT_EQ(PendingTransfers(), 0u);
  for (const char* slow : {"c1.bin", "c2.bin"}) {
    const std::string data = std::string(kFolder) + "/" + Md5Of(files[slow]);
    EXPECT_TRUE(Exists(data + ".cfg")) << slow;
    EXPECT_LT(std::filesystem::file_size(data), files[slow].size()) << slow;
  }
  EXPECT_TRUE(Exists(kUnfinished));
  EXPECT_NE(AnswerOnlyBox(0).find(L"(a_bad.bin)"), std::wstring::npos);
}

// While the files arrive the player may pause and continue; a stop leaves
// the unfinished record, the partial file and its resume record, and the
// next run continues from them.
TEST_F(PreDownloadStateTest, PauseContinueStopAndResume) {
  const std::string big = Content(1000000, 14);
  const std::string map = MapText(kVersion, {{"big.bin", big}});
  Serve("dlc/version_map.txt", map);
  Serve("dlc/big.bin", big);
  const std::string data = std::string(kFolder) + "/" + Md5Of(big);
  const std::string cfg = data + ".cfg";
  auto someBytesIn = [&] {
    const PreDownloadState* state = Slot();
    return state != nullptr && state->step() == PreDownloadState::kDownloads && ResumedFrom(cfg) > 0;
  };

  // Pause and continue.
  Serve("gate/pre_download", GateReply({SlowUrl("dlc")}));
  Install("gate", {}, /*resume=*/true);
  LauncherContext::Instance().StartPreDownload();
  ASSERT_TRUE(engine_->TickUntil(someBytesIn));
  engine_->Run([] { DownloadManager::Instance().TogglePause(); });
  engine_->Run([] { EXPECT_TRUE(DownloadManager::Instance().paused); });
  engine_->Tick();
  engine_->Run([] { DownloadManager::Instance().TogglePause(); });
  ASSERT_TRUE(engine_->TickUntil(Ended));
  std::vector<int64_t> paused;
  for (const RecordedMessage& m : engine_->Messages(kMsgDownloadPaused)) paused.push_back(m.lParam);
  EXPECT_EQ(paused, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(ReadFileForTest(data), big);
  EXPECT_EQ(ReadFileForTest(kFinished), map);

  // Stop, then resume from another server.
  std::filesystem::remove_all("update");
  engine_->ClearMessages();
  Install("gate", {}, /*resume=*/true);
  LauncherContext::Instance().StartPreDownload();
  ASSERT_TRUE(engine_->TickUntil(someBytesIn));
  LauncherContext::Instance().StopPreDownload(false);
  EXPECT_TRUE(SlotEmpty());
  EXPECT_EQ(PendingTransfers(), 0u);
  EXPECT_TRUE(Exists(kUnfinished));
  EXPECT_FALSE(Exists(kFinished));
  const int64_t resumeAt = ResumedFrom(cfg);
  EXPECT_GT(resumeAt, 0);

  Serve("gate/pre_download", GateReply({Url("dlc")}));
  engine_->ClearMessages();
  Install("gate", {}, /*resume=*/true);
  RunPreDownload();
  EXPECT_TRUE(SlotEmpty());
  EXPECT_EQ(ReadFileForTest(data), big);
  EXPECT_FALSE(Exists(cfg));
  EXPECT_FALSE(Exists(kUnfinished));
  EXPECT_EQ(ReadFileForTest(kFinished), map);
  // The run's first total counts the bytes the stopped one had recorded.
  std::optional<RecordedMessage> first;
  for (const RecordedMessage& m : engine_->Messages(kMsgDownloadProgress)) {
    if (!first && m.wParam == static_cast<int64_t>(big.size())) first = m;
  }
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->lParam, resumeAt);
}

}  // namespace
