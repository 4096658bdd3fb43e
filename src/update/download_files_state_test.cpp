// The download files state against a real content server (nginx over
// HTTPS/2) and, for failures, the fault server; the pre-download folder and
// the folder "update" are real folders of a scratch program folder.

#include "update/download_files_state.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "platform/os/error_numbers.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/fault_server/fault_server_fixture.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"
#include "update/apply_patch_refusals.h"
#include "update/error_texts.h"
#include "update/file_occupied_text.h"
#include "update/state_factories.h"
#include "util/string_util.h"

namespace {

VersionFileEntry Entry(const std::string& bytes) { return VersionFileEntry{Md5Of(bytes), static_cast<int32_t>(bytes.size())}; }

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The content every test of the suite can fetch.
const std::string kA = TestBytes(300000, 1);
const std::string kB = TestBytes(70000, 2);
const std::string kPatchA = TestBytes(5000, 3);
const std::string kLauncher = TestBytes(4000, 4);
const std::string kDll = TestBytes(9000, 5);
const std::string kGameCef = TestBytes(6000, 6);
const std::string kGameFont = TestBytes(7000, 7);

// What the state switched to, and the failure it handed over.
struct Switches {
  std::mutex mutex;
  std::vector<std::pair<StateId, UpdateMode>> made;
  std::vector<StateFailure> failures;
};

class DownloadFilesStateTest : public ::testing::Test {
 protected:
  // One nginx for the suite, serving whole files at the root and the patch
  // folders of two versions: 1_0_1 offers ".patch" files (its folder holds
  // "ZELT.exe.patch"), 1_0_0 ".zvdiff" files.
  static void SetUpTestSuite() {
    suite_ = new Suite;
    const std::string root = suite_->scratch.Path("root");
    WriteFileForTest(root + "/data/a.pak", kA);
    WriteFileForTest(root + "/data/b.pak", kB);
    WriteFileForTest(root + "/launcher.exe", kLauncher);
    WriteFileForTest(root + "/x.dll", kDll);
    WriteFileForTest(root + "/patchs/1_0_1/ZELT.exe.patch", "probe");
    WriteFileForTest(root + "/patchs/1_0_1/data/a.pak.patch", kPatchA);
    WriteFileForTest(root + "/patchs/1_0_0/data/a.pak.zvdiff", kPatchA);
    // Game files under names the launcher's own update uses in "update".
    WriteFileForTest(root + "/cef/data.pak", kGameCef);
    WriteFileForTest(root + "/fonts/title.ttf", kGameFont);
    WriteFileForTest(root + "/predownload/1_0_2/" + Md5Of(kA), kA);
    suite_->started = suite_->server.Start(root, suite_->scratch.Path("nginx"));
    if (suite_->started) suite_->bundle.emplace("CURL_CA_BUNDLE", suite_->server.CaFile().c_str());
  }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }

  DownloadFilesStateTest()
      : inside_(scratch_.path()), savedDialogs_(GetDialogRequestHooks()), switches_(std::make_shared<Switches>()) {
    std::filesystem::create_directories(scratch_.Path("save"));
    std::filesystem::create_directories(scratch_.Path("update"));
    engine_.emplace();
    std::shared_ptr<Switches> switches = switches_;
    StateFactories& factories = GetStateFactories();
    factories.applyUpdate = [switches](UpdateMode mode) {
      std::lock_guard<std::mutex> lock(switches->mutex);
      switches->made.emplace_back(kApplyUpdateStateId, mode);
      return std::make_unique<StandInForTests>(kApplyUpdateStateId, mode);
    };
    factories.exception = [switches](StateFailure failure) {
      std::lock_guard<std::mutex> lock(switches->mutex);
      switches->made.emplace_back(kExceptionStateId, kGameUpdateMode);
      switches->failures.push_back(std::move(failure));
      return std::make_unique<StandInForTests>(kExceptionStateId, kGameUpdateMode);
    };
    factories.enterGame = [switches] {
      std::lock_guard<std::mutex> lock(switches->mutex);
      switches->made.emplace_back(kEnterGameStateId, kGameUpdateMode);
      return std::make_unique<StandInForTests>(kEnterGameStateId, kGameUpdateMode);
    };
    // The flag is thread 1's.
    engine_->Run([] { SetUseSecondPatchSuffix(false); });
  }
  ~DownloadFilesStateTest() override {
    engine_.reset();
    GetDialogRequestHooks() = savedDialogs_;
    // Thread 1 has stopped: the test's thread stands in for it.
    nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
    SetUseSecondPatchSuffix(false);
  }

