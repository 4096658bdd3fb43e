// Test support for tests on a real X display: what the screen shows in a
// rectangle, written as a PNG file, and a key pressed through XTest as a
// player presses it.
//
//   WriteScreenPng(display, x, y, width, height, "screenshots/main_100.png");
//   PressKeyWithXTest(display, XK_F4, XK_Alt_L);   // Alt+F4
//
// Thread rules: the test's own thread, with its own display connection.
// Header-only so that it never becomes part of a product library; the
// test binary links Xtst.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

// Last: Xlib's macros clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The root window's pixels in the rectangle to `path`; false when the
// rectangle cannot be read or the file cannot be written.
inline bool WriteScreenPng(Display* display, int x, int y, int width, int height, const std::string& path) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < height; ++row) {
    auto* pixels = reinterpret_cast<uint32_t*>(data + row * stride);
    for (int col = 0; col < width; ++col) pixels[col] = static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
  }
  XDestroyImage(image);
  cairo_surface_mark_dirty(surface);
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

// Presses and releases `keysym` with `modifier` (a modifier key's keysym,
// or 0) held.
inline void PressKeyWithXTest(Display* display, KeySym keysym, KeySym modifier = 0) {
  const ::KeyCode mod = modifier != 0 ? XKeysymToKeycode(display, modifier) : 0;
  const ::KeyCode key = XKeysymToKeycode(display, keysym);
  if (mod != 0) XTestFakeKeyEvent(display, mod, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  if (mod != 0) XTestFakeKeyEvent(display, mod, False, CurrentTime);
  XFlush(display);
}
