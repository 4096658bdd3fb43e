// The prepare state against a real directory service: nginx serving the
// replies as static files for the roads that work, the fault server for the
// replies that must fail.

#include "update/prepare_state.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "net/download_manager.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"
#include "testing/support/version_states_for_tests.h"
#include "util/file_util.h"
#include "util/json_util.h"

namespace {

using Strings = std::vector<std::string>;
using Percentages = std::vector<int64_t>;

// A version map's text for files given by path and content.
std::string MapText(const std::string& version, const std::map<std::string, std::string>& files) {
  // The list is made an object explicitly, so a map without files is written with an empty object
  // and not with null.
  Json::Value root;
  root["version"] = version;
  Json::Value& list = root["list"];
  list = Json::Value(Json::objectValue);
  for (const auto& [path, bytes] : files) {
    // Digest and size come from the given bytes and not from the disk, so a test can make the map
    // and the real file disagree on purpose.
    list[path]["md5"] = Md5Of(bytes);
    list[path]["size"] = static_cast<int>(bytes.size());
  }
  return SerializeJson(root);
}

// The reply text of a gate request: `members` with the remote map `cdn`
// (when not empty) as a JSON string member.
std::string GateReply(Json::Value members, const std::string& cdn = "") {
  // The map goes in as a string and is escaped once more, not nested as an object. Its own text
  // therefore survives the trip, and a test can compare the file kept on disk with it byte by
  // byte.
  if (!cdn.empty()) members["CDN"] = cdn;
  return SerializeJson(members);
}

// The array form of "DlcAddr"; several tests give a single string instead, which the reader
// accepts too.
Json::Value Addresses(const Strings& urls) {
  Json::Value list(Json::arrayValue);
  for (const std::string& url : urls) list.append(url);
  return list;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Sorted because a directory iterator promises no order. Listing all names also reveals leftovers
// whose names a test does not know.
Strings FolderNames(const std::string& folder) {
  Strings names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A pre-download state that logs its exit and its end.
class FakePreDownload : public State {
 public:
  // The log is borrowed and is written to even by the destructor, so it has to outlive the state.
  FakePreDownload(bool downloading, EventLog* log) : State(kGameUpdateMode), downloading_(downloading), log_(log) {}
  ~FakePreDownload() override { log_->Add("pre deleted"); }
  StateId GetId() const override { return kPreDownloadStateId; }
  bool IsDownloadingFiles() const override { return downloading_; }
  void OnEnter(State*) override {}
  void OnTick() override {}
  // Tells an exit without a next state, as StopPreDownload causes it, from a switch to another
  // state.
  void OnExit(State* next) override { log_->Add(next == nullptr ? "pre exit none" : "pre exit other"); }

 private:
  const bool downloading_;
  EventLog* const log_;
};

// Each test works inside its own scratch folder, so relative paths such as "game/ZELT.exe" land
// there. One content server serves the whole suite, and each test has a folder on it named after
// itself, which keeps the replies apart. Members are destroyed in reverse order: the engine goes
// first, while the recorder and the scratch folder it may still use exist.
class PrepareStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SuiteContentServer::Start(); }
  static void TearDownTestSuite() { SuiteContentServer::Stop(); }

  // Relies on scratch_ being declared before inside_, as its path has to exist before it can
  // become the current folder.
  PrepareStateTest() : inside_(scratch_.path()) {}

  void SetUp() override {
    ASSERT_TRUE(SuiteContentServer::started()) << SuiteContentServer::error();
    folder_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Starts the engine with the gate at this test's folder of the server,
  // serving `reply` as the directory answer.
  void StartEngine(const std::string& reply) {
    // The file sits at the path that the gate request adds to the base address, so a plain static
    // file can play the directory service.
    WriteFileForTest(SuiteContentServer::File(folder_ + "/get/urls"), reply);
    engine_ = std::make_unique<EngineDriverForTests>();
    // The recorder takes the place of the real state factories, so a test sees which state was
    // asked for, in which mode and with which failure.
    made_.InstallAll();
    // The manager belongs to the engine's thread, so its addresses are set from there.
    engine_->Run([this] { DownloadManager::Instance().gateUrls = {SuiteContentServer::BaseUrl(folder_)}; });
  }

  // Enters a prepare state of `mode` and ticks once.
  void RunPrepare(UpdateMode mode) {
    // Entering the state sends the request and takes the answer; the single tick after it hashes
    // the queue and switches. Everything the tests look at has happened once this returns.
    engine_->SetState(std::make_unique<PrepareState>(mode));
    engine_->Tick();
  }

  // Copied on the engine's thread, so the test can read it without touching the live table.
  VersionMap Table(VersionTable name) {
    VersionMap table;
    engine_->Run([&] { table = LauncherContext::Instance().versionTable(name); });
    return table;
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  std::string folder_;
  StateRecorder made_;
  std::unique_ptr<EngineDriverForTests> engine_;
};

TEST_F(PrepareStateTest, GameReplyWithTheRemoteMapGoesStraightToTheVersionCheck) {
  const std::string local = MapText("1.0.5", {{"ZELT.exe", "old"}});
  // There is no "game/ZELT.exe" on disk, so the digest expected below can only have come from this
  // map.
  WriteFileForTest("game/version_map.txt", local);
  // One path holds a space, to show that such a key comes through the reply unchanged.
  const std::string remote = MapText("1.0.6", {{"ZELT.exe", "new"}, {"ZELT_Data/a b.dat", "data"}});
  Json::Value members;
  members["DlcAddr"] = Addresses({"https://dl1.example/", "https://dl2.example/"});
  StartEngine(GateReply(members, remote));

  RunPrepare(kGameUpdateMode);

  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kCheckVersionStateId}));
  EXPECT_EQ(made_.records()[0].mode, kGameUpdateMode);
  // The local table comes from the map: nothing hashed, no progress.
  EXPECT_EQ(Table(VersionTable::kLocalGame).at("ZELT.exe").md5, Md5Of("old"));
  EXPECT_TRUE(engine_->CheckProgress().empty());
  EXPECT_EQ(engine_->Count(kMsgRefresh), 1u);
  const VersionMap remoteTable = Table(VersionTable::kRemoteGame);
  EXPECT_EQ(remoteTable.size(), 2u);
  EXPECT_EQ(remoteTable.at("ZELT_Data/a b.dat").md5, Md5Of("data"));
  // Byte for byte the text from the reply, not a map written anew from the table.
  EXPECT_EQ(ReadFileForTest("game/tmp_version_map.txt"), remote);
  LauncherContext& context = LauncherContext::Instance();
  // The map has one version entry, and both the map version and the game version are expected to
  // take it.
  EXPECT_EQ(context.GetRemoteMapVersion(), "1.0.6");
  EXPECT_EQ(context.GetRemoteGameVersion(), "1.0.6");
  engine_->Run([] {
    EXPECT_EQ(DownloadManager::Instance().dlcUrls, (Strings{"https://dl1.example/", "https://dl2.example/"}));
  });
}

