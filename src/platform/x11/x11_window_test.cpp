/*
 * Runs the window lookups against a live X server. Most windows are made through MessageWindow,
 * while the tests inspect and alter them over the calling thread's own connection, so the answers
 * come from state held by the server. Where a test calls Xlib directly, XSync makes the server
 * handle the requests before the next step relies on them. The last test builds a frame and client
 * by hand to stand in for a window manager.
 */
#include "platform/x11/x11_window.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "platform/x11/x11_message_window.h"
#include "platform/x11/x11_messages.h"
#include "testing/support/x11_xvfb_test_support.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace os {
namespace {

// Helpers for making windows and for reaching the thread's connection. A failure inside them is
// recorded but does not stop the test, so callers check the returned pointer before they use it.
class X11WindowTest : public XvfbTest {
 protected:
  static std::unique_ptr<MessageWindow> MakeWindow(const std::string& className,
                                                   const std::string& selfProperty = {},
                                                   bool mapped = true) {
    MessageWindow::Options options;
    options.className = className;
    options.selfProperty = selfProperty;
    options.mapped = mapped;
    auto window = MessageWindow::Create(options, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }

  static Display* Shared() {
    X11Display* display = ThreadDisplay();
    EXPECT_NE(display, nullptr);
    return display != nullptr ? display->get() : nullptr;
  }

  // Gives the index of the window in the list, or the list's size when it is absent. Comparing the
  // result with size() therefore tests for presence.
  static size_t PositionOf(const std::vector<WindowHandle>& windows, WindowHandle w) {
    return static_cast<size_t>(std::find(windows.begin(), windows.end(), w) - windows.begin());
  }
};

TEST_F(X11WindowTest, FindsTopLevelWindowByClassIgnoringCase) {
  auto game = MakeWindow("UnityWndClass");
  auto other = MakeWindow("Launcher");
  ASSERT_TRUE(game && other);

  EXPECT_EQ(WindowClassName(game->handle()), "UnityWndClass");
  EXPECT_EQ(FindWindowByClass("UnityWndClass"), game->handle());
  EXPECT_EQ(FindWindowByClass("unitywndclass"), game->handle());
  EXPECT_EQ(FindWindowsByClass("UnityWndClass"), std::vector<WindowHandle>{game->handle()});
  // One letter short: the whole class name has to match, not just its beginning.
  EXPECT_EQ(FindWindowByClass("UnityWndClas"), kNoWindow);
}

TEST_F(X11WindowTest, FindsOnlyWindowsWhosePropertyHoldsTheirOwnHandle) {
  auto game = MakeWindow("UnityWndClass", "_VHT_GAME_VN");
  auto impostor = MakeWindow("UnityWndClass");
  auto wrongFormat = MakeWindow("UnityWndClass");
  ASSERT_TRUE(game && impostor && wrongFormat);
  Display* d = Shared();
  ASSERT_NE(d, nullptr);
  Atom atom = XInternAtom(d, "_VHT_GAME_VN", False);
  // The impostor has the right type, format and count, but its value is the game's handle instead
  // of its own.
  long someoneElse = static_cast<long>(game->handle());
  XChangeProperty(d, impostor->handle(), atom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&someoneElse), 1);
  // Four 8-bit items fill the same four bytes as one 32-bit item and the type is WINDOW too, so
  // only the format and the item count give this property away.
  const char text[4] = {1, 2, 3, 4};
  XChangeProperty(d, wrongFormat->handle(), atom, XA_WINDOW, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text), 4);
  // Waits until the server has handled both changes.
  XSync(d, False);

  EXPECT_TRUE(HasSelfProperty(game->handle(), "_VHT_GAME_VN"));
  EXPECT_FALSE(HasSelfProperty(impostor->handle(), "_VHT_GAME_VN"));
  EXPECT_FALSE(HasSelfProperty(wrongFormat->handle(), "_VHT_GAME_VN"));
  EXPECT_EQ(FindWindowsBySelfProperty("_VHT_GAME_VN"), std::vector<WindowHandle>{game->handle()});
  EXPECT_EQ(FindWindowBySelfProperty("_VHT_LAUNCHER_VN"), kNoWindow);
}

TEST_F(X11WindowTest, LookingForAPropertyNeverCreatesItsAtom) {
  auto window = MakeWindow("UnityWndClass");
  ASSERT_TRUE(window);
  EXPECT_EQ(FindWindowBySelfProperty("_VHT_NEVER_MADE_ANYWHERE"), kNoWindow);
  EXPECT_FALSE(HasSelfProperty(window->handle(), "_VHT_NEVER_MADE_ANYWHERE"));
  // With onlyIfExists set, XInternAtom reports None for an unknown name, which shows that neither
  // lookup above created the atom.
  EXPECT_EQ(XInternAtom(Shared(), "_VHT_NEVER_MADE_ANYWHERE", True), static_cast<Atom>(None));
}

TEST_F(X11WindowTest, SetAndRemoveSelfProperty) {
  auto window = MakeWindow("Launcher");
  ASSERT_TRUE(window);
  ASSERT_TRUE(SetSelfProperty(window->handle(), "_VHT_LAUNCHER_VN"));
  EXPECT_EQ(FindWindowBySelfProperty("_VHT_LAUNCHER_VN"), window->handle());
  // Seen the same from the window's own connection.
  EXPECT_TRUE(HasSelfProperty(window->handle(), "_VHT_LAUNCHER_VN", window->display()));
  ASSERT_TRUE(RemoveWindowProperty(window->handle(), "_VHT_LAUNCHER_VN"));
  EXPECT_EQ(FindWindowBySelfProperty("_VHT_LAUNCHER_VN"), kNoWindow);
  // The atom exists by now, so this second removal really sends a delete request for an absent
  // property, and that counts as success.
  EXPECT_TRUE(RemoveWindowProperty(window->handle(), "_VHT_LAUNCHER_VN"));
}

