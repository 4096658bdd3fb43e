// Raising a window and telling whose it is: ActivateWindow, WindowProcessId
// and ProcessRunsProgram against windows and processes of the test's own.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/process_executable.h"
#include "platform/x11/x11_activate.h"
#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_window.h"
#include "testing/support/x11_xvfb_test_support.h"

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>

namespace os {
namespace {

class X11ActivateTest : public XvfbTest {
 protected:
  // Creation can fail and give null, so each test asserts on the result before using it. With
  // mapped false the window exists on the server but is not viewable.
  std::unique_ptr<MessageWindow> MakeWindow(bool mapped) {
    MessageWindow::Options options;
    options.className = "Raised";
    options.mapped = mapped;
    options.width = 32;
    options.height = 32;
    return MessageWindow::Create(options, nullptr, nullptr);
  }
};

TEST_F(X11ActivateTest, ShowsAndFocusesAHiddenWindow) {
  std::unique_ptr<MessageWindow> hidden = MakeWindow(false);
  // X places a new window on top of its siblings, so this one starts above the hidden one. Without
  // it the stacking check at the end would pass even if nothing were raised.
  std::unique_ptr<MessageWindow> other = MakeWindow(true);
  ASSERT_TRUE(hidden && other);
  ASSERT_FALSE(IsWindowVisible(hidden->handle()));

  ASSERT_TRUE(ActivateWindow(hidden->handle()));
  EXPECT_TRUE(IsWindowVisible(hidden->handle()));
  ::Window focus = 0;
  int revert = 0;
  // ActivateWindow was given no display, so it worked on this same thread connection. The focus is
  // set by its branch for a server without a window manager; with one, it would only send a
  // request.
  XGetInputFocus(ThreadDisplay()->get(), &focus, &revert);
  EXPECT_EQ(focus, hidden->handle());
  // Raised: topmost of the top-level windows.
  std::vector<WindowHandle> tops = TopLevelWindows();
  ASSERT_FALSE(tops.empty());
  EXPECT_EQ(tops.front(), hidden->handle());
}

TEST_F(X11ActivateTest, NoWindowNoActivation) {
  std::unique_ptr<MessageWindow> gone = MakeWindow(false);
  ASSERT_TRUE(gone);
  // Copied out first, because the object that holds the id is gone after the reset.
  const WindowHandle handle = gone->handle();
  gone.reset();
  // The id is well formed but stale: XGetWindowAttributes returns 0 for it and the trap absorbs
  // the BadWindow error. kNoWindow below is refused before any window request is sent.
  EXPECT_FALSE(ActivateWindow(handle));
  EXPECT_FALSE(ActivateWindow(kNoWindow));
}

TEST_F(X11ActivateTest, MessageWindowsNameTheirProcess) {
  std::unique_ptr<MessageWindow> mine = MakeWindow(false);
  ASSERT_TRUE(mine);
  EXPECT_EQ(WindowProcessId(mine->handle()), getpid());
  const WindowHandle handle = mine->handle();
  mine.reset();
  EXPECT_EQ(WindowProcessId(handle), std::nullopt);
}

TEST(ProcessExecutableTest, ComparesTheRunningFileNotThePath) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_TRUE(ProcessRunsProgram(getpid(), self));
  // The same file under another spelling.
  const std::string folder = std::filesystem::path(self).parent_path().string();
  // For a program /a/b/t this asks about /a/b/./t: another string, the same file.
  EXPECT_TRUE(ProcessRunsProgram(getpid(), folder + "/./" + std::filesystem::path(self).filename().string()));

  char pattern[] = "/tmp/process-exe-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable array.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string copy = std::string(pattern) + "/copy";
  // The bytes are identical, so only a comparison of file identity can tell the two apart.
  std::filesystem::copy_file(self, copy);
  EXPECT_FALSE(ProcessRunsProgram(getpid(), copy));  // a copy is another file
  EXPECT_FALSE(ProcessRunsProgram(getpid(), std::string(pattern) + "/missing"));
  EXPECT_FALSE(ProcessRunsProgram(getpid(), pattern));  // a folder
  EXPECT_FALSE(ProcessRunsProgram(0, self));
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace os