// The reply carries the remote map, but it cannot be kept where the version
// check and the apply step read it: the run fails at once, as it does when
// the map is fetched by itself.
TEST_F(PrepareStateTest, RemoteMapInTheReplyThatCannotBeKeptFailsTheRun) {
  // A folder with something in it occupies the place of the temporary map. A file cannot replace
  // it, so the save fails for real, without any fake file system.
  std::filesystem::create_directories("game/tmp_version_map.txt/held");
  Json::Value members;
  members["DlcAddr"] = "https://dl.example/";
  StartEngine(GateReply(members, MapText("1.0.6", {{"ZELT.exe", "new"}})));

  RunPrepare(kGameUpdateMode);

  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kExceptionStateId}));
  ASSERT_EQ(FailuresOf(made_).size(), 1u);
  EXPECT_EQ(FailuresOf(made_)[0].errorText, "Save Failed:game/tmp_version_map.txt");
  EXPECT_EQ(FailuresOf(made_)[0].errorDetail, "access denied (5)");
  // The map is saved before the table and the version are set, so a failed save leaves both empty.
  EXPECT_TRUE(Table(VersionTable::kRemoteGame).empty());
  EXPECT_EQ(LauncherContext::Instance().GetRemoteGameVersion(), "");
}

// No game folder is set: nothing at the file system's root is read, copied
// or hashed, and a remote map has nowhere to be kept.
TEST_F(PrepareStateTest, WithoutAGameFolderNothingAtTheRootIsTouched) {
  Json::Value members;
  members["DlcAddr"] = "https://dl.example/";
  StartEngine(GateReply(members, MapText("1.0.6", {{"ZELT.exe", "new"}})));
  // With an empty path the scan returns before the copies and the queue, and the temporary map's
  // path stays empty; that is what the error text expected below reports.
  engine_->Run([] { LauncherContext::Instance().SetGamePath(L""); });

  RunPrepare(kGameUpdateMode);

  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kExceptionStateId}));
  ASSERT_EQ(FailuresOf(made_).size(), 1u);
  EXPECT_EQ(FailuresOf(made_)[0].errorText, "Save Failed:no game folder");
  EXPECT_TRUE(engine_->CheckProgress().empty());
  EXPECT_TRUE(Table(VersionTable::kLocalGame).empty());
}

