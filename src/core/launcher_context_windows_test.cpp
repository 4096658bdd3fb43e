// The context's windows against an X server of the test's own: the fake
// game client receives what PostGameWindowMessage sends (only when it runs
// from the game folder), registration, raising the game, the main window's
// property and waking a running launcher.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/single_instance.h"
#include "core/window_messages.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_window.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"

namespace {

namespace fs = std::filesystem;

class LauncherWindowsTest : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    gameFolder_ = scratch_.Path("Varnholt Game");
    fs::create_directories(gameFolder_);
    // The game client of this test: the fake client as the game folder's
    // program.
    fs::copy_file(FakeGameClientPath(), GameProgram());
    context_.SetGamePath(os::Utf8ToWide(gameFolder_));
  }

  std::string GameProgram() const { return gameFolder_ + "/ZELT.exe"; }

  // Starts a client from `program` and reads its "ready <id>" line.
  std::unique_ptr<TestChild> StartClient(const std::string& program,
                                         std::vector<std::string> args, const std::string& log,
                                         os::WindowHandle* window) {
    args.insert(args.begin(), program);
    args.insert(args.end(), {"--log", scratch_.Path(log), "--exit-after", "30"});
    auto child = std::make_unique<TestChild>(args);
    std::optional<std::string> line = child->ReadLine(10000);
    EXPECT_TRUE(line && line->rfind("ready ", 0) == 0) << (line ? *line : "no line");
    *window = line ? std::stoul(line->substr(6)) : os::kNoWindow;
    return child;
  }

  std::vector<std::string> LogLines(const std::string& log) const {
    std::ifstream in(scratch_.Path(log));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool WaitForLine(const std::string& log, const std::string& line) {
    return WaitUntil(10000, [&] {
      for (const std::string& l : LogLines(log)) {
        if (l == line) return true;
      }
      return false;
    });
  }

  // The members tested are thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0_{kMainThreadId};
  ScratchFolder scratch_;
  std::string gameFolder_;
  LauncherContext context_;
};

TEST_F(LauncherWindowsTest, TheGameClientReceivesWhereverItIsFound) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool registerFirst;
  };
  const Case cases[] = {
      {"by its property", {"--property"}, false},
      {"by its class when nothing is registered", {"--class", "UnityWndClass"}, false},
      {"registered with 2525", {"--class", "SomethingElse"}, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherContext context;
    context.SetGamePath(os::Utf8ToWide(gameFolder_));
    const std::string log = "game" + std::to_string(++round) + ".txt";
    os::WindowHandle window = os::kNoWindow;
    auto client = StartClient(GameProgram(), c.args, log, &window);
    ASSERT_NE(window, os::kNoWindow);
    if (c.registerFirst) context.RegisterGameWindow(window);
    {
      RegisteredTestThread engine(kMiscThreadId);
      context.PostGameWindowMessage(kMsgPreDownloadStatus, 0, 3);
      context.PostGameWindowMessage(kMsgPreDownloadProgress, 5000000000, 1234);
      engine.Run([] {});
    }
    EXPECT_TRUE(WaitForLine(log, "2529 5000000000 1234"));
    EXPECT_EQ(LogLines(log), (std::vector<std::string>{"2527 0 3", "2529 5000000000 1234"}));
    // The next round must not find this client.
    client.reset();
    EXPECT_TRUE(WaitUntil(10000, [window] { return !os::IsWindow(window); }));
  }
}

TEST_F(LauncherWindowsTest, WindowsOfOtherProgramsGetNothing) {
  // Clients that look like the game but run another program file.
  os::WindowHandle byProperty = os::kNoWindow;
  os::WindowHandle byClass = os::kNoWindow;
  os::WindowHandle game = os::kNoWindow;
  auto foreignProperty = StartClient(FakeGameClientPath(), {"--property"}, "p.txt", &byProperty);
  auto foreignClass =
      StartClient(FakeGameClientPath(), {"--class", "UnityWndClass"}, "c.txt", &byClass);
  EXPECT_FALSE(context_.IsGameClientWindow(byProperty));
  EXPECT_FALSE(context_.IsGameClientWindow(byClass));

  context_.FindGameWindows();
  EXPECT_TRUE(context_.GetGameWindows().empty());

  // The real one, found by its class behind the two: the message goes to it
  // alone.
  auto client = StartClient(GameProgram(), {"--class", "UnityWndClass"}, "g.txt", &game);
  EXPECT_TRUE(context_.IsGameClientWindow(game));
  {
    RegisteredTestThread engine(kMiscThreadId);
    context_.PostGameWindowMessage(kMsgEcho, 0, 0);
    engine.Run([] {});
  }
  EXPECT_TRUE(WaitForLine("g.txt", "2532 0 0"));

  // A foreign window that registers with kMsgGameRegister is not listed.
  context_.RegisterGameWindow(byProperty);
  EXPECT_TRUE(context_.GetGameWindows().empty());
}