  void SetUp() override { ASSERT_TRUE(suite_->started) << suite_->server.error(); }

  // The download servers, the versions and the two tables of `mode`.
  void Prepare(UpdateMode mode, const std::vector<std::string>& servers, const std::string& localVersion,
               const std::string& remoteVersion, const VersionMap& update, const VersionMap& patches) {
    engine_->Run([&] {
      LauncherContext& context = LauncherContext::Instance();
      context.SetLocalGameVersion(localVersion);
      context.SetRemoteGameVersion(remoteVersion);
      const bool game = mode != kLauncherUpdateMode;
      context.versionTable(game ? VersionTable::kUpdateGame : VersionTable::kUpdateLauncher) = update;
      context.versionTable(game ? VersionTable::kGamePatch : VersionTable::kLauncherPatch) = patches;
      DownloadManager::Instance().dlcUrls = servers;
    });
  }

  // Enters a new state of `mode` and ticks until it switched away.
  void RunState(UpdateMode mode) {
    engine_->SetState(std::make_unique<DownloadFilesState>(mode));
    ASSERT_TRUE(engine_->TickUntil([] { return CurrentId() != kDownloadFilesStateId; }));
  }

  std::vector<std::pair<StateId, UpdateMode>> Made() {
    std::lock_guard<std::mutex> lock(switches_->mutex);
    return switches_->made;
  }
  StateFailure OnlyFailure() {
    std::lock_guard<std::mutex> lock(switches_->mutex);
    EXPECT_EQ(switches_->failures.size(), 1u);
    return switches_->failures.empty() ? StateFailure() : switches_->failures.front();
  }

  // The Range headers of the content server's answers since the suite
  // started for `uri`, once there are at least `count` (or
  // what there is after a few seconds: nginx logs an answer just after its
  // last byte).
  std::vector<std::string> Requested(const std::string& uri, size_t count = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::vector<std::string> ranges;
      for (const AccessRecord& r : suite_->server.ReadAccessLog()) {
        if (r.uri == uri) ranges.push_back(r.range);
      }
      if (ranges.size() >= count || std::chrono::steady_clock::now() >= deadline) return ranges;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  static std::string BaseUrl() { return suite_->server.BaseUrl(); }
  static std::string SlowBaseUrl() { return suite_->server.SlowBaseUrl(); }

  struct Suite {
    ScratchFolder scratch;
    ContentServer server;
    bool started = false;
    std::optional<ScopedEnvironmentVariable> bundle;
  };
  static Suite* suite_;

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  const DialogRequestHooks savedDialogs_;
  std::shared_ptr<Switches> switches_;
  std::optional<EngineDriverForTests> engine_;
};

DownloadFilesStateTest::Suite* DownloadFilesStateTest::suite_ = nullptr;

// The game's files whose names the launcher's own update uses in "update"
// (its browser runtime, its fonts, the pre-download's folder) are fetched
// into the folder "game" there: what the launcher staged for its
// self-replacement stays as it was.
TEST_F(DownloadFilesStateTest, GameFilesUnderTheLaunchersNamesWaitApart) {
  WriteFileForTest("update/cef/data.pak", "the launcher's browser file");
  WriteFileForTest("update/fonts/title.ttf", "the launcher's font");
  WriteFileForTest("update/cef_update.txt", "[\"cef/data.pak\"]");
  const std::string preDownloaded = "predownload/1_0_2/" + Md5Of(kA);
  Prepare(kGameUpdateMode, {BaseUrl()}, "", "1_0_2",
          {{"cef/data.pak", Entry(kGameCef)}, {"fonts/title.ttf", Entry(kGameFont)}, {preDownloaded, Entry(kA)},
           {"data/b.pak", Entry(kB)}},
          {});
  RunState(kGameUpdateMode);

  EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kApplyUpdateStateId, kGameUpdateMode}}));
  EXPECT_EQ(ReadFileForTest("update/cef/data.pak"), "the launcher's browser file");
  EXPECT_EQ(ReadFileForTest("update/fonts/title.ttf"), "the launcher's font");
  EXPECT_EQ(ReadFileForTest("update/cef_update.txt"), "[\"cef/data.pak\"]");
  EXPECT_EQ(Md5Of(ReadFileForTest("update/game/cef/data.pak")), Md5Of(kGameCef));
  EXPECT_EQ(Md5Of(ReadFileForTest("update/game/fonts/title.ttf")), Md5Of(kGameFont));
  EXPECT_EQ(Md5Of(ReadFileForTest("update/game/" + preDownloaded)), Md5Of(kA));
  EXPECT_FALSE(Exists("update/" + preDownloaded)) << "nothing lands in the pre-download's folder";
  EXPECT_EQ(Md5Of(ReadFileForTest("update/data/b.pak")), Md5Of(kB));
}