// There is no version map in the folder, so the local table has to be built from the files
// themselves.
TEST_F(PrepareStateTest, GameFolderWithoutMapIsHashedAndTheRemoteMapRequested) {
  WriteFileForTest("game/ZELT.exe", "exe");
  WriteFileForTest("game/ZELT_Data/Resources/unity_default_resources", "res");
  WriteFileForTest("game/ZELT_Data/deep/x.bin", "x");
  // These must not show up in the table. The last one lies below "ZELT_Data", which shows that an
  // excluded name is skipped deeper down and not just at the top.
  for (const char* skipped : {"save/log.txt", "update/u.bin", "exception/response.txt", "ZELT_Data/cef_temp/c"}) {
    WriteFileForTest(std::string("game/") + skipped, "skip");
  }
  Json::Value members;
  members["DlcAddr"] = "https://dl.example/";
  StartEngine(GateReply(members));

  RunPrepare(kGameUpdateMode);

  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kRequestRemoteStateId}));
  // The list name's file was copied to its disk name before hashing.
  EXPECT_EQ(ReadFileForTest("game/ZELT_Data/Resources/unity default resources"), "res");
  const VersionMap local = Table(VersionTable::kLocalGame);
  Strings keys;
  for (const auto& [key, entry] : local) keys.push_back(key);
  // Both names of the renamed resource are listed, since the original stays after the copy. The
  // comparison relies on the table's key order, in which a space comes before an underscore.
  EXPECT_EQ(keys, (Strings{"ZELT.exe", "ZELT_Data/Resources/unity default resources",
                           "ZELT_Data/Resources/unity_default_resources", "ZELT_Data/deep/x.bin"}));
  EXPECT_EQ(local.at("ZELT_Data/deep/x.bin"), (VersionFileEntry{Md5Of("x"), 1}));
  // Four files: 22.5 is cut to 22 and 67.5 to 67, while 45 and 90 come out whole.
  EXPECT_EQ(engine_->CheckProgress(), (Percentages{22, 45, 67, 90}));
  // The reply had no map, so there was nothing to keep.
  EXPECT_FALSE(Exists("game/tmp_version_map.txt"));
}

// The disk runs out of space in the middle of the copy to the disk name
// (the file-size limit makes the writes fail for real): no short file may
// stay under the disk name, since a later scan would take it as it is.
TEST_F(PrepareStateTest, ACopyToTheDiskNameThatFailsMidwayLeavesNoShortFile) {
  // Four times the limit set below, so the copy starts well and breaks off partway.
  const std::string content = TestBytes(256 * 1024, 7);
  WriteFileForTest("game/ZELT_Data/Resources/unity_default_resources", content);
  Json::Value members;
  members["DlcAddr"] = "https://dl.example/";
  StartEngine(GateReply(members));

  struct rlimit before;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
  struct rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again after the run.
  small.rlim_cur = 64 * 1024;
  // Exceeding the limit raises this signal, which by default ends the process. Ignored, it lets
  // the write return an error instead, so this has to come before the limit is set.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  RunPrepare(kGameUpdateMode);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(Exists("game/ZELT_Data/Resources/unity default resources"));
  // The full listing also catches a temporary file left under some other name.
  EXPECT_EQ((Strings{"unity_default_resources"}), FolderNames("game/ZELT_Data/Resources"));

  // With the limit lifted the copy is tried again, because the disk name is still free. A short
  // file left there would have blocked this second attempt.
  RunPrepare(kGameUpdateMode);
  EXPECT_EQ(Md5Of(ReadFileForTest("game/ZELT_Data/Resources/unity default resources")), Md5Of(content));
}

