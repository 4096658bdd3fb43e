// The fake game client against our side of the protocol: it is found, it
// records what it is sent, it registers and asks, and it holds the game's
// instance lock.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/named_lock.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "testing/support/x11_xvfb_test_support.h"

namespace os {
namespace {

// Gives each test a fresh folder that holds both the client's log and the runtime directory for
// locks, so an instance lock held elsewhere on the machine cannot disturb the results. StartClient
// returns only after the client has reported its window or failed to.
class FakeGameClientTest : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    std::string pattern = std::filesystem::temp_directory_path().string() + "/fake-client-XXXXXX";
    // mkdtemp fills in the X characters in place and keeps the length, so the string stays valid
    // and then names the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) savedRuntime_ = v;
    // Locks of this test stay in its own folder (mkdtemp makes it 0700).
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    // The optional tells a variable that was unset from one that was set but empty, so each is put
    // back as it was.
    if (savedRuntime_) {
      setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal, so the base class teardown still
    // runs.
    std::filesystem::remove_all(folder_, ignored);
    XvfbTest::TearDown();
  }

  std::string LogPath() const { return folder_ + "/answers.txt"; }

  // Reads the whole file again at each call, so it can be polled while the client writes. A log
  // that does not exist yet gives an empty list.
  std::vector<std::string> LogLines() const {
    std::ifstream in(LogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Starts the client with `args` and reads its "ready <id>" line.
  std::unique_ptr<TestChild> StartClient(std::vector<std::string> args, WindowHandle* window) {
    args.insert(args.begin(), FakeGameClientPath());
    auto child = std::make_unique<TestChild>(args);
    // On a timeout the window stays kNoWindow, and the caller's ASSERT_NE ends the test. ASSERT
    // macros cannot be used here, since they need a function that returns void.
    std::optional<std::string> ready = child->ReadLine(15000);
    EXPECT_TRUE(ready.has_value());
    if (!ready) return child;
    std::istringstream words(*ready);
    std::string word;
    // A line "ready 4194305" puts "ready" into word and 4194305 into the caller's window.
    words >> word >> *window;
    EXPECT_EQ(word, "ready");
    return child;
  }

  std::string folder_;
  std::optional<std::string> savedRuntime_;
};

TEST_F(FakeGameClientTest, IsFoundByClassAndPropertyAndRecordsWhatItIsSent) {
  WindowHandle game = kNoWindow;
  auto client = StartClient(
      {"--class", "UnityWndClass", "--property", "--log", LogPath(), "--exit-after", "60"}, &game);
  ASSERT_NE(game, kNoWindow);

  EXPECT_EQ(FindWindowByClass("UnityWndClass"), game);
  EXPECT_EQ(FindWindowBySelfProperty("_VHT_GAME_VN"), game);
  EXPECT_TRUE(IsWindowVisible(game));

  ASSERT_TRUE(SendWindowMessage(game, 2527, 0, 1));
  // 3000000000 is above 2147483647, the largest signed 32-bit value, so a parameter cut to 32 bits
  // on the way would show up as another number in the log.
  ASSERT_TRUE(SendWindowMessage(game, 2529, 3000000000LL, 1500000000LL));
  ASSERT_TRUE(SendWindowMessage(game, 2531, 42, 1048576));
  ASSERT_TRUE(SendWindowMessage(game, 2532, 0, 0));
  // A successful send does not mean the client has logged the message yet, hence the wait.
  // Comparing the full list afterwards checks the order too, and that nothing extra came.
  ASSERT_TRUE(WaitUntil(10000, [&] { return LogLines().size() >= 4; }));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"2527 0 1", "2529 3000000000 1500000000",
                                                  "2531 42 1048576", "2532 0 0"}));
}