// The probe decides the suffix: with "ZELT.exe.patch" in the patch folder a
// listed path comes as "<path>.patch", without it as "<path>.zvdiff"; a path
// without a patch entry comes whole. Then the apply state of the same mode.
TEST_F(DownloadFilesStateTest, TheProbeChoosesThePatchSuffixAndUnlistedFilesComeWhole) {
  struct Case {
    const char* localVersion;
    const char* suffix;
  };
  for (const Case& c : {Case{"1_0_1", ".patch"}, Case{"1_0_0", ".zvdiff"}}) {
    SCOPED_TRACE(c.suffix);
    switches_->made.clear();
    engine_->ClearMessages();
    Prepare(kGameUpdateMode, {BaseUrl()}, c.localVersion, "1_0_2",
            {{"data/a.pak", Entry(kA)}, {"data/b.pak", Entry(kB)}}, {{"data/a.pak", Entry(kPatchA)}});
    RunState(kGameUpdateMode);

    EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kApplyUpdateStateId, kGameUpdateMode}}));
    EXPECT_EQ(ReadFileForTest("update/data/a.pak" + std::string(c.suffix)), kPatchA);
    EXPECT_FALSE(Exists("update/data/a.pak"));
    EXPECT_EQ(ReadFileForTest("update/data/b.pak"), kB);
    bool secondSuffix = false;  // the flag is thread 1's
    engine_->Run([&secondSuffix] { secondSuffix = UseSecondPatchSuffix(); });
    EXPECT_EQ(secondSuffix, std::string(c.suffix) == ".zvdiff");
    EXPECT_EQ(Requested("/patchs/" + std::string(c.localVersion) + "/data/a.pak" + c.suffix, 1).size(), 1u);
    // kMsgRefresh before queueing; the first kMsgDownloadProgress carries the
    // run's total.
    std::vector<RecordedMessage> refresh = engine_->Messages(kMsgRefresh);
    ASSERT_FALSE(refresh.empty());
    EXPECT_EQ(refresh.front().wParam, 0);
    std::vector<RecordedMessage> progress = engine_->Messages(kMsgDownloadProgress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().wParam, static_cast<int64_t>(kPatchA.size() + kB.size()));
    EXPECT_EQ(progress.front().lParam, 0);
    std::filesystem::remove_all("update");
  }
}

// A patch whose result the apply step refused for this version: the file
// comes whole although the patch table lists it.
TEST_F(DownloadFilesStateTest, ARefusedPatchIsFetchedWhole) {
  ASSERT_TRUE(RefusePatch("./update", "1_0_2", "data/a.pak"));
  Prepare(kGameUpdateMode, {BaseUrl()}, "1_0_1", "1_0_2", {{"data/a.pak", Entry(kA)}, {"data/b.pak", Entry(kB)}},
          {{"data/a.pak", Entry(kPatchA)}});
  RunState(kGameUpdateMode);
  EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kApplyUpdateStateId, kGameUpdateMode}}));
  EXPECT_EQ(ReadFileForTest("update/data/a.pak"), kA);
  EXPECT_FALSE(Exists("update/data/a.pak.patch"));
}

