// The headless host: kit windows without a display. A window's host keeps
// its bounds, visibility, enabled and focus state and the area waiting to
// be painted; RenderWindow paints the window into an image surface. Tests
// send synthetic input through the Send* helpers, which go the way the GTK
// host's events go (through the window's OnHost* members).
//
//   ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>(ui::Rect{0, 0, 1920, 1040}));
//   window->Create(nullptr, L"Main");
//   window->ShowWindow();
//   ui::SendClick(*window, {40, 12});
//   ui::SurfacePtr image = ui::RenderWindow(*window);
//   uint32_t argb = ui::PixelAt(image.get(), 40, 12);
//   ui::RenderToPng(*window, "/tmp/main.png");
//
// Thread rules: Runs on thread 0.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/window.h"
#include "platform/ui/window_host.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class HeadlessHost;

class HeadlessPlatform : public HostPlatform {
 public:
  explicit HeadlessPlatform(const Rect& workArea = Rect{0, 0, 1920, 1040}, int dpi = 96);
  ~HeadlessPlatform() override;

  std::unique_ptr<WindowHost> CreateHost(Window* window, Window* owner) override;
  Rect GetWorkArea(const Rect& nearRect) override;
  int GetScreenDpi() override { return dpi_; }

  void set_work_area(const Rect& rc) { workArea_ = rc; }
  // The host that has the keyboard focus, or null.
  HeadlessHost* focused() const { return focused_; }

 private:
  friend class HeadlessHost;
  void SetFocused(HeadlessHost* host);

  Rect workArea_;
  int dpi_;
  HeadlessHost* focused_ = nullptr;
};

class HeadlessHost : public WindowHost {
 public:
  HeadlessHost(HeadlessPlatform* platform, Window* window, Window* owner, os::WindowHandle handle);
  ~HeadlessHost() override;

  os::WindowHandle GetHandle() const override { return handle_; }
  void SetBounds(const Rect& screenRect) override;
  Rect GetBounds() const override { return bounds_; }
  void Show(bool show, bool activate) override;
  bool IsVisible() const override { return visible_; }
  void Minimize() override { minimized_ = true; }
  bool IsMinimized() const override { return minimized_; }
  bool SetIcon(const std::vector<uint8_t>& png) override;
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const override { return enabled_; }
  void Focus() override;
  bool HasFocus() const override;
  void Invalidate(const Rect& clientRect) override { invalid_ = invalid_.Union(clientRect); }
  void SetCursor(CursorType cursor) override { cursor_ = cursor; }
  void SetToolTip(const std::wstring& text) override { tooltip_ = text; }
  void SetTitle(const std::wstring& title) override { title_ = title; }
  void BeginMoveDrag(Point screenPoint) override;
  void SetMouseCapture(bool capture) override { captured_ = capture; }

  // What tests look at.
  const std::wstring& title() const { return title_; }
  CursorType cursor() const { return cursor_; }
  const std::wstring& tooltip() const { return tooltip_; }
  int move_drags() const { return moveDrags_; }
  Point last_drag_point() const { return lastDrag_; }
  bool captured() const { return captured_; }
  const Rect& invalid_rect() const { return invalid_; }
  void clear_invalid() { invalid_ = Rect{}; }
  Window* owner() const { return owner_; }
  // The size of the last icon set (0 x 0 when none).
  Size icon_size() const { return iconSize_; }

 private:
  friend class HeadlessPlatform;
  HeadlessPlatform* platform_;
  Window* window_;
  Window* owner_;
  os::WindowHandle handle_;
  Rect bounds_;
  bool visible_ = false;
  bool minimized_ = false;
  Size iconSize_;
  bool enabled_ = true;
  CursorType cursor_ = CursorType::kArrow;
  std::wstring tooltip_;
  std::wstring title_;
  Rect invalid_;
  int moveDrags_ = 0;
  Point lastDrag_;
  bool captured_ = false;
};

// The headless host of a window; null when it has none or another kind.
HeadlessHost* HeadlessHostOf(const Window& window);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The window's client area painted into a new ARGB32 image surface (null
// when the window has no size).
SurfacePtr RenderWindow(Window& window);
bool RenderToPng(Window& window, const std::string& path);
// The pixel at (x, y) as non-premultiplied ARGB; 0 outside the surface.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y);

// Synthetic input in client pixels.
void SendMouseMove(Window& window, Point pt, uint32_t modifiers = 0);
void SendButtonDown(Window& window, Point pt, int button = 1, uint32_t modifiers = 0);
void SendButtonUp(Window& window, Point pt, int button = 1, uint32_t modifiers = 0);
// Move, press and release at pt.
void SendClick(Window& window, Point pt, int button = 1);
void SendDoubleClick(Window& window, Point pt);
void SendWheel(Window& window, Point pt, int delta);
void SendKey(Window& window, int key, uint32_t modifiers = 0);
void SendText(Window& window, std::wstring_view text);

}  // namespace ui
