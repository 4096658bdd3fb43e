// Test support for windows on the GTK host: one Xvfb and one GTK for the
// whole test process (GTK starts once per process), and pumping GTK's
// events and thread 0's tasks from the test's thread until a condition
// holds.
//
//   ASSERT_TRUE(ui_test::GtkTestEnvironment::Get().ok());   // $DISPLAY is its Xvfb now
//   ui::SetHostPlatform(ui::GtkPlatform::Create());
//   ASSERT_TRUE(ui_test::PumpUntil(5000, [&] { return form->IsWindowFocused(); }));
//
// The server stops at exit, when nothing reads GDK's connection any more.
// XClient is the test's own X client on that display: real input (XTest),
// the screen's pixels and screenshots.
//
// Thread rules: the test's own thread, the one that starts GTK. Header-only
// so that it never becomes part of a product library.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>

#include "platform/base/thread_check.h"
#include "platform/ui/geometry.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/window_list.h"
#include "platform/x11/x11_display.h"
#include "testing/support/x11_xvfb_test_support.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace ui_test {

class GtkTestEnvironment {
 public:
  // The first call starts the server with `screen` (Xvfb's size and depth),
  // unless GTK already runs on a display of another test's: that one is
  // used then, whatever its size.
  static GtkTestEnvironment& Get(const std::string& screen = "640x480x24") {
    static GtkTestEnvironment env(screen);
    return env;
  }
  bool ok() const { return started_; }
  // The X display GTK runs on (":93"); the test's own X clients open it.
  const std::string& display_name() const { return displayName_; }

 private:
  explicit GtkTestEnvironment(const std::string& screen) {
    if (GdkDisplay* display = gdk_display_get_default()) {
      displayName_ = gdk_display_get_name(display);
      started_ = true;
      return;
    }
    server_ = std::make_unique<XvfbServer>(screen);
    if (!server_->ok()) return;
    displayName_ = server_->display_name();
    setenv("DISPLAY", displayName_.c_str(), 1);
    // No accessibility bus in the tests: its bridge keeps blocks that
    // LeakSanitizer reports at exit.
    setenv("NO_AT_BRIDGE", "1", 1);
    // GTK's file chooser keeps its settings in memory: no desktop settings
    // service runs for the tests.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // GTK starts on thread 0; a test's thread that is no framework thread
    // (yet) stands in for it.
    if (nbase::CheckedThreadId() == -1) {
      nbase::ScopedThreadRoleForTests thread0(0);
      started_ = ui::GtkPlatform::Create() != nullptr;
    } else {
      started_ = ui::GtkPlatform::Create() != nullptr;
    }
  }
  ~GtkTestEnvironment() {
    if (server_) server_->Stop();
  }

  std::unique_ptr<XvfbServer> server_;
  std::string displayName_;
  bool started_ = false;
};

// Lets GTK handle what has arrived (and thread 0's GLib loop run its
// tasks) until `done()` holds or `timeoutMs` passed.
template <typename Predicate>
bool PumpUntil(int timeoutMs, Predicate done) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Lets GTK run for `ms` (for events that must not come).
inline void PumpFor(int ms) {
  PumpUntil(ms, [] { return false; });
}

// GTK's file chooser dialog once it is on the screen (the folder browser
// of ui::ChooseFolder), else null.
inline GtkWindow* MappedFileChooser() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data))) {
      found = GTK_WINDOW(it->data);
    }
  }
  g_list_free(windows);
  return found;
}

// The newest open kit window of type Form once it is shown and has the
// focus, or null (also while a newer one of that type is not yet there).
template <typename Form>
Form* OnScreenForm() {
  std::vector<ui::Window*> windows = ui::GetWindowList();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto* form = dynamic_cast<Form*>(*it);
    if (form == nullptr || form->IsClosing()) continue;
    if (!form->IsWindowVisible() || !form->IsWindowFocused()) return nullptr;
    return form;
  }
  return nullptr;
}

// The test's own X client.
class XClient {
 public:
  XClient() : display_(os::X11Display::Open()) {}
  bool ok() const { return display_ != nullptr; }
  Display* get() const { return display_->get(); }

  void MoveTo(ui::Point screen) {
    XTestFakeMotionEvent(get(), DefaultScreen(get()), screen.x, screen.y, CurrentTime);
    XFlush(get());
  }
  void Button(int button, bool down) {
    XTestFakeButtonEvent(get(), static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XFlush(get());
  }
  // The screen's pixel as 0xRRGGBB.
  uint32_t ScreenPixel(ui::Point screen) {
    XImage* image = XGetImage(get(), DefaultRootWindow(get()), screen.x, screen.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  // Writes the screen's rectangle `rc` as a PNG file (its folder made);
  // false when it cannot.
  bool SaveScreenPng(const ui::Rect& rc, const std::string& path) {
    XImage* image = XGetImage(get(), DefaultRootWindow(get()), rc.left, rc.top, static_cast<unsigned>(rc.width()),
                              static_cast<unsigned>(rc.height()), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rc.width(), rc.height());
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < rc.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < rc.width(); ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(surface);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
  }

 private:
  std::unique_ptr<os::X11Display> display_;
};

}  // namespace ui_test