// The game map's "launcher.exe" is where a staged launcher waits in
// "update": a game update never fetches it; the launcher's own update does.
TEST_F(DownloadFilesStateTest, OnlyTheLauncherUpdateFetchesLauncherExe) {
  WriteFileForTest("update/launcher.exe", "staged launcher");
  Prepare(kGameUpdateMode, {BaseUrl()}, "1_0_1", "1_0_2",
          {{"launcher.exe", Entry(kLauncher)}, {"data/b.pak", Entry(kB)}}, {});
  RunState(kGameUpdateMode);
  EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kApplyUpdateStateId, kGameUpdateMode}}));
  EXPECT_EQ(ReadFileForTest("update/launcher.exe"), "staged launcher");
  EXPECT_EQ(ReadFileForTest("update/data/b.pak"), kB);
  EXPECT_TRUE(Requested("/launcher.exe").empty());
  const size_t probes = Requested("/patchs/1_0_1/ZELT.exe.patch").size();

  // The launcher's own update asks no probe.
  switches_->made.clear();
  Prepare(kLauncherUpdateMode, {BaseUrl()}, "1_0_1", "1_0_2",
          {{"launcher.exe", Entry(kLauncher)}, {"x.dll", Entry(kDll)}}, {});
  RunState(kLauncherUpdateMode);
  EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kApplyUpdateStateId, kLauncherUpdateMode}}));
  EXPECT_EQ(ReadFileForTest("update/launcher.exe"), kLauncher);
  EXPECT_EQ(ReadFileForTest("update/x.dll"), kDll);
  EXPECT_EQ(Requested("/launcher.exe", 1).size(), 1u);
  EXPECT_EQ(Requested("/patchs/1_0_1/ZELT.exe.patch").size(), probes);
}

// Files the pre-download of the remote version holds are taken over instead
// of fetched; one whose bytes do not match its MD5 is fetched. An
// unfinished pre-download is told once, and its answer hides the
// pre-download pages (kMsgPreDownloadPage (0, 0)); the downloads do not wait
// for it.
TEST_F(DownloadFilesStateTest, PreDownloadedFilesAreTakenAndAWrongOneIsFetched) {
  std::vector<MsgBoxRequest> boxes;
  std::mutex boxesMutex;
  GetDialogRequestHooks().showMsgBox = [&](const MsgBoxRequest& request) {
    std::lock_guard<std::mutex> lock(boxesMutex);
    boxes.push_back(request);
    request.callback(1);
    return true;
  };
  const std::string folder = "update/predownload/1_0_2";
  WriteFileForTest(folder + "/" + Md5Of(kA), kA);
  WriteFileForTest(folder + "/" + Md5Of(kB), "not what the name says");
  WriteFileForTest(folder + "/tmp_predownload_version_map.txt", "{}");
  Prepare(kGameUpdateMode, {BaseUrl()}, "1_0_1", "1_0_2", {{"data/a.pak", Entry(kA)}, {"data/b.pak", Entry(kB)}},
          {});
  const size_t fetchedA = Requested("/data/a.pak").size();
  engine_->SetState(std::make_unique<DownloadFilesState>(kGameUpdateMode));
  engine_->Run([] {
    const auto* state = dynamic_cast<const DownloadFilesState*>(LauncherContext::Instance().currentState());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->queued(), 1);
  });
  ASSERT_TRUE(engine_->TickUntil([] { return CurrentId() != kDownloadFilesStateId; }));

  EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kApplyUpdateStateId, kGameUpdateMode}}));
  EXPECT_EQ(ReadFileForTest("update/data/a.pak"), kA);
  EXPECT_EQ(ReadFileForTest("update/data/b.pak"), kB);
  EXPECT_EQ(Requested("/data/a.pak").size(), fetchedA);
  std::vector<RecordedMessage> progress = engine_->Messages(kMsgDownloadProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().wParam, static_cast<int64_t>(kB.size()));
  {
    std::lock_guard<std::mutex> lock(boxesMutex);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].titleId, L"STRING_ERROR_NOTICE");
    EXPECT_EQ(boxes[0].contentId, L"STRING_ERROR_DLC_CLOSE");
    EXPECT_EQ(boxes[0].noButtonId, L"");
    EXPECT_EQ(boxes[0].yesButtonId, L"STRING_CONFIRM");
  }
  std::vector<RecordedMessage> pages = engine_->Messages(kMsgPreDownloadPage);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].wParam, 0);
  EXPECT_EQ(pages[0].lParam, 0);
}