TEST_F(LauncherWindowsTest, RegistrationListsLiveGameWindowsOnce) {
  os::WindowHandle a = os::kNoWindow;
  os::WindowHandle b = os::kNoWindow;
  auto first = StartClient(GameProgram(), {}, "a.txt", &a);
  auto second = StartClient(GameProgram(), {}, "b.txt", &b);
  context_.RegisterGameWindow(a);
  context_.RegisterGameWindow(a);
  EXPECT_EQ(context_.GetGameWindows(), (std::vector<os::WindowHandle>{a}));

  first.reset();  // its window dies; dropped at the next registration
  ASSERT_TRUE(WaitUntil(10000, [a] { return !os::IsWindow(a); }));
  context_.RegisterGameWindow(b);
  EXPECT_EQ(context_.GetGameWindows(), (std::vector<os::WindowHandle>{b}));

  auto mine = os::MessageWindow::Create(os::MessageWindow::Options(), nullptr, nullptr);
  ASSERT_TRUE(mine);
  context_.RegisterGameWindow(mine->handle());  // not the game's
  context_.RegisterGameWindow(0x7fffff0);       // no window
  context_.RegisterGameWindow(os::kNoWindow);
  EXPECT_EQ(context_.GetGameWindows(), (std::vector<os::WindowHandle>{b}));
}

TEST_F(LauncherWindowsTest, BringGameToFrontRaisesTheGameWindow) {
  EXPECT_FALSE(context_.BringGameToFront());  // no game window at all
  os::MessageWindow::Options options;
  options.className = "UnityWndClass";
  options.mapped = false;
  auto game = os::MessageWindow::Create(options, nullptr, nullptr);
  ASSERT_TRUE(game);
  EXPECT_TRUE(context_.BringGameToFront());
  EXPECT_TRUE(os::IsWindowVisible(game->handle()));
}

TEST_F(LauncherWindowsTest, MainWindowCarriesTheLaunchersProperty) {
  auto window = os::MessageWindow::Create(os::MessageWindow::Options(), nullptr, nullptr);
  ASSERT_TRUE(window);
  context_.SetMainWindow(window->handle());
  EXPECT_EQ(context_.mainWindow(), window->handle());
  EXPECT_EQ(os::FindWindowBySelfProperty(kLauncherInstanceName), window->handle());
  context_.SetMainWindow(os::kNoWindow);
  EXPECT_EQ(context_.mainWindow(), os::kNoWindow);
  EXPECT_EQ(os::FindWindowBySelfProperty(kLauncherInstanceName), os::kNoWindow);
}

TEST_F(LauncherWindowsTest, ASecondStartWakesTheHiddenLauncher) {
  EXPECT_FALSE(WakeRunningLauncher());  // no launcher window yet
  std::vector<uint32_t> received;
  os::MessageWindow::Options options;
  options.selfProperty = kLauncherInstanceName;
  options.mapped = false;
  auto launcher = os::MessageWindow::Create(
      options, [&](const os::WindowMessage& m) { received.push_back(m.message); }, nullptr);
  ASSERT_TRUE(launcher);
  EXPECT_TRUE(WakeRunningLauncher());
  EXPECT_EQ(launcher->WaitAndDispatch(10000), 1);
  EXPECT_EQ(received, (std::vector<uint32_t>{kMsgShowWindow}));
  EXPECT_TRUE(os::IsWindowVisible(launcher->handle()));

  // Visible already: raised again, without another kMsgShowWindow.
  EXPECT_TRUE(WakeRunningLauncher());
  EXPECT_EQ(launcher->WaitAndDispatch(200), 0);
}

}  // namespace