// Neither a map nor any game file exists. An empty queue is no failure: the run posts no progress
// and goes on to request the remote map.
TEST_F(PrepareStateTest, FreshInstallQueuesNothing) {
  Json::Value members;
  members["DlcAddr"] = "https://dl.example/";
  StartEngine(GateReply(members));
  RunPrepare(kGameUpdateMode);
  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kRequestRemoteStateId}));
  EXPECT_TRUE(Table(VersionTable::kLocalGame).empty());
  EXPECT_TRUE(engine_->CheckProgress().empty());
}

TEST_F(PrepareStateTest, LauncherFirstStartHashesItsOwnFilesAndTakesTheOptions) {
  // Each file's content is its own name, so every digest differs and a mixed-up entry would be
  // noticed. No "cef" folder is made, so these six are the whole queue.
  for (const char* name : {"resources.zip", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf", "LomaN.ttf",
                           "LomaB.ttf", "NotoSansHans-Regular.ttf"}) {
    WriteFileForTest(name, name);
  }
  WriteFileForTest("launcher.exe", "program");
  Json::Value others;
  others["PatchOption"] = 0;
  others["UseWebExtraParam"] = true;
  others["DeleteLogTXT"] = true;
  others["PreDlcCheck"] = true;
  others["TransToGame"]["server"] = "s1";
  others["DlcAddr"] = Addresses({"https://launcher-dl.example/"});
  others["ActivityAddr"] = "https://activity.example/";
  others["ForceUpdateLauncher"] = false;
  Json::Value members;
  // Differs from the address inside "Others", so the last check of this test shows which of the
  // two launcher mode uses.
  members["DlcAddr"] = "https://outer.example/";
  // The options travel as JSON text inside a string member, not as a nested object.
  members["Others"] = SerializeJson(others);
  StartEngine(GateReply(members));
  // Entering the state creates "update" and "exception" but not this folder, which the
  // "TransToGame" file is written to.
  std::filesystem::create_directories("save");

  RunPrepare(kLauncherUpdateMode);

  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kRequestRemoteStateId}));
  EXPECT_EQ(made_.records()[0].mode, kLauncherUpdateMode);
  // Single-precision percentages: 15 and 59, not 16 and 60.
  EXPECT_EQ(engine_->CheckProgress(), (Percentages{15, 29, 45, 59, 75, 90}));
  const VersionMap local = Table(VersionTable::kLocalLauncher);
  // Six queued files plus "launcher.exe", which is hashed outside the queue and so has no step in
  // the progress above.
  EXPECT_EQ(local.size(), 7u);
  EXPECT_EQ(local.at("launcher.exe"), (VersionFileEntry{Md5Of("program"), 7}));
  EXPECT_EQ(local.at("LomaB.ttf").md5, Md5Of("LomaB.ttf"));
  EXPECT_TRUE(IsDirectory("update"));
  EXPECT_TRUE(IsDirectory("exception"));

  LauncherContext& context = LauncherContext::Instance();
  EXPECT_EQ(context.directoryOptions.patchOption.load(), 0);
  EXPECT_TRUE(context.directoryOptions.useWebExtraParam);
  EXPECT_TRUE(context.directoryOptions.deleteLogTxt);
  EXPECT_TRUE(context.directoryOptions.preDlcCheck);
  // The reply carries this member with the value false and the flag is still expected to be set:
  // its presence counts, not its value.
  EXPECT_TRUE(context.directoryOptions.forceUpdateLauncher);
  EXPECT_EQ(context.directoryOptions.GetActivityAddr(), "https://activity.example/");
  Json::Value trans;
  ASSERT_TRUE(ReadJsonFile("save/TransToGame", &trans));
  EXPECT_EQ(trans["server"].asString(), "s1");
  engine_->Run([] { EXPECT_EQ(DownloadManager::Instance().dlcUrls, (Strings{"https://launcher-dl.example/"})); });
}

