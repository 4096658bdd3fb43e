// Test support for the dialogs on a real X display: one Xvfb (2400 x 1400)
// and one GTK for the test process (ui_test::GtkTestEnvironment), thread 0 the test's thread with the
// GLib loop, the built-in skin archive and the kit started on it in English
// at the scale the test asks for, the dialog seam's hooks the windows' own,
// and a plain kit window of the test's (1340 x 750 design pixels) shown at
// (60, 40) as the main window of a context of the test's. The test's own X
// client presses keys and buttons through XTest and takes screenshots,
// written as PNG files into "screenshots" of the build folder.
//
//   class MsgBoxOnScreenTest : public XvfbDialogFixture {};
//   TEST_F(MsgBoxOnScreenTest, Answers) {
//     ShowMsgBox(context_, ...);
//     ASSERT_TRUE(PumpUntil(5000, [&] { return OnScreen<MsgBox>() != nullptr; }));
//     ClickOn(*OnScreen<MsgBox>(), L"btn_yes");
//     Screenshot("msgbox_100");
//   }
//
// Thread rules: the test's own thread, which is thread 0. Header-only so
// that it never becomes part of a product library.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dialog_requests.h"
#include "core/launcher_context.h"
#include "platform/base/thread_registry.h"
#include "platform/ui/dpi.h"
#include "platform/ui/host/glib_message_loop.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/window_list.h"
#include "platform/x11/x11_display.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "testing/support/gtk_test_support.h"
#include "testing/support/ui_test_support.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_startup.h"
#include "windows/dialog_boxes.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "testing/support/x11_screen_for_tests.h"

class XvfbDialogFixture : public ::testing::Test {
 protected:
  // `scale`: the DPI scale in percent the skin is drawn at.
  explicit XvfbDialogFixture(int scale = 100) : scale_(scale), current_(glibLoop_) {
    nbase::ThreadRegistry::RegisterThread(0);
  }
  ~XvfbDialogFixture() override {
    for (ui::Window* w : ui::GetWindowList()) {
      if (w != owner_.get()) w->CloseWithResult(0);
    }
    PumpFor(50);
    context_.SetMainWindowTarget(os::kNoWindow, nullptr);
    owner_.reset();
    PumpFor(20);
    StopDialogUi(savedHooks_);
    PumpFor(20);
    nbase::ThreadRegistry::UnregisterThread();
    os::CloseThreadDisplay();
  }

  void SetUp() override {
    ui_test::GtkTestEnvironment& environment = ui_test::GtkTestEnvironment::Get("2400x1400x24");
    ASSERT_TRUE(environment.ok());
    // The test's X client talks to the server GTK draws on.
    x_ = os::X11Display::Open(environment.display_name());
    ASSERT_TRUE(x_);
    Screen* screen = DefaultScreenOfDisplay(x_->get());
    if (WidthOfScreen(screen) < 2100 || HeightOfScreen(screen) < 1200) {
      // Another test of this process started GTK on a small display.
      GTEST_SKIP() << "needs a display of at least 2100 x 1200; run the on-screen tests in a process of their own";
    }
    std::unique_ptr<ui::GtkPlatform> platform = ui::GtkPlatform::Create();
    ASSERT_TRUE(platform);
    ui::SetHostPlatform(std::move(platform));
    StartDialogUi();
    if (scale_ != ui::GetDpiScale()) {
      // As on a screen of that DPI: the fonts are registered again at it.
      ui::SetDpiScale(scale_);
      ReloadSkinAndLanguage(L"", {});
    }
    owner_ = ui_test::MakeWindow(
        R"(<VBox bkcolor="#FF1B2A3C" padding="40,40,40,40"><Label text="Varnholt" font="system_bold_56" normaltextcolor="white" height="auto"/></VBox>)",
        ui::Size{ui::ScaleValue(1340), ui::ScaleValue(750)});
    ASSERT_TRUE(owner_);
    owner_->MoveWindow(60, 40);
    context_.SetMainWindowTarget(owner_->GetHWND(), [this](uint32_t message, int64_t, int64_t) {
      mainWindowMessages_.push_back(message);
    });
    ASSERT_TRUE(PumpUntil(5000, [this] { return owner_->IsWindowFocused(); }));
  }

