// The player's road through launcher.exe itself, on an Xvfb of the test's
// own against nginx serving the demo game: the demo driver clicks the real
// controls with XTest (install page, install-path window, GTK's folder
// browser with a typed folder, the pause and continue button, START), the
// game starts with its map's MD5; then the servers release the next
// version, the launcher offers the update, and a click updates the game by
// patches and starts it again. The screenshots of each step are kept in
// the build folder ("screenshots/road").
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "testing/content_server/content_server_fixture.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"
#include "util/json_util.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;

constexpr char kScreen[] = "1600x1000x24";

std::string FileMd5(const std::string& path) {
  std::string digest;
  int64_t count = 0;
  return FileMd5Hex(path, &digest, &count) ? digest : std::string();
}

class PlayerRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ok());
    fs::create_directories(scratch_.Path("root"));
    ASSERT_TRUE(server_.Start(scratch_.Path("root"), scratch_.Path("nginx"))) << server_.error();
    program_ = scratch_.Path("program");
    fs::create_directories(program_ + "/save");
    fs::copy_file(std::string(LAUNCHER_BINARY_DIR) + "/launcher.exe", program_ + "/launcher.exe");
    TestChild maker({"python3", std::string(LAUNCHER_SOURCE_DIR) + "/testing/demo_content/make_demo_content.py",
                     "--out", scratch_.Path("root/demo"), "--base-url", Served(), "--launcher-folder",
                     program_});
    const int made = maker.Reap(120000);
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0) << "make_demo_content.py: " << made;
    // The player's settings: English, no automatic update.
    Json::Value env;
    env["gamePath"] = scratch_.Path("home/Varnholt Game");
    env["languageType"] = 0;
    env["autoUpdate"] = false;
    WriteFileForTest(program_ + "/save/EnvConfig.json", JsonText(env));
    fs::create_directories(scratch_.Path("library"));
    screens_ = std::string(LAUNCHER_BINARY_DIR) + "/screenshots/road";
    fs::remove_all(screens_);
  }

  // The demo game below the server's slow prefix: each file comes at the
  // slow rate, so the download can be seen and paused. (Under the
  // launcher's own speed cap the server sends ahead and libcurl hands the
  // capped HTTP/2 transfers their bytes in bursts several seconds apart:
  // the bar jumps, and the small demo download is over soon after it
  // first moves.)
  std::string Served() const { return server_.SlowBaseUrl() + "demo/"; }

  static std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
  }

  void Release(const std::string& version) {
    Json::Value settings;
    settings["GateURLs"].append(Served() + "gate/" + version + "/");
    settings["TrackURL"] = server_.Url("track");
    WriteFileForTest(program_ + "/save/setting.json", JsonText(settings));
  }

  // launcher.exe on the test's display, from its program folder.
  std::unique_ptr<TestChild> StartLauncher() {
    return std::make_unique<TestChild>(std::vector<std::string>{
        "env", "-C", program_, "DISPLAY=" + xvfb_.display_name(), "CURL_CA_BUNDLE=" + server_.CaFile(),
        "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "./launcher.exe"});
  }

  int Drive(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"env", "DISPLAY=" + xvfb_.display_name(),
                                     std::string(LAUNCHER_BINARY_DIR) + "/testing/demo_driver/demo_driver"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    TestChild driver(argv);
    while (std::optional<std::string> line = driver.ReadLine(300000)) std::printf("%s\n", line->c_str());
    const int status = driver.Reap(10000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  XvfbServer xvfb_{kScreen};
  // The launcher's single-instance lock and the game's instance lock are
  // the test's own.
  PrivateRuntimeFolder runtime_;
  ScratchFolder scratch_;
  ContentServer server_;
  std::string program_;
  std::string screens_;
};

TEST_F(PlayerRoadTest, InstallsPausesContinuesStartsAndUpdatesThroughTheWindow) {
  const std::string game = scratch_.Path("library/Varnholt Game");
  Release("10077_0_1");
  {
    std::unique_ptr<TestChild> launcher = StartLauncher();
    ASSERT_EQ(Drive({"install", "--pick", scratch_.Path("library"), "--screens", screens_ + "/install"}), 0);
    launcher->Stop(SIGTERM, 20000);
  }
  // The game went where the player picked, whole, and started with its
  // map's MD5.
  const std::string map = game + "/version_map.txt";
  ASSERT_TRUE(fs::exists(map));
  EXPECT_EQ(FileMd5(map), FileMd5(scratch_.Path("root/demo/cdn/10077_0_1/version_map.txt")));
  const std::string commandLine = ReadFileForTest(game + "/zelt_command_line.txt");
  EXPECT_NE(commandLine.find(FileMd5(map)), std::string::npos) << commandLine;
  EXPECT_FALSE(fs::exists(game + "/tmp_version_map.txt"));

  Release("10077_0_2");
  const size_t before = server_.ReadAccessLog().size();
  {
    std::unique_ptr<TestChild> launcher = StartLauncher();
    ASSERT_EQ(Drive({"update", "--game", game, "--screens", screens_ + "/update"}), 0);
    launcher->Stop(SIGTERM, 20000);
  }
  EXPECT_EQ(FileMd5(map), FileMd5(scratch_.Path("root/demo/cdn/10077_0_2/version_map.txt")));
  // The update came by patches.
  size_t patches = 0;
  const std::vector<AccessRecord> log = server_.ReadAccessLog();
  for (size_t i = before; i < log.size(); ++i) patches += log[i].uri.find("/patchs/10077_0_1/") != std::string::npos;
  EXPECT_GT(patches, 1u);
}

}  // namespace