// A partly pre-downloaded file moves to "update" with its side file, and its
// download resumes where the pre-download stopped.
TEST_F(DownloadFilesStateTest, APartialPreDownloadResumesInUpdate) {
  const std::string folder = "update/predownload/1_0_2";
  const std::string md5 = Md5Of(kA);
  WriteFileForTest(folder + "/" + md5, kA.substr(0, 100000));
  WriteFileForTest(folder + "/" + md5 + ".cfg",
                   "{\"md5\": \"" + md5 + "\", \"infoList\": [{\"index\": 0, \"begin\": 100000, \"end\": 299999}]}");
  Prepare(kGameUpdateMode, {BaseUrl()}, "1_0_1", "1_0_2", {{"data/a.pak", Entry(kA)}}, {});
  const size_t before = Requested("/data/a.pak").size();
  RunState(kGameUpdateMode);

  EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kApplyUpdateStateId, kGameUpdateMode}}));
  EXPECT_EQ(ReadFileForTest("update/data/a.pak"), kA);
  EXPECT_FALSE(Exists(folder + "/" + md5));
  std::vector<std::string> ranges = Requested("/data/a.pak", before + 1);
  ASSERT_EQ(ranges.size(), before + 1);
  EXPECT_EQ(ranges.back(), "bytes=100000-299999");
}

// Everything already complete in the pre-download folder: nothing is
// queued, kMsgDownloadProgress reports 0 bytes, and the apply state follows on
// the first tick. Without the unfinished marker no box is shown.
TEST_F(DownloadFilesStateTest, EverythingPreDownloadedQueuesNothing) {
  bool asked = false;
  GetDialogRequestHooks().showMsgBox = [&](const MsgBoxRequest&) { return asked = true; };
  const std::string folder = "update/predownload/1_0_2";
  WriteFileForTest(folder + "/" + Md5Of(kA), kA);
  WriteFileForTest(folder + "/" + Md5Of(kB), kB);
  Prepare(kGameUpdateMode, {BaseUrl()}, "1_0_1", "1_0_2", {{"data/a.pak", Entry(kA)}, {"data/b.pak", Entry(kB)}},
          {});
  engine_->SetState(std::make_unique<DownloadFilesState>(kGameUpdateMode));
  engine_->Tick();
  EXPECT_EQ(CurrentId(), kApplyUpdateStateId);
  EXPECT_EQ(ReadFileForTest("update/data/b.pak"), kB);
  std::vector<RecordedMessage> progress = engine_->Messages(kMsgDownloadProgress);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].wParam, 0);
  EXPECT_EQ(progress[0].lParam, 0);
  EXPECT_FALSE(asked);
}

