// The GTK host: each kit window is one undecorated GTK top-level window
// (with an RGBA visual where the screen has one) holding one drawing area
// that the kit paints with Cairo. GDK runs on its X11 backend, so a
// window's handle is its X window id: it carries the window's class name
// as its WM_CLASS, and window messages and copy-data that other X clients
// send to it (platform/x11/x11_messages.h) reach the window's
// HandleMessage.
//
//   std::unique_ptr<ui::GtkPlatform> gtk = ui::GtkPlatform::Create();   // thread 0
//   if (!gtk) return;                                                    // no X server
//   ui::SetHostPlatform(std::move(gtk));
//   window->Create(nullptr, L"Main");     // a GTK window with an X id now
//   os::WindowHandle xid = window->GetHWND();
//
// Input goes to the window's OnHost* members: pointer motion, buttons (1
// left, 3 right; a double click is a second press within GTK's
// double-click time and distance, as the system reports one), the wheel
// (120 per notch, positive away from the user), keys as the kit's key
// codes, and typed text through GTK's input method. A press in the
// caption band moves the window (the window asks for it through
// BeginMoveDrag).
//
// Drawing: the window paints its frame (Window::OnPaint) and the host
// copies it, alpha included, into the RGBA window. Where the screen has no
// compositor (gdk_screen_is_composited is false: Xvfb, some desktops) the
// alpha blends with nothing and translucent pixels would show black, so a
// window that expanded over its owner (a dialog's dimmed backdrop) is drawn
// over the owner's last painted frame instead (and, when the owner expanded
// over its own owner, over that one's first), and a repaint of the owner
// repaints the windows expanded over it.
//
// Messages from other processes are posted to the window (HandleMessage
// runs in a later task on thread 0, weakly bound to the window; at once
// when thread 0 has no loop). A copy-data block arrives as message
// os::kCopyDataMessage with wparam the sender's window and lparam the
// address of an os::CopyData, valid during that call only.
//
// Thread rules: Runs on thread 0, the thread that starts GTK and runs its
// main loop (GlibMessageLoop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/window.h"
#include "platform/ui/window_host.h"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkCursor GdkCursor;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class GtkHost;

// Starts GTK on the calling thread with GDK's X11 backend on $DISPLAY, once
// per process (later calls answer as the first did). False when there is
// no X server to use. GtkPlatform::Create and the browser engine start GTK
// through it.
bool StartGtkOnX11();

class GtkPlatform : public HostPlatform {
 public:
  // Starts GTK on the calling thread with GDK's X11 backend (once per
  // process) on $DISPLAY. Null when there is no X server to use.
  static std::unique_ptr<GtkPlatform> Create();
  ~GtkPlatform() override;

  std::unique_ptr<WindowHost> CreateHost(Window* window, Window* owner) override;
  Rect GetWorkArea(const Rect& nearRect) override;
  int GetScreenDpi() override;
  // The desktop's CLIPBOARD selection.
  void SetClipboardText(const std::wstring& text) override;
  void RequestClipboardText(std::function<void(std::wstring text)> done) override;

  GdkDisplay* display() const { return display_; }
  // Whether a compositor blends the screen's windows.
  bool IsComposited() const;
  // The cursor shown for `type`; owned by the platform.
  GdkCursor* GetCursor(CursorType type);

  // Only Create() constructs; the key keeps the constructor out of reach.
  struct PassKey {
    explicit PassKey() = default;
  };
  GtkPlatform(PassKey, GdkDisplay* display);

 private:
  friend class GtkHost;
  GdkDisplay* display_;
  GdkCursor* cursors_[3] = {};
  std::vector<GtkHost*> hosts_;  // every host alive, for repaints over owners
};

// How presses become single and double clicks: a press of the same button
// within `maxMs` of the previous one and within `maxDistance` pixels of
// it on both axes is a double click; the press after a double click starts
// over. Pure.
class ClickTracker {
 public:
  ClickTracker(int maxMs, int maxDistance) : maxMs_(maxMs), maxDistance_(maxDistance) {}
  // `timeMs` is the event time (wraps around like X timestamps).
  bool IsDoubleClick(uint32_t timeMs, Point pt, int button);