TEST_F(X11WindowTest, TopLevelWindowsComeTopmostFirst) {
  auto lower = MakeWindow("A");
  auto upper = MakeWindow("B");  // mapped later: on top
  ASSERT_TRUE(lower && upper);
  std::vector<WindowHandle> windows = TopLevelWindows();
  // Both windows must be in the list first: an absent one would get the position size() and could
  // make the order check pass by accident.
  ASSERT_LT(PositionOf(windows, lower->handle()), windows.size());
  ASSERT_LT(PositionOf(windows, upper->handle()), windows.size());
  EXPECT_LT(PositionOf(windows, upper->handle()), PositionOf(windows, lower->handle()));

  // Raising the lower window has to swap the order, which shows that the list follows the stacking
  // and not the order of creation.
  XRaiseWindow(Shared(), lower->handle());
  XSync(Shared(), False);
  windows = TopLevelWindows();
  EXPECT_LT(PositionOf(windows, lower->handle()), PositionOf(windows, upper->handle()));
  EXPECT_EQ(FindWindowsBySelfProperty("_VHT_GAME_VN").size(), 0u);
}

TEST_F(X11WindowTest, VisibilityFollowsMapping) {
  auto hidden = MakeWindow("UnityWndClass", {}, /*mapped=*/false);
  auto shown = MakeWindow("UnityWndClass", {}, /*mapped=*/true);
  ASSERT_TRUE(hidden && shown);
  // An unmapped window still exists; only its visibility is false.
  EXPECT_TRUE(IsWindow(hidden->handle()));
  EXPECT_FALSE(IsWindowVisible(hidden->handle()));
  EXPECT_TRUE(IsWindowVisible(shown->handle()));
  XUnmapWindow(Shared(), shown->handle());
  XSync(Shared(), False);
  EXPECT_FALSE(IsWindowVisible(shown->handle()));
}

TEST_F(X11WindowTest, ADeadWindowIsNoWindowAndNothingAborts) {
  auto window = MakeWindow("UnityWndClass", "_VHT_GAME_VN");
  ASSERT_TRUE(window);
  // The handle is kept because reset destroys the window object that would supply it.
  WindowHandle dead = window->handle();
  window.reset();

  EXPECT_FALSE(IsWindow(dead));
  EXPECT_FALSE(IsWindowVisible(dead));
  EXPECT_EQ(WindowClassName(dead), "");
  EXPECT_FALSE(HasSelfProperty(dead, "_VHT_GAME_VN"));
  // Writing to a dead window fails only through the error the server sends back, so this also
  // checks that the error is caught and does not end the process.
  EXPECT_FALSE(SetSelfProperty(dead, "_VHT_GAME_VN"));
  EXPECT_FALSE(RemoveWindowProperty(dead, "_VHT_GAME_VN"));
  EXPECT_FALSE(SendWindowMessage(dead, 2527, 0, 1));
  EXPECT_FALSE(IsWindow(kNoWindow));
  // Refused by its range before any request is made.
  EXPECT_FALSE(IsWindow(0x1FFFFFFFFul));  // does not fit an X id
  // The shared connection is still good afterwards.
  auto next = MakeWindow("UnityWndClass");
  ASSERT_TRUE(next);
  EXPECT_TRUE(IsWindow(next->handle()));
}

TEST_F(X11WindowTest, AFramedClientStandsForItsFrame) {
  // What a reparenting window manager does: a frame on the root, the
  // application's window inside it, marked with WM_STATE.
  Display* d = Shared();
  ASSERT_NE(d, nullptr);
  // The frame gets neither a class nor WM_STATE, so the searches below can succeed only by going
  // from the frame to the client inside it.
  Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
  Window client = XCreateSimpleWindow(d, frame, 2, 2, 40, 40, 0, 0, 0);
  XClassHint hint;
  // Writable arrays, because XClassHint holds non-const char pointers.
  char instance[] = "game";
  char klass[] = "UnityWndClass";
  hint.res_name = instance;
  hint.res_class = klass;
  XSetClassHint(d, client, &hint);
  Atom wmState = XInternAtom(d, "WM_STATE", False);
  // An array of long, as Xlib expects for format 32. The search looks only for the presence of
  // WM_STATE, not at its values.
  long state[2] = {1, 0};
  XChangeProperty(d, client, wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state), 2);
  // Both windows have to be mapped for the client to be viewable; mapping the client alone would
  // leave it hidden by its frame.
  XMapWindow(d, client);
  XMapWindow(d, frame);
  ASSERT_TRUE(SetSelfProperty(client, "_VHT_GAME_VN"));

  std::vector<WindowHandle> windows = TopLevelWindows();
  EXPECT_LT(PositionOf(windows, client), windows.size());
  // A position equal to the size means that the frame is not listed: the client takes its place
  // and is not an extra entry.
  EXPECT_EQ(PositionOf(windows, frame), windows.size());
  EXPECT_EQ(FindWindowByClass("UnityWndClass"), client);
  EXPECT_EQ(FindWindowBySelfProperty("_VHT_GAME_VN"), client);
  EXPECT_TRUE(IsWindowVisible(client));
  // Destroying the frame destroys the client within it. No MessageWindow owns these two, so they
  // would otherwise stay on the server while the connection is open.
  XDestroyWindow(d, frame);
  XSync(d, False);
}

}  // namespace
}  // namespace os
