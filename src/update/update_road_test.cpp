// The update road from the directory request to the finished downloads, in
// both modes, with the real states against nginx: the directory replies as
// static files, the version maps, the patch lists and patches made with the
// public bsdiff tool. The apply step is a recorded stand-in.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "testing/support/engine_driver_for_tests.h"
#include "testing/support/patch_builder_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/test_bytes_for_tests.h"
#include "testing/support/version_states_for_tests.h"
#include "update/prepare_state.h"
#include "update/update_states.h"
#include "util/json_util.h"
#include "util/string_util.h"

namespace {

using Files = std::map<std::string, std::string>;

// A version map (or patch list) of files given by path and content.
std::string MapText(const std::string& version, const Files& files) {
  Json::Value root;
  root["version"] = version;
  root["list"] = Json::Value(Json::objectValue);
  for (const auto& [path, bytes] : files) {
    root["list"][path]["md5"] = Md5Of(bytes);
    root["list"][path]["size"] = static_cast<int>(bytes.size());
  }
  return SerializeJson(root);
}

// Bytes that differ from seed to seed, with long runs the patches can share.
std::string Content(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i / 97) % 13);
  return bytes;
}

class UpdateRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SuiteContentServer::Start(); }
  static void TearDownTestSuite() { SuiteContentServer::Stop(); }

  UpdateRoadTest() : inside_(scratch_.path()) {}

  void SetUp() override {
    ASSERT_TRUE(SuiteContentServer::started()) << SuiteContentServer::error();
    folder_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    space_.SetAvailable(uint64_t{1} << 42);
  }

  void Serve(const std::string& relative, const std::string& bytes) {
    WriteFileForTest(SuiteContentServer::File(folder_ + "/" + relative), bytes);
  }
  std::string CdnUrl() { return SuiteContentServer::BaseUrl(folder_ + "/cdn"); }

  // A patch container that turns `from` into `to`.
  std::string MakePatch(const std::string& from, const std::string& to) {
    const std::string work = scratch_.Path("patchwork");
    std::filesystem::create_directories(work);
    WriteFileForTest(work + "/old", from);
    WriteFileForTest(work + "/new", to);
    EXPECT_EQ(0, RunProgramForTest({"bsdiff", work + "/old", work + "/new", work + "/p.bsdiff"}));
    EXPECT_EQ(0, RunProgramForTest({"python3", std::string(LAUNCHER_SOURCE_DIR) + "/testing/bsdiff_to_container.py",
                                    work + "/p.bsdiff", work + "/p.container"}));
    return ReadFileForTest(work + "/p.container");
  }

  // The real states, with the apply step and the two end states recorded.
  void StartEngine() {
    engine_ = std::make_unique<EngineDriverForTests>();
    InstallUpdateStates();
    StateFactories& factories = GetStateFactories();
    factories.applyUpdate = made_.Mode(kApplyUpdateStateId);
    factories.enterGame = made_.EnterGame();
    factories.exception = made_.Exception();
    engine_->Run([this] { DownloadManager::Instance().gateUrls = {SuiteContentServer::BaseUrl(folder_)}; });
  }

  // Runs the road from a prepare state of `mode` until a recorded state
  // becomes current.
  void RunRoad(UpdateMode mode) {
    engine_->SetState(std::make_unique<PrepareState>(mode));
    ASSERT_TRUE(engine_->TickUntil([] {
      const StateId id = CurrentId();
      return id == kApplyUpdateStateId || id == kEnterGameStateId || id == kExceptionStateId;
    }));
    const std::vector<StateRecord> records = made_.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, kApplyUpdateStateId)
        << records[0].failure.errorText << " / " << records[0].failure.errorDetail;
    EXPECT_EQ(records[0].mode, mode);
  }

  void RunGameRoad(bool mapInReply);

  void ExpectFile(const std::string& path, const std::string& bytes) {
    EXPECT_EQ(ReadFileForTest(path), bytes) << path;
  }

  ScratchFolder scratch_;
  CurrentDirectoryGuard inside_;
  std::string folder_;
  ScopedFreeSpaceHooks space_;
  StateRecorder made_;
  std::unique_ptr<EngineDriverForTests> engine_;
};

