/*
 * Runs a window on its own X connection and turns the events that reach it into handler calls.
 * Create opens the connection, makes and labels the window, and hands both to the constructor, so
 * a MessageWindow holds a usable window from the start. DispatchPending is the one place events
 * are read: it parses each, takes copy-data bytes out of the sender's property, and calls the
 * matching handler. WaitAndDispatch alternates that with poll on the connection's fd, and both
 * sending methods fill in this window as the sender.
 */
#include "platform/x11/x11_message_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_window.h"

namespace os {
namespace {

void SetTitle(Display* display, Window window, const std::string& title) {
  if (title.empty()) return;
  // WM_NAME serves readers of the old property, and _NET_WM_NAME carries the same bytes marked as
  // UTF-8.
  XStoreName(display, window, title.c_str());
  Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, netWmName, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

// _NET_WM_PID, as toolkits set it: who a window belongs to.
void SetProcessId(Display* display, Window window) {
  // Xlib reads format 32 items from an array of long, even where long has 64 bits, so the pid must
  // be held in a long.
  const long pid = static_cast<long>(getpid());
  Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  XChangeProperty(display, window, netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace

std::unique_ptr<MessageWindow> MessageWindow::Create(const Options& options,
                                                     MessageHandler onMessage,
                                                     CopyDataHandler onCopyData) {
  std::unique_ptr<X11Display> display = X11Display::Open(options.displayName);
  if (!display) return nullptr;
  Display* d = display->get();
  // X refuses a window with a zero side, so 0 becomes 1.
  unsigned width = options.width > 0 ? options.width : 1;
  unsigned height = options.height > 0 ? options.height : 1;

  // X errors arrive asynchronously; the trap's sync turns them into a result here. Declared after
  // display, the trap is destroyed before it on the early returns.
  X11ErrorTrap trap(d);
  Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0,
                                      BlackPixel(d, DefaultScreen(d)),
                                      WhitePixel(d, DefaultScreen(d)));
  if (trap.SyncAndTakeError() != 0 || window == None) return nullptr;

  // XClassHint takes non-const char pointers, so these copies must live until XSetClassHint
  // returns.
  std::string className = options.className;
  std::string instanceName = options.instanceName.empty() ? className : options.instanceName;
  XClassHint hint;
  hint.res_name = instanceName.data();
  hint.res_class = className.data();
  XSetClassHint(d, window, &hint);
  SetTitle(d, window, options.title);
  SetProcessId(d, window);
  if (trap.SyncAndTakeError() != 0) {
    XDestroyWindow(d, window);
    return nullptr;
  }
  if (!options.selfProperty.empty() && !SetSelfProperty(window, options.selfProperty, d)) {
    XDestroyWindow(d, window);
    return nullptr;
  }
  if (options.mapped) XMapWindow(d, window);
  XSync(d, False);
  return std::make_unique<MessageWindow>(PassKey{}, std::move(display), window,
                                         std::move(onMessage), std::move(onCopyData));
}

MessageWindow::MessageWindow(PassKey, std::unique_ptr<X11Display> display, WindowHandle window,
                             MessageHandler onMessage, CopyDataHandler onCopyData)
    : display_(std::move(display)),
      window_(window),
      onMessage_(std::move(onMessage)),
      onCopyData_(std::move(onCopyData)),
      owner_(std::this_thread::get_id()) {}

MessageWindow::~MessageWindow() {
  CheckThread();
  // On a broken connection there is nobody left to ask, so the destroy request is skipped.
  if (alive()) {
    X11ErrorTrap trap(display_->get());
    XDestroyWindow(display_->get(), window_);
    trap.SyncAndTakeError();
  }
}

void MessageWindow::CheckThread() const { assert(owner_ == std::this_thread::get_id()); }

int MessageWindow::DispatchPending() {
  CheckThread();
  Display* d = display_->get();
  int count = 0;
  while (alive() && XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    std::optional<WindowMessage> message = ParseWindowMessageEvent(d, event);
    // The parse result is tested first, because xclient is valid only for a ClientMessage.
    if (!message || event.xclient.window != window_) continue;
    if (message->message == kCopyDataMessage) {
      // The block is taken even without a handler, since taking it is what frees the sender's
      // slot.
      std::optional<CopyData> data = TakeCopyData(d, *message);
      if (!data) continue;
      ++count;
      if (onCopyData_) onCopyData_(*data);
      continue;
    }
    ++count;
    if (onMessage_) onMessage_(*message);
  }
  return count;
}

int MessageWindow::WaitAndDispatch(int timeoutMs) {
  CheckThread();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Events may already sit in Xlib's queue, where poll on the fd cannot see them, so dispatch
  // comes before the first wait.
  int count = DispatchPending();
  while (count == 0 && alive()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd watched{fd(), POLLIN, 0};
    int ready = poll(&watched, 1, static_cast<int>(left.count()));
    // A signal only interrupts the wait; the next round polls for the time still left.
    if (ready < 0 && errno != EINTR) break;
    count += DispatchPending();
  }
  return count;
}

bool MessageWindow::Send(WindowHandle target, uint32_t message, int64_t wparam, int64_t lparam) {
  CheckThread();
  return SendWindowMessage(target, message, wparam, lparam, window_, display_->get());
}

bool MessageWindow::SendCopyData(WindowHandle target, uint64_t kind,
                                 std::span<const uint8_t> bytes) {
  CheckThread();
  // The os:: prefix is needed because the member of the same name hides the free function.
  return os::SendCopyData(target, window_, kind, bytes, display_->get());
}

}  // namespace os