// The map can be read, so nothing is queued and its entries are believed, apart from the program's
// own.
TEST_F(PrepareStateTest, LauncherWithItsMapHashesOnlyTheProgram) {
  WriteFileForTest("launcher_version_map.txt", MapText("1.0.1", {{"launcher.exe", "older"}, {"resources.zip", "z"}}));
  WriteFileForTest("launcher.exe", "program");
  // Differs from the map's entry on purpose: the table must keep the digest of "z", which shows
  // that the file was not hashed.
  WriteFileForTest("resources.zip", "changed on disk");
  Json::Value members;
  members["Others"] = R"({"DlcAddr":"https://d.example/"})";
  StartEngine(GateReply(members));
  RunPrepare(kLauncherUpdateMode);
  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kRequestRemoteStateId}));
  EXPECT_TRUE(engine_->CheckProgress().empty());
  const VersionMap local = Table(VersionTable::kLocalLauncher);
  // The map says "older", so this digest can only come from the file on disk.
  EXPECT_EQ(local.at("launcher.exe").md5, Md5Of("program"));
  EXPECT_EQ(local.at("resources.zip").md5, Md5Of("z"));
}

// An address list outside "Others" does not make up for a missing one inside. Launcher mode then
// gives up the update and goes on to the game without an error page.
TEST_F(PrepareStateTest, LauncherReplyWhoseOthersLacksDlcAddrLeadsToTheGame) {
  Json::Value members;
  members["DlcAddr"] = "https://outer.example/";
  members["Others"] = R"({"PatchOption":1})";
  StartEngine(GateReply(members));
  RunPrepare(kLauncherUpdateMode);
  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kEnterGameStateId}));
  // The options before the address list are taken all the same.
  EXPECT_EQ(LauncherContext::Instance().directoryOptions.patchOption.load(), 1);
  // The outer address must not have reached the manager either.
  engine_->Run([] { EXPECT_TRUE(DownloadManager::Instance().dlcUrls.empty()); });
}

TEST_F(PrepareStateTest, RunningPreDownloadIsStoppedFirst) {
  struct Case {
    bool downloading;
    bool paused;
    // Expected only when files were being fetched, paused or not.
    bool interruptedMessage;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, true}, Case{false, false, false}}) {
    SCOPED_TRACE(c.downloading ? (c.paused ? "downloading, paused" : "downloading") : "not downloading");
    EventLog log;
    Json::Value members;
    members["DlcAddr"] = "https://dl.example/";
    StartEngine(GateReply(members));
    // Set after the engine has started. The factory holds references to this round's log and case,
    // so it must not be used once the round is over.
    GetEngineHooks().makePreDownloadState = [&log, &c] { return std::make_unique<FakePreDownload>(c.downloading, &log); };
    LauncherContext& context = LauncherContext::Instance();
    context.StartPreDownload();
    // Gives the engine a turn to carry out what StartPreDownload left for it, before the slot is
    // checked.
    engine_->Run([] {});
    ASSERT_TRUE(LauncherContext::Instance().GetPreDownloadStateInfo().present);
    context.preDownload.preDownloadPaused = c.paused;
    // Starts as the opposite of the value expected later. With paused false it begins as false and
    // must end as true, so the check cannot pass unless the stop really wrote it.
    context.preDownload.resumePreDownload = c.paused;

    // No tick follows: the pre-download has to be stopped on entry already.
    engine_->SetState(std::make_unique<PrepareState>(kGameUpdateMode));

    // The order matters: the state is told to exit while it still exists and is freed afterwards.
    EXPECT_EQ(log.All(), (Events{"pre exit none", "pre deleted"}));
    EXPECT_FALSE(context.GetPreDownloadStateInfo().present);
    const std::vector<RecordedMessage> pages = engine_->Messages(kMsgPreDownloadPage);
    ASSERT_EQ(pages.size(), c.interruptedMessage ? 1u : 0u);
    if (c.interruptedMessage) {
      EXPECT_EQ(pages[0].wParam, -1);
      EXPECT_EQ(pages[0].lParam, -1);
      EXPECT_EQ(context.preDownload.resumePreDownload.load(), !c.paused);
    }
    // The engine has to end before the log and the case it may still refer to go out of scope, and
    // the next round starts a new one.
    engine_.reset();
  }
}