TEST_F(FakeGameClientTest, RegistersWithTheLauncherWindowAndAsks) {
  // Declared before the launcher window, so it is destroyed after it and the callback never refers
  // to a dead vector.
  std::vector<WindowMessage> received;
  MessageWindow::Options options;
  options.className = "Launcher";
  options.selfProperty = "_VHT_LAUNCHER_VN";
  auto launcher = MessageWindow::Create(
      options, [&received](const WindowMessage& m) { received.push_back(m); }, nullptr);
  ASSERT_TRUE(launcher);

  WindowHandle game = kNoWindow;
  // Started after the launcher window exists, since the client has to find that window to register
  // with it.
  auto client = StartClient({"--class", "UnityWndClass", "--register", "--ask",
                             "2526,2528,2530,2532", "--exit-after", "60"},
                            &game);
  ASSERT_NE(game, kNoWindow);
  std::optional<std::string> sent = client->ReadLine(15000);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, "sent " + std::to_string(launcher->handle()));

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Five messages are due: one registration and the four listed after --ask. The deadline keeps a
  // lost message from hanging the test.
  while (received.size() < 5 && std::chrono::steady_clock::now() < deadline) {
    launcher->WaitAndDispatch(100);
  }
  // An assertion that stops the test, because the lines below index into the vector.
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[0].message, 2525u);
  // The registration carries the game's window id in lparam; the sender field, checked for all
  // five at the end, must name the same window.
  EXPECT_EQ(received[0].lparam, static_cast<int64_t>(game));
  EXPECT_TRUE(IsWindow(static_cast<WindowHandle>(received[0].lparam)));
  std::vector<uint32_t> asked;
  for (size_t i = 1; i < received.size(); ++i) asked.push_back(received[i].message);
  EXPECT_EQ(asked, (std::vector<uint32_t>{2526, 2528, 2530, 2532}));
  for (const WindowMessage& m : received) EXPECT_EQ(m.sender, game);
}

TEST_F(FakeGameClientTest, FindsTheLauncherByClassWhenItHasNoProperty) {
  std::vector<WindowMessage> received;
  MessageWindow::Options options;
  // No selfProperty is set here, so the class name is what the client has to go by.
  options.className = "Launcher";
  auto launcher = MessageWindow::Create(
      options, [&received](const WindowMessage& m) { received.push_back(m); }, nullptr);
  ASSERT_TRUE(launcher);
  WindowHandle game = kNoWindow;
  auto client = StartClient({"--register"}, &game);
  ASSERT_NE(game, kNoWindow);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received.empty() && std::chrono::steady_clock::now() < deadline) {
    launcher->WaitAndDispatch(100);
  }
  // Without --ask the registration is the only message expected.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, 2525u);
  EXPECT_EQ(received[0].lparam, static_cast<int64_t>(game));
}

TEST_F(FakeGameClientTest, HoldsTheInstanceLockWhileItRuns) {
  // Shows the lock is free beforehand, so the later true result can be put down to the client.
  EXPECT_FALSE(IsNamedLockHeld("_Zelt_Instance_"));
  WindowHandle game = kNoWindow;
  auto client = StartClient({"--hold-mutex"}, &game);
  ASSERT_NE(game, kNoWindow);
  EXPECT_TRUE(IsNamedLockHeld("_Zelt_Instance_"));

  // A second game finds the instance taken.
  TestChild second({FakeGameClientPath(), "--hold-mutex"}, /*quietStderr=*/true);
  int status = second.Reap(15000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);

  // SIGKILL gives the client no chance to clean up, so the lock has to come free through the end
  // of the process alone.
  client->Stop(SIGKILL);
  EXPECT_FALSE(IsNamedLockHeld("_Zelt_Instance_"));
}

TEST_F(FakeGameClientTest, ASilentClientDoesNotHoldUpTheSender) {
  WindowHandle game = kNoWindow;
  auto client = StartClient({"--class", "UnityWndClass", "--silent", "0", "--log", LogPath()},
                            &game);
  ASSERT_NE(game, kNoWindow);
  // Each send must succeed although the client is silent; a sender that waited for an answer would
  // stall here.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(SendWindowMessage(game, 2531, i, i));
  EXPECT_TRUE(IsWindow(game));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(FakeGameClientTest, EndsByItselfAfterItsTime) {
  WindowHandle game = kNoWindow;
  auto client = StartClient({"--exit-after", "1"}, &game);
  ASSERT_NE(game, kNoWindow);
  int status = client->Reap(15000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The server destroys the window when it notices the closed connection, which can be a little
  // after the process was reaped, so this polls.
  EXPECT_TRUE(WaitUntil(5000, [&] { return !IsWindow(game); }));
}

}  // namespace
}  // namespace os
