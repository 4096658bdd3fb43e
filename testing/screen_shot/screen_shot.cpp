// Writes what an X display shows of the launcher's main window as a PNG,
// for the demo: the window found by the property the launcher puts on it.
//
//   screen_shot OUT.png [--wait-seconds N]
//
// Waits up to N seconds (default 30) for the window to be mapped; prints
// the window's size and the file on success, a reason and exit status 1
// otherwise. The display is the one DISPLAY names.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/x11/x11_window.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The property the launcher's main window carries (the launcher's instance
// name).
constexpr char kMainWindowProperty[] = "_VHT_LAUNCHER_VN";

bool WritePng(Display* display, int left, int top, int width, int height, const char* path) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
  }
  XDestroyImage(image);
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [--wait-seconds N]\n", argv[0]);
    return 2;
  }
  const char* out = argv[1];
  int waitSeconds = 30;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--wait-seconds") == 0) waitSeconds = std::atoi(argv[i + 1]);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "screen_shot: no X display\n");
    return 1;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  os::WindowHandle window = os::kNoWindow;
  while (true) {
    window = os::FindWindowBySelfProperty(kMainWindowProperty, display);
    if (window != os::kNoWindow && os::IsWindowVisible(window, display)) break;
    if (std::chrono::steady_clock::now() >= end) {
      std::fprintf(stderr, "screen_shot: the launcher's window is not shown\n");
      XCloseDisplay(display);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XWindowAttributes attributes{};
  int left = 0, top = 0;
  ::Window child = 0;
  const bool placed = XGetWindowAttributes(display, window, &attributes) != 0 &&
                      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top,
                                            &child) != 0;
  // The part of the window on the screen.
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + attributes.width, screenWidth), y1 = std::min(top + attributes.height, screenHeight);
  if (!placed || x1 <= x0 || y1 <= y0 || !WritePng(display, x0, y0, x1 - x0, y1 - y0, out)) {
    std::fprintf(stderr, "screen_shot: could not write %s\n", out);
    XCloseDisplay(display);
    return 1;
  }
  std::printf("%dx%d %s\n", x1 - x0, y1 - y0, out);
  XCloseDisplay(display);
  return 0;
}
