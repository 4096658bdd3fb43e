// Test support for the main window on a real X display: thread 0 is the
// test's thread with the GLib loop, the kit runs on the GTK host over the
// test process's Xvfb with the built-in skin archive in English at the
// scale the test's parameter gives, the launcher's dialogs show over the
// window, and the form is a TestMainForm of a context of the test's.
// Screenshots go to "screenshots/" in the build folder.
//
//   class MyScreenTest : public MainFormScreenFixture {};
//   TEST_P(MyScreenTest, Looks) {
//     ShowForm();
//     Screenshot("my_window_" + std::to_string(scale()));
//   }
//   INSTANTIATE_TEST_SUITE_P(Scales, MyScreenTest, ::testing::Values(100, 150));
//
// Thread rules: the test's own thread, which is thread 0. Header-only so
// that it never becomes part of a product library.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>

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
#include "platform/x11/x11_window.h"
#include "testing/support/engine_test_support.h"
#include "testing/support/gtk_test_support.h"
#include "testing/support/main_form_fixture_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "testing/support/ui_test_support.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"
#include "uikit_ext/ui_startup.h"
#include "windows/dialog_boxes.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

inline constexpr char kMainFormScreen[] = "2400x1400x24";
inline constexpr int kMainFormScreenWidth = 2400;
inline constexpr int kMainFormScreenHeight = 1400;

class MainFormScreenFixture : public ::testing::TestWithParam<int> {
 protected:
  MainFormScreenFixture() : current_(glibLoop_), inside_(scratch_.path()) {
    nbase::ThreadRegistry::RegisterThread(0);
  }
  ~MainFormScreenFixture() override {
    if (form_ != nullptr && record_->destroyed == 0) {
      form_->CloseWithResult(0);
      ui_test::PumpUntil(2000, [this] { return record_->destroyed > 0; });
    }
    for (ui::Window* w : ui::GetWindowList()) w->CloseWithResult(0);
    ui_test::PumpFor(50);
    GetDialogRequestHooks() = savedDialogHooks_;
    ShutdownUi();
    StringTable::Instance().Clear();
    SetCurrentChannel(savedChannel_);
    SetImageLanguage(savedImageLanguage_);
    ui::SetHostPlatform(nullptr);
    ui_test::PumpFor(20);
    nbase::ThreadRegistry::UnregisterThread();
    os::CloseThreadDisplay();
  }

  void SetUp() override {
    ASSERT_TRUE(ui_test::GtkTestEnvironment::Get(kMainFormScreen).ok());
    std::unique_ptr<ui::GtkPlatform> platform = ui::GtkPlatform::Create();
    ASSERT_TRUE(platform);
    ui::SetHostPlatform(std::move(platform));
    x_ = os::X11Display::Open();
    ASSERT_TRUE(x_);
    ASSERT_EQ(ui::OpenResourceZip(BuiltInSkinArchive()), ui::ResourceError::kOk);
    SetCurrentChannel(kChannel);
    SetImageLanguage("en");
    StartupUi(L"resources/", {}, L"themes/default", L"en");
    InstallDialogHooks();
    if (ui::GetDpiScale() != scale()) {
      ui::SetDpiScale(scale());
      ReloadSkinAndLanguage(L"", {});
    }
  }

  int scale() const { return GetParam(); }

  TestMainForm* ShowForm() {
    form_ = new TestMainForm(context_, record_);
    EXPECT_TRUE(form_->Create(nullptr, L"Launcher"));
    form_->CenterWindow();
    form_->ShowWindow(true, true);
    EXPECT_TRUE(ui_test::PumpUntil(5000, [this] {
      return os::IsWindowVisible(form_->GetHWND()) && form_->IsWindowFocused();
    }));
    return form_;
  }

  XWindowAttributes Attributes() {
    XWindowAttributes attributes{};
    EXPECT_TRUE(XGetWindowAttributes(x_->get(), form_->GetHWND(), &attributes));
    return attributes;
  }

  // The screen's pixel as 0xRRGGBB.
  uint32_t ScreenPixel(ui::Point screen) {
    XImage* image = XGetImage(x_->get(), DefaultRootWindow(x_->get()), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  // What the screen shows of the window to "screenshots/<name>.png" in the
  // build folder.
  void Screenshot(const std::string& name) {
    ui_test::PumpFor(150);
    const ui::Rect rc = form_->GetWindowRect();
    const int w = rc.width();
    const int h = rc.height();
    XImage* image = XGetImage(x_->get(), DefaultRootWindow(x_->get()), rc.left, rc.top, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(surface);
    const std::filesystem::path folder = std::filesystem::path(LAUNCHER_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(cairo_surface_write_to_png(surface, (folder / (name + ".png")).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
  }

  // A real click on the centre of a form's control.
  void ClickOn(ui::Window& form, const wchar_t* name) {
    form.ArrangeIfNeeded();
    const ui::Rect rc = form.FindControl(name)->GetPos();
    const ui::Rect win = form.GetWindowRect();
    MoveTo(ui::Point{win.left + (rc.left + rc.right) / 2, win.top + (rc.top + rc.bottom) / 2});
    ui_test::PumpFor(30);
    Button(true);
    Button(false);
  }

  void MoveTo(ui::Point screen) {
    XTestFakeMotionEvent(x_->get(), DefaultScreen(x_->get()), screen.x, screen.y, CurrentTime);
    XFlush(x_->get());
  }
  void Button(bool down) {
    XTestFakeButtonEvent(x_->get(), 1, down ? True : False, CurrentTime);
    XFlush(x_->get());
  }

  const std::string savedChannel_ = CurrentChannel();
  const std::string savedImageLanguage_ = ImageLanguage();
  ScratchFolder scratch_;
  std::shared_ptr<ui::GlibMessageLoop> glibLoop_ = std::make_shared<ui::GlibMessageLoop>();
  nbase::MessageLoop::ScopedCurrent current_;
  CurrentDirectoryGuard inside_;
  ScopedEngineHooks hooks_;
  std::unique_ptr<os::X11Display> x_;
  EventLog log_;
  LauncherContext context_;
  std::shared_ptr<MainFormRecord> record_ = std::make_shared<MainFormRecord>();
  TestMainForm* form_ = nullptr;
  const DialogRequestHooks savedDialogHooks_ = GetDialogRequestHooks();
};
