// The built launcher.exe on an X display and a session bus of the test's
// own: it shows its main window at start, a second launcher brings the
// hidden or covered window back to the front, and SIGTERM ends it cleanly
// (in the sanitizer build a report would make the exit status non-zero).
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_messages.h"
#include "platform/x11/x11_window.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/session_bus_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

std::string BuiltLauncher() { return std::string(LAUNCHER_BINARY_DIR) + "/launcher.exe"; }

bool ExitedWithCode(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Whether the process has WebKitGTK mapped.
bool MapsWebKit(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libwebkit2gtk-4.1.so") != std::string::npos) return true;
  }
  return false;
}

// A program folder with a copy of the launcher, a lock folder of its own
// and an Xvfb large enough for the window.
class LauncherWindowProcessTest : public ::testing::Test {
 protected:
  LauncherWindowProcessTest()
      : server_("1600x900x24"),
        display_("DISPLAY", server_.display_name().c_str()),
        noAccessibility_("NO_AT_BRIDGE", "1"),
        program_(scratch_.Path("program")) {
    fs::create_directories(program_);
    fs::copy_file(BuiltLauncher(), program_ + "/launcher.exe");
  }
  ~LauncherWindowProcessTest() override { os::CloseThreadDisplay(); }

  void SetUp() override { ASSERT_TRUE(SessionBusForTests::Get().ok()); }

  std::unique_ptr<TestChild> StartLauncher() {
    return std::make_unique<TestChild>(std::vector<std::string>{program_ + "/launcher.exe"});
  }

  // The launcher's main window once it is mapped.
  os::WindowHandle WaitForMainWindow(TestChild& launcher) {
    os::WindowHandle window = os::kNoWindow;
    EXPECT_TRUE(WaitUntil(30000, [&] {
      if (launcher.Exited()) return true;
      window = os::FindWindowBySelfProperty(kLauncherInstanceName);
      return window != os::kNoWindow && os::IsWindowVisible(window);
    }));
    return window;
  }

  // The top-level windows from the bottom of the stack to its top.
  std::vector<os::WindowHandle> Stack() {
    std::vector<os::WindowHandle> order;
    Display* d = os::ThreadDisplay()->get();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) order.push_back(children[i]);
      if (children != nullptr) XFree(children);
    }
    return order;
  }

  bool IsAbove(os::WindowHandle upper, os::WindowHandle lower) {
    const std::vector<os::WindowHandle> order = Stack();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }

  XvfbServer server_;
  ScratchFolder scratch_;
  ScopedEnvironmentVariable display_;
  PrivateRuntimeFolder runtime_;
  ScopedEnvironmentVariable noAccessibility_;
  const std::string program_;
};

TEST_F(LauncherWindowProcessTest, ShowsItsWindowAtStartAndEndsCleanly) {
  auto launcher = StartLauncher();
  const os::WindowHandle window = WaitForMainWindow(*launcher);
  ASSERT_NE(window, os::kNoWindow);
  EXPECT_EQ(os::WindowClassName(window), "Launcher");
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(os::ThreadDisplay()->get(), window, &attributes));
  // The 1340 x 750 card inside the 14-pixel shadow, centred on the screen.
  EXPECT_EQ(attributes.width, 1368);
  EXPECT_EQ(attributes.height, 778);
  EXPECT_EQ(attributes.x, (1600 - 1368) / 2);
  EXPECT_EQ(attributes.y, (900 - 778) / 2);
  // Without the folder "cef" no browser engine is loaded.
  EXPECT_FALSE(MapsWebKit(launcher->pid()));

  fs::remove(program_ + "/save/Log.json");
  EXPECT_TRUE(ExitedWithCode(launcher->Stop(SIGTERM, 20000), 0));
  // The orderly end ran: the statistics written, the window gone.
  EXPECT_TRUE(fs::exists(program_ + "/save/Log.json"));
  EXPECT_FALSE(os::IsWindow(window));
}

TEST_F(LauncherWindowProcessTest, WithTheBrowserEngineTheWindowStillEndsInOrder) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the browser engine is not run under ThreadSanitizer";
#endif
  // The folder "cef" beside the program starts the engine: the web view is
  // a browser control, and the end waits for it before the engine stops.
  fs::create_directories(program_ + "/cef");
  auto launcher = StartLauncher();
  const os::WindowHandle window = WaitForMainWindow(*launcher);
  ASSERT_NE(window, os::kNoWindow);
  EXPECT_TRUE(fs::exists(program_ + "/cef_temp"));
  EXPECT_TRUE(MapsWebKit(launcher->pid()));
  EXPECT_TRUE(ExitedWithCode(launcher->Stop(SIGTERM, 20000), 0));
  EXPECT_FALSE(os::IsWindow(window));
}

TEST_F(LauncherWindowProcessTest, ASecondLauncherShowsAndRaisesTheWindow) {
  // A desktop that shows the tray, so the window may hide to it.
  DesktopPeer watcher("watcher");
  ASSERT_TRUE(watcher.ready());
  auto launcher = StartLauncher();
  const os::WindowHandle window = WaitForMainWindow(*launcher);
  ASSERT_NE(window, os::kNoWindow);
  EXPECT_TRUE(watcher.WaitFor("item", 10000));

  // Hidden (as after the game started): the second launcher shows it.
  // The launcher learns that the desktop shows its tray from the watcher's
  // answer, which comes a little after the start; until then a hide
  // minimises, so the hide is asked again until it hides.
  ASSERT_TRUE(WaitUntil(10000, [&] {
    os::SendWindowMessage(window, kMsgHideWindow, 0, 0);
    return WaitUntil(500, [&] { return !os::IsWindowVisible(window); });
  }));
  auto second = StartLauncher();
  EXPECT_TRUE(ExitedWithCode(second->Reap(30000), 0));
  EXPECT_TRUE(WaitUntil(10000, [&] { return os::IsWindowVisible(window); }));

  // Covered by another window: the second launcher brings it to the top.
  os::MessageWindow::Options options;
  options.className = "Cover";
  options.mapped = true;
  options.width = 800;
  options.height = 600;
  auto cover = os::MessageWindow::Create(options, [](const os::WindowMessage&) {}, nullptr);
  ASSERT_TRUE(cover);
  ASSERT_TRUE(WaitUntil(10000, [&] { return IsAbove(cover->handle(), window); }));
  auto third = StartLauncher();
  EXPECT_TRUE(ExitedWithCode(third->Reap(30000), 0));
  EXPECT_TRUE(WaitUntil(10000, [&] { return IsAbove(window, cover->handle()); }));
  EXPECT_TRUE(os::IsWindowVisible(window));

  EXPECT_TRUE(ExitedWithCode(launcher->Stop(SIGTERM, 20000), 0));
}

}  // namespace
