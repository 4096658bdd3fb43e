/*
 * Exercises the flasher against an X server with real windows, using input focus to make a window
 * active. One test follows a flash from the hint being set to its removal by the timeout, and
 * checks that unrelated hints survive. The other covers the cases where Flash must leave no hint:
 * a window already active, one destroyed, and no window.
 */
#include "platform/shell/window_flasher.h"

#include <glib.h>

#include "platform/base/thread_check.h"
#include "platform/x11/x11_message_window.h"
#include "testing/support/session_bus_for_tests.h"
#include "testing/support/x11_xvfb_test_support.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace shell {
namespace {

class WindowFlasherTest : public XvfbTest {
 protected:
  std::unique_ptr<os::MessageWindow> ShownWindow() {
    os::MessageWindow::Options options;
    options.className = "Flashed";
    // The window has to be mapped because X refuses input focus to a window that is not viewable.
    options.mapped = true;
    return os::MessageWindow::Create(options, nullptr, nullptr);
  }

  // The flasher runs on thread 0, whose GLib context is the test's here.
  nbase::ScopedThreadRoleForTests thread0_{0};
};

TEST_F(WindowFlasherTest, TheHintIsSetKeepingTheOtherHintsAndEndsWhenTheWindowIsActive) {
  std::unique_ptr<os::MessageWindow> window = ShownWindow();
  ASSERT_TRUE(window);
  // The window's own hints, which the flash must leave as they are.
  XWMHints own{};
  own.flags = InputHint | StateHint;
  own.input = True;
  own.initial_state = NormalState;
  XSetWMHints(window->display(), window->handle(), &own);
  // The sync makes sure the server has processed these hints before the flasher reads and rewrites
  // them.
  XSync(window->display(), False);

  WindowFlasher flasher;
  ASSERT_TRUE(flasher.Flash(window->handle()));
  EXPECT_TRUE(HasUrgencyHint(window->handle()));
  XWMHints* hints = XGetWMHints(window->display(), window->handle());
  ASSERT_NE(hints, nullptr);
  EXPECT_EQ(hints->flags & (InputHint | StateHint), InputHint | StateHint);
  EXPECT_TRUE(hints->input);
  XFree(hints);

  XSetInputFocus(window->display(), window->handle(), RevertToParent, CurrentTime);
  XSync(window->display(), False);
  // The hint goes away only in a timeout tick, so the GLib context has to run while waiting.
  EXPECT_TRUE(PumpGlibUntil(5000, [&] { return !HasUrgencyHint(window->handle()); }));
  EXPECT_TRUE(flasher.flashing().empty());
}

TEST_F(WindowFlasherTest, TheActiveWindowAndAGoneWindowAreNotFlashed) {
  std::unique_ptr<os::MessageWindow> window = ShownWindow();
  ASSERT_TRUE(window);
  XSetInputFocus(window->display(), window->handle(), RevertToParent, CurrentTime);
  XSync(window->display(), False);
  WindowFlasher flasher;
  EXPECT_TRUE(flasher.Flash(window->handle()));
  EXPECT_FALSE(HasUrgencyHint(window->handle()));

  // The handle is saved first, since the object that knows it is destroyed on the next line.
  const os::WindowHandle gone = window->handle();
  window.reset();
  EXPECT_FALSE(flasher.Flash(gone));
  EXPECT_FALSE(flasher.Flash(os::kNoWindow));
}

}  // namespace
}  // namespace shell
