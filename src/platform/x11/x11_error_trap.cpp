#include "platform/x11/x11_error_trap.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace os {
namespace {

struct OpenTrap {
  Display* display;
  int* errorCode;
};

// The traps the current thread has open, innermost last.
thread_local std::vector<OpenTrap> t_open_traps;

struct OwnDisplay {
  Display* display;
  bool broken;
};

std::mutex g_own_mutex;
std::vector<OwnDisplay>& OwnDisplays() {
  static std::vector<OwnDisplay> displays;
  return displays;
}

// Atomic: a later install (below) may replace them while a handler runs.
std::atomic<XErrorHandler> g_previous_error_handler{nullptr};
std::atomic<XIOErrorHandler> g_previous_io_error_handler{nullptr};

bool IsOwn(Display* display) {
  std::lock_guard<std::mutex> lock(g_own_mutex);
  auto& own = OwnDisplays();
  return std::any_of(own.begin(), own.end(),
                     [display](const OwnDisplay& d) { return d.display == display; });
}

// A connection's memory may be reused by a connection another thread opens
// between XCloseDisplay and UnregisterOwnX11Display; the newest entry of an
// address is then the live one, and unregistering removes the oldest.
OwnDisplay* NewestEntry(Display* display) {
  auto& own = OwnDisplays();
  for (auto it = own.rbegin(); it != own.rend(); ++it) {
    if (it->display == display) return &*it;
  }
  return nullptr;
}

void MarkBroken(Display* display) {
  std::lock_guard<std::mutex> lock(g_own_mutex);
  if (OwnDisplay* d = NewestEntry(display)) d->broken = true;
}

int OnXError(Display* display, XErrorEvent* event) {
  for (auto it = t_open_traps.rbegin(); it != t_open_traps.rend(); ++it) {
    if (it->display == display) {
      if (*it->errorCode == 0) *it->errorCode = event->error_code;
      return 0;
    }
  }
  if (IsOwn(display)) return 0;
  // Xlib's default handler ends the process; never hand it our errors, but
  // leave a toolkit's own connections to whatever handler it installed.
  if (XErrorHandler previous = g_previous_error_handler.load()) return previous(display, event);
  return 0;
}

int OnXIoError(Display* display) {
  if (IsOwn(display)) {
    MarkBroken(display);
    return 0;  // the connection's exit handler keeps the process alive
  }
  if (XIOErrorHandler previous = g_previous_io_error_handler.load()) return previous(display);
  return 0;
}

void OnConnectionLost(Display* display, void*) { MarkBroken(display); }

}  // namespace

X11ErrorTrap::X11ErrorTrap(_XDisplay* display) : display_(display) {
  t_open_traps.push_back(OpenTrap{display_, &errorCode_});
}

X11ErrorTrap::~X11ErrorTrap() {
  // Errors of requests still in flight would otherwise reach a dead trap.
  if (display_ != nullptr && !IsOwnX11DisplayBroken(display_)) XSync(display_, False);
  for (auto it = t_open_traps.rbegin(); it != t_open_traps.rend(); ++it) {
    if (it->errorCode == &errorCode_) {
      t_open_traps.erase(std::next(it).base());
      break;
    }
  }
}

int X11ErrorTrap::SyncAndTakeError() {
  if (display_ == nullptr) return BadImplementation;
  XSync(display_, False);
  int code = errorCode_;
  errorCode_ = 0;
  if (code == 0 && IsOwnX11DisplayBroken(display_)) code = BadImplementation;
  return code;
}

void InstallX11ErrorHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { XInitThreads(); });
  // A toolkit that opened its display since (GDK does) replaced the
  // handlers with its own: ours go back in front and hand its errors on.
  static std::mutex installMutex;
  std::lock_guard<std::mutex> lock(installMutex);
  XErrorHandler previous = XSetErrorHandler(&OnXError);
  if (previous != &OnXError) g_previous_error_handler = previous;
  XIOErrorHandler previousIo = XSetIOErrorHandler(&OnXIoError);
  if (previousIo != &OnXIoError) g_previous_io_error_handler = previousIo;
}

void RegisterOwnX11Display(_XDisplay* display) {
  if (display == nullptr) return;
  XSetIOErrorExitHandler(display, &OnConnectionLost, nullptr);
  std::lock_guard<std::mutex> lock(g_own_mutex);
  OwnDisplays().push_back(OwnDisplay{display, false});
}

void UnregisterOwnX11Display(_XDisplay* display) {
  std::lock_guard<std::mutex> lock(g_own_mutex);
  auto& own = OwnDisplays();
  auto oldest = std::find_if(own.begin(), own.end(),
                             [display](const OwnDisplay& d) { return d.display == display; });
  if (oldest != own.end()) own.erase(oldest);
}

bool IsOwnX11DisplayBroken(_XDisplay* display) {
  std::lock_guard<std::mutex> lock(g_own_mutex);
  const OwnDisplay* d = NewestEntry(display);
  return d != nullptr && d->broken;
}

}  // namespace os