// Every path stays inside "update", every entry has a valid MD5, and sizes
// and digests follow the download manager's rules: a bad entry fails the
// state with a text that names the fault and the path as detail, and a
// file the manager refuses keeps its code and message.
TEST_F(DownloadFilesStateTest, ABadUpdateTableFailsTheState) {
  const std::string aMd5 = Md5Of(kA);
  struct Case {
    const char* what;
    VersionMap update;
    VersionMap patches;
    int32_t code;
    std::string text;
    std::string detail;
  };
  const Case cases[] = {
      {"a path out of update", {{"../../outside.pak", Entry(kA)}}, {}, -2, "Download Failed: bad file name",
       "../../outside.pak"},
      {"an absolute path", {{"/tmp/x.pak", Entry(kA)}}, {}, -2, "Download Failed: bad file name", "/tmp/x.pak"},
      {"no md5", {{"data/a.pak", VersionFileEntry{"", 300000}}}, {}, -2, "Download Failed: bad md5", "data/a.pak"},
      {"a patch without md5",
       {{"data/a.pak", Entry(kA)}},
       {{"data/a.pak", VersionFileEntry{"", 10}}},
       -2,
       "Download Failed: bad patch md5",
       "data/a.pak"},
      {"size 0 of a file that is not empty", {{"data/a.pak", VersionFileEntry{aMd5, 0}}}, {}, -4, "check md5 error",
       "data/a.pak"},
      {"a negative size", {{"data/a.pak", VersionFileEntry{aMd5, -5}}}, {}, -2, "bad size:-5", "data/a.pak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(switches_->mutex);
      switches_->made.clear();
      switches_->failures.clear();
    }
    Prepare(kGameUpdateMode, {BaseUrl()}, "1_0_1", "1_0_2", c.update, c.patches);
    RunState(kGameUpdateMode);
    EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kExceptionStateId, kGameUpdateMode}}));
    const StateFailure failure = OnlyFailure();
    EXPECT_EQ(failure.errorCode, c.code);
    EXPECT_EQ(failure.errorText, c.text);
    EXPECT_EQ(failure.errorDetail, c.detail);
    EXPECT_TRUE(failure.thirdText.empty());
  }
  EXPECT_FALSE(Exists(scratch_.Path("../outside.pak")));
  EXPECT_FALSE(Exists("outside.pak"));
}

// Without a download server the probe cannot be asked: that is a failure,
// not a download of nothing. In launcher mode a failure leads to the
// enter-game state.
TEST_F(DownloadFilesStateTest, NoDownloadServerFailsTheProbe) {
  Prepare(kGameUpdateMode, {}, "1_0_1", "1_0_2", {{"data/a.pak", Entry(kA)}}, {});
  RunState(kGameUpdateMode);
  const StateFailure failure = OnlyFailure();
  EXPECT_EQ(failure.errorCode, -1);
  EXPECT_EQ(failure.errorText, "Patch probe failed: no download server");
  EXPECT_EQ(failure.errorDetail, "patchs/1_0_1/ZELT.exe.patch");

  switches_->made.clear();
  Prepare(kLauncherUpdateMode, {}, "1_0_1", "1_0_2", {{"x.dll", Entry(kDll)}}, {});
  RunState(kLauncherUpdateMode);
  EXPECT_EQ(Made(), (std::vector<std::pair<StateId, UpdateMode>>{{kEnterGameStateId, kGameUpdateMode}}));
}

// Against the fault server: a probe that fails on every server and a file
// that fails on every server end the state with the download manager's code
// and message, the probe's URL or the file's name as detail.
TEST_F(DownloadFilesStateTest, FailedRequestsKeepTheManagersCodeAndMessage) {
  ScratchFolder faultFiles;
  WriteFileForTest(faultFiles.Path("root/data/a.pak"), kA);
  FaultServer faults;
  ASSERT_TRUE(faults.Start(faultFiles.Path("root"), faultFiles.Path("state"))) << faults.error();
  struct Case {
    const char* what;
    const char* rules;
    int32_t code;
    std::string detail;
  };
  const Case cases[] = {
      {"the probe", R"([{"path": "/patchs/1_0_1/ZELT.exe.patch", "fault": "status", "status": 500}])", -2,
       faults.Url("patchs/1_0_1/ZELT.exe.patch")},
      {"a file", R"([{"path": "/data/a.pak", "fault": "status", "status": 503}])", -3, "data/a.pak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(switches_->mutex);
      switches_->made.clear();
      switches_->failures.clear();
    }
    ASSERT_TRUE(faults.SetRules(c.rules));
    Prepare(kGameUpdateMode, {faults.BaseUrl()}, "1_0_1", "1_0_2", {{"data/a.pak", Entry(kA)}}, {});
    RunState(kGameUpdateMode);
    const StateFailure failure = OnlyFailure();
    EXPECT_EQ(failure.errorCode, c.code);
    EXPECT_FALSE(failure.errorText.empty());
    EXPECT_EQ(failure.errorDetail, c.detail);
  }
}

