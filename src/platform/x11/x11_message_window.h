// A window of our own that receives window messages and copy-data from
// other processes, on a connection of its own.
//
// It carries the window class it is given (WM_CLASS), the process id
// (_NET_WM_PID) and, when asked, the self-property that lets others find it
// ("_VHT_LAUNCHER_VN"). Its events
// are read when the owner says so: the connection's fd becomes readable
// when something arrived, so a poll or GLib loop can watch it and call
// DispatchPending(); tests and small programs wait with WaitAndDispatch().
//
//   auto window = os::MessageWindow::Create(
//       {.class_name = "Launcher", .self_property = "_VHT_LAUNCHER_VN"},
//       [](const os::WindowMessage& m) { Handle(m.message, m.wparam, m.lparam); },
//       [](const os::CopyData& data) { ShowBalloon(data); });
//   if (!window) return;                      // no X server
//   window->WaitAndDispatch(1000);
//
// Thread rules: a MessageWindow belongs to the thread that created it; all
// its functions, and its handlers, run there (checked in debug builds). The
// handlers must not destroy the window.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_messages.h"

namespace os {

class MessageWindow {
 public:
  struct Options {
    std::string className = "Launcher";  // the WM_CLASS class
    std::string instanceName;            // the WM_CLASS instance; "" = className
    std::string title;                    // WM_NAME; may be empty
    std::string selfProperty;            // set to the window's own handle unless ""
    bool mapped = false;                  // shown (visible) or kept unmapped
    unsigned width = 1;
    unsigned height = 1;
    std::string displayName;             // "" = $DISPLAY
  };
  using MessageHandler = std::function<void(const WindowMessage&)>;
  using CopyDataHandler = std::function<void(const CopyData&)>;

  // Opens a connection and creates the window. Null when there is no X
  // server or the window cannot be made. Either handler may be empty: such
  // messages are then read and dropped.
  static std::unique_ptr<MessageWindow> Create(const Options& options, MessageHandler onMessage,
                                               CopyDataHandler onCopyData);

  // Destroys the window (its properties go with it) and the connection.
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  WindowHandle handle() const { return window_; }
  // Readable when events wait; see DispatchPending().
  int fd() const { return display_->fd(); }
  // This window's connection, e.g. for the functions of x11_window.h.
  _XDisplay* display() const { return display_->get(); }
  // False once the X server went away.
  bool alive() const { return !display_->broken(); }

  // Handles every event that has arrived, without waiting. Returns how many
  // messages and copy-data blocks arrived for this window (other events and
  // copy-data that cannot be taken are dropped and not counted).
  int DispatchPending();
  // Waits up to `timeoutMs` for at least one message or copy-data block,
  // handling what arrives meanwhile. Returns the count as above; 0 at the
  // timeout or when the server went away.
  int WaitAndDispatch(int timeoutMs);

  // Sends from this window, on this window's connection.
  bool Send(WindowHandle target, uint32_t message, int64_t wparam, int64_t lparam);
  bool SendCopyData(WindowHandle target, uint64_t kind, std::span<const uint8_t> bytes);

  // Only Create() constructs; the key keeps the constructor out of reach.
  struct PassKey {
    explicit PassKey() = default;
  };
  MessageWindow(PassKey, std::unique_ptr<X11Display> display, WindowHandle window,
                MessageHandler onMessage, CopyDataHandler onCopyData);

 private:
  void CheckThread() const;

  std::unique_ptr<X11Display> display_;
  WindowHandle window_;
  MessageHandler onMessage_;
  CopyDataHandler onCopyData_;
  std::thread::id owner_;
};

}  // namespace os