// Replies that fail a game run, from the fault server, which also shows
// what was asked.
class PrepareStateFaultTest : public ::testing::Test {
 protected:
  PrepareStateFaultTest() : inside_(scratch_.path()) {}

  // Each test gets a server of its own, so fault rules and the request log never carry over from
  // one test to the next.
  void SetUp() override {
    std::filesystem::create_directories(scratch_.Path("served"));
    ASSERT_TRUE(server_.Start(scratch_.Path("served"), scratch_.Path("faults"))) << server_.error();
    engine_ = std::make_unique<EngineDriverForTests>();
    made_.InstallAll();
    engine_->Run([this] { DownloadManager::Instance().gateUrls = {server_.BaseUrl()}; });
  }
  // Ends the engine while the server is still there to answer it.
  void TearDown() override { engine_.reset(); }

  // Enters a game-mode prepare state and ticks once.
  void RunPrepare() {
    engine_->SetState(std::make_unique<PrepareState>(kGameUpdateMode));
    engine_->Tick();
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  FaultServer server_;
  StateRecorder made_;
  std::unique_ptr<EngineDriverForTests> engine_;
};

TEST_F(PrepareStateFaultTest, BadRepliesFailWithTheirTexts) {
  // 313 bytes, above the limit of 128, so the answer has to be saved to a file instead of being
  // shown.
  const std::string longPage = "<html>" + std::string(300, 'x') + "</html>";
  // 23 bytes of valid JSON, short enough to be shown as it is; what fails is the missing address
  // list.
  const std::string shortNoAddr = R"({"Error":"maintenance"})";
  Json::Value bigMembers;
  bigMembers["Notice"] = std::string(480, 'n');
  const std::string longNoAddr = SerializeJson(bigMembers);
  Json::Value badMap;
  badMap["DlcAddr"] = "https://dl.example/";
  // The address list is good here, so the run can only fail because of the map entry that climbs
  // out of the game folder.
  badMap["CDN"] = MapText("1.0.6", {{"../outside.dll", "x"}});
  struct Case {
    const char* what;
    std::string reply;  // empty: the server answers 500
    // Only the start is compared, as the parser may add words of its own after it.
    const char* textPrefix;
    bool saved;
    int32_t code;
  };
  const Case cases[] = {
      {"short page, not JSON", "<html>busy</html>", "Parse Failed:", false, 0},
      {"long page, not JSON", longPage, "Parse Failed:", true, 0},
      {"short reply without DlcAddr", shortNoAddr, "Invalid DlcAddr", false, 0},
      {"long reply without DlcAddr", longNoAddr, "Invalid DlcAddr", true, 0},
      {"an empty DlcAddr list", R"({"DlcAddr":[]})", "Invalid DlcAddr", false, 0},
      {"a map entry outside the game folder", SerializeJson(badMap), "Invalid CDN:", true, 0},
      {"status 500 on every attempt", "", "Request Failed:", false, -2},
  };
  // The recorder keeps its records across the rows, so each row must add exactly one. A row that
  // switched twice or not at all breaks the count at once.
  size_t failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Otherwise a file saved by an earlier row could pass for this row's answer, or break a row
    // that expects none.
    std::filesystem::remove_all("exception");
    if (c.reply.empty()) {
      server_.SetRules(R"([{"path": "/get/urls", "fault": "status", "status": 500}])");
    } else {
      // Removes a fault set by an earlier row, so that the served file is what the engine gets.
      server_.ClearRules();
      WriteFileForTest(scratch_.Path("served/get/urls"), c.reply);
    }
    RunPrepare();
    const std::vector<StateRecord> records = made_.records();
    ASSERT_EQ(records.size(), ++failures);
    const StateRecord& failed = records.back();
    EXPECT_EQ(failed.id, kExceptionStateId);
    EXPECT_EQ(failed.failure.errorCode, c.code);
    EXPECT_EQ(failed.failure.errorText.compare(0, strlen(c.textPrefix), c.textPrefix), 0) << failed.failure.errorText;
    EXPECT_TRUE(failed.failure.thirdText.empty());
    EXPECT_TRUE(failed.failure.showDialog);
    // A failed request has no answer to show, so the detail is the address that was asked. Only
    // its beginning is compared, since what follows "udid=" is not fixed by the test.
    if (c.code < 0) {
      EXPECT_EQ(failed.failure.errorDetail.find(server_.BaseUrl() + "get/urls?key=WIN10VN_&udid="), 0u)
          << failed.failure.errorDetail;
    } else if (c.saved) {
      EXPECT_EQ(failed.failure.errorDetail, kSavedAnswerDetail);
      EXPECT_EQ(ReadFileForTest("exception/response.txt"), c.reply);
    } else {
      EXPECT_EQ(failed.failure.errorDetail, c.reply);
      EXPECT_FALSE(Exists("exception/response.txt"));
    }
  }
}