// A folder nothing may be created in, not even by root: the immutable
// attribute, taken away again at the end of the scope.
class ImmutableFolder {
 public:
  explicit ImmutableFolder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    int flags = 0;
    set_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~ImmutableFolder() {
    int flags = 0;
    if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  ImmutableFolder(const ImmutableFolder&) = delete;
  ImmutableFolder& operator=(const ImmutableFolder&) = delete;
  bool set() const { return set_; }

 private:
  int fd_;
  bool set_ = false;
};

// "update" cannot be written: the failure names the folder that could not
// be made and why, not the file that could then not be opened.
TEST_F(DownloadFilesStateTest, AnUpdateFolderThatCannotBeWrittenIsReportedAsSuch) {
  ImmutableFolder locked("update");
  if (!locked.set()) GTEST_SKIP() << "this file system keeps no immutable attribute";
  Prepare(kGameUpdateMode, {BaseUrl()}, "", "1_0_2", {{"data/b.pak", Entry(kB)}}, {});
  RunState(kGameUpdateMode);
  const StateFailure failure = OnlyFailure();
  EXPECT_EQ(failure.errorText, "mkdir:(./update/data) failed,errno:5");
  EXPECT_EQ(failure.errorDetail, "access denied (5)");
}

// A local file held by another program (kErrorSharingViolation or kErrorLockViolation opening it)
// names that file with "(Occupied)" and carries the occupied-file notice;
// any other failure keeps the message as text and the name as detail.
TEST(DownloadFilesStateAnswersTest, AnOccupiedLocalFileIsNamedWithTheNotice) {
  struct Case {
    std::string message;
    std::string text;
    std::string detail;
    bool notice;
  };
  const Case cases[] = {
      {"open:(./update/data/a.pak) failed,errno:32", "", "./update/data/a.pak(Occupied)", true},
      {"open:(./update/data/a (1).pak) failed,errno:33", "", "./update/data/a (1).pak(Occupied)", true},
      {"open:() failed,errno:32", "", "open:() failed,errno:32(Occupied)", true},
      // The message names the file; the detail says what is wrong with it.
      {"open:(./update/data/a.pak) failed,errno:5", "open:(./update/data/a.pak) failed,errno:5",
       "access denied (5)", false},
      {"mkdir:(./update/data) failed,errno:19", "mkdir:(./update/data) failed,errno:19",
       "the disk is write-protected (19)", false},
      {"open:(./update/" + std::string(200, 'd') + "/a.pak) failed,errno:2",
       "open:(" + ShownPath("./update/" + std::string(200, 'd') + "/a.pak") + ") failed,errno:2",
       "the file does not exist (2)", false},
      {"28,0,Timeout was reached", "28,0,Timeout was reached", "data/a.pak", false},
      {"check md5 error", "check md5 error", "data/a.pak", false},
  };
  // The answers are thread 1's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DownloadFilesState state(kGameUpdateMode);
    state.OnFileDownloaded(-2, "data/a.pak", c.message);
    EXPECT_EQ(state.result, -1);
    EXPECT_EQ(state.errorCode, -2);
    EXPECT_EQ(state.errorText, c.text);
    EXPECT_EQ(state.errorDetail, c.detail);
    EXPECT_EQ(state.thirdText, c.notice ? GetFileOccupiedText() : "");
  }
  DownloadFilesState state(kGameUpdateMode);
  state.OnFileDownloaded(0, "data/a.pak", "");
  EXPECT_EQ(state.done(), 1);
  EXPECT_EQ(state.result, 0);
}

TEST(DownloadFilesStateAnswersTest, TheMessageReadersFindPathAndNumber) {
  EXPECT_EQ(OccupiedPathOfMessage("open:(a) failed) failed,errno:32"), "a) failed");
  EXPECT_EQ(OccupiedPathOfMessage(") failed open:(a"), ") failed open:(a");
  EXPECT_EQ(ErrorNumberOfMessage("open:(x:y) failed,errno:33"), os::kErrorLockViolation);
  EXPECT_EQ(ErrorNumberOfMessage("open:(x) failed,errno:"), -1);
  EXPECT_EQ(ErrorNumberOfMessage("open:(x) failed,errno:3x"), -1);
  EXPECT_EQ(ErrorNumberOfMessage("errno:32"), -1);
}

}  // namespace