// The game road; with `mapInReply` the directory reply carries the remote
// map, so the remote map request is skipped.
void UpdateRoadTest::RunGameRoad(bool mapInReply) {
  const std::string oldExe = Content(40000, 'a');
  const std::string newExe = oldExe.substr(0, 30000) + Content(12000, 'q');
  const std::string oldData = Content(20000, 'k');
  const std::string newData = Content(19000, 'k') + "tail";
  const std::string keep = Content(5000, 'z');
  const std::string added = Content(70000, 'n');
  const Files local = {{"ZELT.exe", oldExe}, {"data/patched.bin", oldData}, {"data/keep.bin", keep}};
  for (const auto& [path, bytes] : local) WriteFileForTest("game/" + path, bytes);
  WriteFileForTest("game/version_map.txt", MapText("1.0.5", local));

  const std::string exePatch = MakePatch(oldExe, newExe);
  const std::string dataPatch = MakePatch(oldData, newData);
  const std::string remoteMap = MapText("1.0.6", {{"ZELT.exe", newExe},
                                                  {"data/patched.bin", newData},
                                                  {"data/keep.bin", keep},
                                                  {"data/new file.bin", added},
                                                  {"launcher.exe", "not for the game road"}});
  Json::Value gate;
  gate["DlcAddr"].append(CdnUrl());
  if (mapInReply) gate["CDN"] = remoteMap;
  Serve("get/urls", SerializeJson(gate));
  Serve("cdn/version_map.txt", remoteMap);
  Serve("cdn/patchs/1.0.5/patch_list.txt",
        MapText("1.0.6", {{"ZELT.exe", exePatch}, {"data/patched.bin", dataPatch}}));
  Serve("cdn/patchs/1.0.5/ZELT.exe.patch", exePatch);
  Serve("cdn/patchs/1.0.5/data/patched.bin.patch", dataPatch);
  Serve("cdn/data/new file.bin", added);
  Serve("cdn/launcher.exe", "not for the game road");

  StartEngine();
  ASSERT_EQ(LauncherContext::Instance().GetLocalGameVersion(), "1.0.5");
  RunRoad(kGameUpdateMode);

  ExpectFile("update/ZELT.exe.patch", exePatch);
  ExpectFile("update/data/patched.bin.patch", dataPatch);
  ExpectFile("update/data/new file.bin", added);
  EXPECT_FALSE(std::filesystem::exists("update/data/keep.bin"));
  EXPECT_FALSE(std::filesystem::exists("update/launcher.exe"));
  // The remote map waits beside the game's map until the apply step.
  EXPECT_EQ(LauncherContext::Instance().GetRemoteMapVersion(), "1.0.6");
  EXPECT_EQ(ReadFileForTest("game/tmp_version_map.txt"), remoteMap);
  if (mapInReply) {
    EXPECT_EQ(LauncherContext::Instance().GetRemoteGameVersion(), "1.0.6");
  }
  // The check progress of the remote map request (when it ran) and of the
  // version check.
  EXPECT_EQ(engine_->CheckProgress(), mapInReply ? (std::vector<int64_t>{100}) : (std::vector<int64_t>{95, 100}));
  const std::vector<RecordedMessage> progress = engine_->Messages(kMsgDownloadProgress);
  ASSERT_FALSE(progress.empty());
  const int64_t total = static_cast<int64_t>(exePatch.size() + dataPatch.size() + added.size());
  EXPECT_EQ(progress.front().wParam, total);
  EXPECT_EQ(progress.back().lParam, total);
}

TEST_F(UpdateRoadTest, GameUpdateWithTheMapFetchedFromTheContentServer) { RunGameRoad(false); }

TEST_F(UpdateRoadTest, GameUpdateWithTheMapInTheDirectoryReply) { RunGameRoad(true); }

TEST_F(UpdateRoadTest, LauncherUpdateFetchesItsFilesIntoUpdate) {
  {
    // The flag is thread 1's, which does not run yet: the test's thread
    // stands in for it.
    nbase::ScopedThreadRoleForTests thread1(kMiscThreadId);
    SetUseSecondPatchSuffix(false);
  }
  const std::string oldZip = Content(30000, 'r');
  const std::string newZip = Content(28000, 'r') + Content(3000, 's');
  const Files local = {{"launcher.exe", "launcher one"}, {"resources.zip", oldZip}};
  for (const auto& [path, bytes] : local) WriteFileForTest(path, bytes);
  WriteFileForTest("launcher_version_map.txt", MapText("1.0.0", local));

  const std::string zipPatch = MakePatch(oldZip, newZip);
  Json::Value others;
  others["DlcAddr"].append(CdnUrl());
  Json::Value gate;
  gate["Others"] = SerializeJson(others);
  Serve("get/urls", SerializeJson(gate));
  Serve("cdn/launcher_version_map.txt",
        MapText("1.0.1", {{"launcher.exe", "launcher two"}, {"resources.zip", newZip}, {"cef/libcef.so", "cef"}}));
  Serve("cdn/patchs/1_0_0/patch_list.txt", MapText("1.0.1", {{"resources.zip", zipPatch}}));
  Serve("cdn/patchs/1_0_0/resources.zip.patch", zipPatch);
  Serve("cdn/launcher.exe", "launcher two");
  Serve("cdn/cef/libcef.so", "cef");

  StartEngine();
  ASSERT_EQ(LauncherContext::Instance().GetLauncherVersion(), "1.0.0");
  RunRoad(kLauncherUpdateMode);

  ExpectFile("update/launcher.exe", "launcher two");
  ExpectFile("update/resources.zip.patch", zipPatch);
  ExpectFile("update/cef/libcef.so", "cef");
  // Nothing beside the program is touched before the apply step.
  ExpectFile("launcher.exe", "launcher one");
  ExpectFile("resources.zip", oldZip);
  EXPECT_TRUE(std::filesystem::exists("tmp_launcher_version_map.txt"));
}

}  // namespace