// Holds the address lookup back on the server while the directory answers, and checks that the run
// finishes in between.
TEST_F(PrepareStateFaultTest, TheLauncherCheckDoesNotWaitForThePublicAddress) {
  // The echo endpoint answers after three seconds; the directory at once.
  WriteFileForTest(scratch_.Path("served/ip/echo.txt"), "203.0.113.7\n");
  WriteFileForTest(scratch_.Path("served/get/urls"), R"({"DlcAddr":"https://dl.example/"})");
  // The delay covers the lookup alone; a slow directory would hide whether the run waited for the
  // lookup or for its own request.
  ASSERT_TRUE(server_.SetRules(R"([{"path": "/ip/*", "delay": 3}])"));
  engine_->Run([this] {
    // An empty address is what makes launcher mode start the lookup at all.
    LauncherContext::Instance().SetIp("");
    DownloadManager::Instance().publicIpUrl = server_.Url("ip/echo.txt");
  });
  engine_->SetState(std::make_unique<PrepareState>(kLauncherUpdateMode));
  engine_->Tick();

  // The check asked the directory and went on while the address was still
  // being looked up.
  std::string ip = "unset";
  engine_->Run([&] { ip = LauncherContext::Instance().GetIp(); });
  EXPECT_EQ(ip, "") << "the check waited for the public address";
  EXPECT_FALSE(made_.records().empty());
  std::vector<FaultRecord> log = server_.ReadLog();
  // The delayed request is not in the log at this point, so the directory request stands alone.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, "/get/urls");

  // The answer comes to thread 1 later.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Polls instead of sleeping for a fixed time: it ends soon after the three-second delay, and 15
  // seconds leave room for a slow machine. Each look goes through the engine's thread, where the
  // answer is stored.
  while (ip != "203.0.113.7" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine_->Run([&] { ip = LauncherContext::Instance().GetIp(); });
  }
  // The served text ends in a line break, which must be gone from the stored address.
  EXPECT_EQ(ip, "203.0.113.7");
}

// A value taken from the settings must stay one value in the query, whatever characters it holds.
TEST_F(PrepareStateFaultTest, QueryValuesArePercentEncoded) {
  WriteFileForTest(scratch_.Path("served/get/urls"), R"({"DlcAddr":"https://dl.example/"})");
  engine_->Run([] {
    LauncherContext& context = LauncherContext::Instance();
    // Unencoded, the ampersand would end the key and turn the rest into a parameter of its own.
    context.serverSettings.GateKey = "key&is_qa=true";
    context.serverSettings.QaGate = false;
  });
  RunPrepare();
  EXPECT_EQ(made_.ids(), (std::vector<StateId>{kRequestRemoteStateId}));
  const std::vector<FaultRecord> log = server_.WaitForLog(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, "/get/urls");
  // The ampersand becomes %26 and the equals sign %3D, so the whole setting stays inside "key" and
  // "udid" follows as the next parameter.
  EXPECT_EQ(log[0].query.find("key=key%26is_qa%3Dtrue&udid="), 0u) << log[0].query;
  EXPECT_EQ(log[0].query.find(' '), std::string::npos);
  EXPECT_EQ(log[0].query.find("&is_qa=true"), std::string::npos);
}

}  // namespace
