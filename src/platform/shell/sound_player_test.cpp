/*
 * Checks which paths the sound player accepts, that refused ones never reach its queue, and that
 * an accepted file is taken up by its thread. The tests use real files, links and pipes in a
 * temporary folder that the fixture makes before each test and removes afterwards.
 */
#include "platform/shell/sound_player.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

namespace shell {
namespace {

class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Tests within one process
    // share the name, so TearDown must empty it: a leftover "pipe" would make the next mkfifo
    // fail.
    folder_ = std::filesystem::temp_directory_path() / ("sound_player_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(SoundPlayerTest, OnlyALocalRegularFileIsPlayable) {
  std::ofstream(Path("ding.wav")) << "RIFF....WAVE";
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(Path("ding.wav"), Path("link.wav"));
  std::filesystem::create_symlink(Path("missing.wav"), Path("dangling.wav"));
  struct Case {
    std::string path;
    bool playable;
  };
  const Case cases[] = {
      {Path("ding.wav"), true},
      {Path("link.wav"), true},
      {Path("missing.wav"), false},
      {Path("dangling.wav"), false},
      {Path("pipe"), false},
      {folder_.string(), false},
      {"/dev/zero", false},
      {"", false},
      {"file://" + Path("ding.wav"), false},
      {"http://127.0.0.1/ding.wav", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlayableSoundPath(c.path), c.playable) << c.path;
}

TEST_F(SoundPlayerTest, AMissingFileOrAPipePlaysNothingAndDoesNotBlock) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  SoundPlayer player;
  // A pipe nobody writes would hold an opener forever: the call runs on a
  // thread of the test's, so a hang fails the test instead of stopping it.
  std::future<bool> pipe = std::async(std::launch::async, [&] { return player.Play(Path("pipe")); });
  ASSERT_EQ(pipe.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(pipe.get());
  EXPECT_FALSE(player.Play(Path("missing.wav")));
  EXPECT_EQ(player.started(), 0u);
}

TEST_F(SoundPlayerTest, AFileIsHandedOnByThePlayersOwnThread) {
  std::ofstream(Path("ding.wav")) << "not really a sound";
  SoundPlayer player;
  EXPECT_TRUE(player.Play(Path("ding.wav")));
  // Waits up to 10 seconds (1000 times 10 ms). The count rises when the thread dequeues the file,
  // before the sound library is called, so the test needs no working sound output.
  for (int i = 0; i < 1000 && player.started() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(player.started(), 1u);
}

}  // namespace
}  // namespace shell
