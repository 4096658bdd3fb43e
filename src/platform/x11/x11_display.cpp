/*
 * Opens connections to the X server and keeps one per thread, reused until it breaks or $DISPLAY
 * changes. X11Display::Open installs the error handlers, connects under the process-wide lock and
 * then registers the connection, which is what lets a later loss mark it broken. ThreadDisplay
 * caches the result and remembers a failed name, and ResolveDisplay falls back to it when the
 * caller passes no connection.
 */
#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/x11/x11_error_trap.h"

namespace os {
namespace {

constexpr std::chrono::seconds kRetryGap{1};

struct ThreadConnection {
  std::unique_ptr<X11Display> display;
  std::string failedName;
  std::chrono::steady_clock::time_point failedAt;
};

thread_local ThreadConnection t_connection;

std::string DisplayFromEnvironment() {
  const char* value = std::getenv("DISPLAY");
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::unique_ptr<X11Display> X11Display::Open(const std::string& name) {
  std::string target = name.empty() ? DisplayFromEnvironment() : name;
  if (target.empty()) return nullptr;
  InstallX11ErrorHandlers();
  Display* display = nullptr;
  {
    // Held for the connect alone; registering takes a separate mutex in the error trap code.
    std::lock_guard<std::mutex> lock(X11ConnectionLock());
    display = XOpenDisplay(target.c_str());
  }
  if (display == nullptr) return nullptr;
  RegisterOwnX11Display(display);
  return std::make_unique<X11Display>(PassKey{}, display, std::move(target));
}

X11Display::X11Display(PassKey, _XDisplay* display, std::string name)
    : display_(display), name_(std::move(name)) {}

X11Display::~X11Display() {
  // XCloseDisplay on a lost connection only frees memory; the exit handler
  // stays in place until then, so this cannot end the process either.
  XCloseDisplay(display_);
  UnregisterOwnX11Display(display_);
}

int X11Display::fd() const { return ConnectionNumber(display_); }

bool X11Display::broken() const { return IsOwnX11DisplayBroken(display_); }

std::mutex& X11ConnectionLock() {
  static std::mutex lock;
  return lock;
}

X11Display* ThreadDisplay() {
  ThreadConnection& c = t_connection;
  std::string name = DisplayFromEnvironment();
  if (c.display && !c.display->broken() && c.display->name() == name) return c.display.get();
  // Closed before the name is looked at, so unsetting $DISPLAY also drops the old connection.
  c.display.reset();
  if (name.empty()) return nullptr;
  auto now = std::chrono::steady_clock::now();
  // After a failure at 10.0 s, a call at 10.4 s returns null at once and one at 11.0 s tries
  // again. Another name is tried without waiting.
  if (name == c.failedName && now - c.failedAt < kRetryGap) return nullptr;
  c.display = X11Display::Open(name);
  if (!c.display) {
    c.failedName = name;
    c.failedAt = now;
    return nullptr;
  }
  c.failedName.clear();
  return c.display.get();
}

_XDisplay* ResolveDisplay(_XDisplay* display) {
  if (display != nullptr) return IsOwnX11DisplayBroken(display) ? nullptr : display;
  X11Display* own = ThreadDisplay();
  return own != nullptr ? own->get() : nullptr;
}

void CloseThreadDisplay() {
  t_connection.display.reset();
  // Forgetting the failure lets the next ThreadDisplay() try at once.
  t_connection.failedName.clear();
}

}  // namespace os