  template <typename Predicate>
  static bool PumpUntil(int timeoutMs, Predicate done) {
    return ui_test::PumpUntil(timeoutMs, done);
  }
  static void PumpFor(int ms) { ui_test::PumpFor(ms); }

  // The newest open form of type Form once it is shown and has the focus,
  // or null.
  template <typename Form>
  Form* OnScreen() {
    return ui_test::OnScreenForm<Form>();
  }

  // What the newest open form of type Form is like, for a failure's text.
  template <typename Form>
  std::string Describe() {
    std::vector<ui::Window*> windows = ui::GetWindowList();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      auto* form = dynamic_cast<Form*>(*it);
      if (form == nullptr || form->IsClosing()) continue;
      return std::string("visible ") + (form->IsWindowVisible() ? "yes" : "no") + ", focused " +
             (form->IsWindowFocused() ? "yes" : "no") + ", owner focused " +
             (owner_->IsWindowFocused() ? "yes" : "no");
    }
    return "no form open";
  }

  // A control's centre on the screen.
  static ui::Point ScreenCentre(ui::Window& form, const wchar_t* name) {
    form.ArrangeIfNeeded();
    const ui::Rect rc = form.FindControl(name)->GetPos();
    const ui::Rect win = form.GetWindowRect();
    return ui::Point{win.left + (rc.left + rc.right) / 2, win.top + (rc.top + rc.bottom) / 2};
  }

  void MoveTo(ui::Point screen) {
    XTestFakeMotionEvent(x_->get(), DefaultScreen(x_->get()), screen.x, screen.y, CurrentTime);
    XFlush(x_->get());
  }
  void ClickOn(ui::Window& form, const wchar_t* name) {
    MoveTo(ScreenCentre(form, name));
    PumpFor(30);
    XTestFakeButtonEvent(x_->get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x_->get(), 1, False, CurrentTime);
    XFlush(x_->get());
  }
  // Presses `keysym` with `modifier` (a modifier key's keysym, or 0) held.
  void PressKey(KeySym keysym, KeySym modifier = 0) { PressKeyWithXTest(x_->get(), keysym, modifier); }

  // The screen's pixel as 0xRRGGBB.
  uint32_t ScreenPixel(ui::Point screen) {
    XImage* image = XGetImage(x_->get(), DefaultRootWindow(x_->get()), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  // Writes what the screen shows inside the owner's rectangle (a margin
  // around it) to "screenshots/<name>.png" in the build folder; the path.
  std::string Screenshot(const std::string& name) { return Screenshot(name, *owner_); }
  // The same around `window`'s rectangle.
  std::string Screenshot(const std::string& name, const ui::Window& window) {
    PumpFor(150);  // the last paints reach the screen
    const ui::Rect rc = window.GetWindowRect();
    const int x0 = std::max(0, rc.left - 20);
    const int y0 = std::max(0, rc.top - 20);
    const int w = rc.width() + 40;
    const int h = rc.height() + 40;
    const std::filesystem::path folder = std::filesystem::path(LAUNCHER_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    EXPECT_TRUE(WriteScreenPng(x_->get(), x0, y0, w, h, path)) << path;
    return path;
  }

  const int scale_;
  std::shared_ptr<ui::GlibMessageLoop> glibLoop_ = std::make_shared<ui::GlibMessageLoop>();
  nbase::MessageLoop::ScopedCurrent current_;
  const DialogRequestHooks savedHooks_ = GetDialogRequestHooks();
  std::unique_ptr<os::X11Display> x_;
  LauncherContext context_;
  std::unique_ptr<ui::Window> owner_;
  std::vector<uint32_t> mainWindowMessages_;
};
