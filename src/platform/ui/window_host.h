// The native side of a kit window, behind one interface with two
// implementations: the GTK host (the product: one undecorated top-level
// window with a drawing area) and the headless host (tests: nothing on
// screen, the window paints into an image surface on demand).
//
//   ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
//   // ui::Window::Create asks the platform for a host:
//   std::unique_ptr<ui::WindowHost> host = ui::GetHostPlatform().CreateHost(window, owner);
//
// A host reports input, focus, size changes and close requests to its
// window through the window's OnHost* members, on thread 0. Rectangles of
// windows are in screen pixels; Invalidate takes client pixels.
//
// Thread rules: Runs on thread 0. Install the platform before the first
// window is created; the headless platform is in force until then.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/geometry.h"
#include "platform/x11/x11_display.h"

namespace ui {

class Window;

class WindowHost {
 public:
  WindowHost() = default;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;
  virtual ~WindowHost() = default;

  // The window's handle for other processes (the X window id in the GTK
  // host; a made-up unique number in the headless one).
  virtual os::WindowHandle GetHandle() const = 0;
  virtual void SetBounds(const Rect& screenRect) = 0;
  virtual Rect GetBounds() const = 0;
  // Showing a minimised window restores it.
  virtual void Show(bool show, bool activate) = 0;
  virtual bool IsVisible() const = 0;
  // Minimises (iconifies) the window; it stays visible in the sense of
  // IsVisible until it is hidden.
  virtual void Minimize() = 0;
  virtual bool IsMinimized() const = 0;
  // The window's icon for the task bar and the window list: a PNG image,
  // given at the sizes the desktop asks for. Bytes that are no image leave
  // the icon as it was; false then.
  virtual bool SetIcon(const std::vector<uint8_t>& png) = 0;
  // A disabled window takes no input (its owner while a modal form shows).
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void Focus() = 0;
  virtual bool HasFocus() const = 0;
  virtual void Invalidate(const Rect& clientRect) = 0;
  virtual void SetCursor(CursorType cursor) = 0;
  // The tooltip of what is under the mouse now; "" for none. The host shows
  // it after the mouse has rested a moment.
  virtual void SetToolTip(const std::wstring& text) = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  // Starts moving the window with the mouse (a press in the caption band).
  virtual void BeginMoveDrag(Point screenPoint) = 0;
  // Takes or releases the mouse pointer grab for a pressed control.
  virtual void SetMouseCapture(bool capture) = 0;
};

class HostPlatform {
 public:
  HostPlatform() = default;
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;
  virtual ~HostPlatform() = default;

  // A hidden native window for `window`; `owner` may be null.
  virtual std::unique_ptr<WindowHost> CreateHost(Window* window, Window* owner) = 0;
  // The work area (the screen less panels) of the monitor nearest to
  // `nearRect`, in screen pixels.
  virtual Rect GetWorkArea(const Rect& nearRect) = 0;
  // The screen's effective DPI (96 at 100 %).
  virtual int GetScreenDpi() = 0;

  // The clipboard's text: the desktop's clipboard on the GTK host, a text
  // of the process's own here (the headless host). RequestClipboardText
  // calls `done` once, on thread 0 and never inside the call, with the
  // text ("" when the clipboard holds none); at once when thread 0 has no
  // loop.
  virtual void SetClipboardText(const std::wstring& text);
  virtual void RequestClipboardText(std::function<void(std::wstring text)> done);

 private:
  std::wstring clipboard_;
};

// Replaces the platform (the old one is destroyed; windows it hosts must be
// gone). Null restores the headless platform.
void SetHostPlatform(std::unique_ptr<HostPlatform> platform);
HostPlatform& GetHostPlatform();

}  // namespace ui