 private:
  int maxMs_;
  int maxDistance_;
  bool haveLast_ = false;
  uint32_t lastTime_ = 0;
  Point lastPt_;
  int lastButton_ = 0;
};

// The kit's key code for a GDK key value; 0 for keys the kit has no code
// for. Letters map to their upper-case code whatever the case.
int KeyCodeFromKeyval(unsigned keyval);
// The kit's Modifier bits of a GDK modifier state.
uint32_t ModifiersFromState(unsigned state);

class GtkHost : public WindowHost {
 public:
  // Makes the GTK window (realized, hidden) for `window`, over `owner`'s
  // when it has a GTK host. REQUIRES: `window` outlives the host.
  GtkHost(GtkPlatform* platform, Window* window, Window* owner);
  ~GtkHost() override;

  os::WindowHandle GetHandle() const override { return xid_; }
  void SetBounds(const Rect& screenRect) override;
  Rect GetBounds() const override { return bounds_; }
  void Show(bool show, bool activate) override;
  bool IsVisible() const override;
  void Minimize() override;
  bool IsMinimized() const override { return minimized_; }
  bool SetIcon(const std::vector<uint8_t>& png) override;
  void SetEnabled(bool enabled) override;
  bool IsEnabled() const override { return enabled_; }
  void Focus() override;
  bool HasFocus() const override;
  void Invalidate(const Rect& clientRect) override;
  void SetCursor(CursorType cursor) override;
  void SetToolTip(const std::wstring& text) override;
  void SetTitle(const std::wstring& title) override;
  void BeginMoveDrag(Point screenPoint) override;
  void SetMouseCapture(bool capture) override;

  GtkWidget* toplevel() const { return toplevel_; }
  GtkWidget* drawing_area() const { return area_; }
  // The GtkOverlay over the drawing area: child widgets added to it are
  // drawn over the kit's pixels, placed by their margins.
  GtkWidget* overlay() const { return overlay_; }

 private:
  struct Handlers;
  friend struct Handlers;

  // A token that handlers check after calling into the window: the window
  // may destroy its host while handling an event.
  std::weak_ptr<int> AliveToken() const { return alive_; }
  void OnConfigure(const Rect& screenRect);
  // Paints the window's dirty part into the widget's cr.
  void Draw(cairo_t* cr, const Rect& dirty);
  // The windows this one lies over where no compositor blends, nearest
  // first: each owner it expanded over (a dialog over a dialog over the main
  // window has both below it), each keeping its frame (RetainFrame) to be
  // drawn under this window. Empty when a compositor blends or this window
  // did not expand over a GTK owner.
  std::vector<Window*> Backdrop() const;
  // Without a compositor a top-level window is cut to the card inside its
  // shadow (the shadow's translucent pixels would show black); with one it
  // has no shape.
  void UpdateShape();
  // Without a compositor: the expanded windows over this one repaint the
  // part of it they show.
  void InvalidateDialogsOver(const Rect& dirty);
  void DeliverMessage(uint32_t message, int64_t wparam, int64_t lparam);

  GtkPlatform* platform_;
  Window* window_;
  GtkWidget* toplevel_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkIMContext* im_ = nullptr;
  os::WindowHandle xid_ = os::kNoWindow;
  Rect bounds_;
  bool enabled_ = true;
  bool minimized_ = false;
  bool captured_ = false;
  CursorType cursor_ = CursorType::kArrow;
  std::wstring tooltip_;
  ClickTracker clicks_;
  double scrollRest_ = 0;  // smooth scrolling below one wheel unit
  int dragButton_ = 1;     // the button of the press being handled
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The GTK host of a window; null when it has none or another kind.
GtkHost* GtkHostOf(const Window& window);

}  // namespace ui
