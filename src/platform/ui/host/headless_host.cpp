/*
 * Stands in for a windowing system by keeping window state in memory: a host records what it is
 * told and reports size and focus changes back to its Window. The hosts of one platform share its
 * focused_ pointer, which SetFocused moves between them. RenderWindow paints a window into a Cairo
 * surface that PixelAt and RenderToPng read, and the Send helpers call the window's input handlers
 * directly, so those have run when a helper returns.
 */
#include "platform/ui/host/headless_host.h"

#include <cairo.h>

#include "platform/base/thread_check.h"
#include "platform/ui/image.h"

namespace ui {

namespace {
// Made-up handles, unlike X ids (which are far below this).
os::WindowHandle g_next_handle = 0x7F000001;
}  // namespace

HeadlessPlatform::HeadlessPlatform(const Rect& workArea, int dpi) : workArea_(workArea), dpi_(dpi) {
  NBASE_CHECK_THREAD(0);
}

HeadlessPlatform::~HeadlessPlatform() = default;

std::unique_ptr<WindowHost> HeadlessPlatform::CreateHost(Window* window, Window* owner) {
  NBASE_CHECK_THREAD(0);
  return std::make_unique<HeadlessHost>(this, window, owner, g_next_handle++);
}

Rect HeadlessPlatform::GetWorkArea(const Rect& /*nearRect*/) {
  NBASE_CHECK_THREAD(0);
  return workArea_;
}

// focused_ changes before either window is told, so HasFocus already gives the new answer inside
// OnHostFocus. The loser hears first, then the winner; null just takes the focus away.
void HeadlessPlatform::SetFocused(HeadlessHost* host) {
  if (focused_ == host) return;
  HeadlessHost* old = focused_;
  focused_ = host;
  if (old) old->window_->OnHostFocus(false);
  if (host) host->window_->OnHostFocus(true);
}

HeadlessHost::HeadlessHost(HeadlessPlatform* platform, Window* window, Window* owner, os::WindowHandle handle)
    : platform_(platform), window_(window), owner_(owner), handle_(handle) {
  NBASE_CHECK_THREAD(0);
}

// Clears the focus without calling OnHostFocus, so that the next SetFocused does not reach for a
// destroyed host. The platform has to outlive its hosts, since platform_ is a plain pointer used
// here.
HeadlessHost::~HeadlessHost() {
  NBASE_CHECK_THREAD(0);
  if (platform_->focused_ == this) platform_->focused_ = nullptr;
}

void HeadlessHost::SetBounds(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  bool resized = rc.width() != bounds_.width() || rc.height() != bounds_.height();
  bounds_ = rc;
  // Only a new size is reported: moving a 200 x 100 window calls nothing. bounds_ is already set,
  // so a handler that asks for GetBounds sees the new rectangle.
  if (resized) window_->OnHostResize(Size{rc.width(), rc.height()});
}

void HeadlessHost::Show(bool show, bool activate) {
  NBASE_CHECK_THREAD(0);
  visible_ = show;
  if (show) minimized_ = false;
  // Has to follow the assignment of visible_, because Focus ignores a hidden host.
  if (show && activate) Focus();
  if (!show && HasFocus()) platform_->SetFocused(nullptr);
}

bool HeadlessHost::SetIcon(const std::vector<uint8_t>& png) {
  NBASE_CHECK_THREAD(0);
  std::shared_ptr<Image> image =
      Image::Decode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (!image) return false;
  iconSize_ = Size{image->width(), image->height()};
  return true;
}

void HeadlessHost::Focus() {
  NBASE_CHECK_THREAD(0);
  if (visible_) platform_->SetFocused(this);
}

bool HeadlessHost::HasFocus() const {
  NBASE_CHECK_THREAD(0);
  return platform_->focused_ == this;
}

void HeadlessHost::BeginMoveDrag(Point screenPoint) {
  NBASE_CHECK_THREAD(0);
  ++moveDrags_;
  lastDrag_ = screenPoint;
}

HeadlessHost* HeadlessHostOf(const Window& window) { return dynamic_cast<HeadlessHost*>(window.host()); }

void SurfaceDeleter::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }

SurfacePtr RenderWindow(Window& window) {
  Rect client = window.GetClientRect();
  if (client.IsEmpty()) return nullptr;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.width(), client.height()));
  // Cairo reports a failed creation through an error surface, not a null pointer; the SurfacePtr
  // releases that one too.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  window.Paint(cr, client);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  if (HeadlessHost* host = HeadlessHostOf(window)) host->clear_invalid();
  return surface;
}

bool RenderToPng(Window& window, const std::string& path) {
  SurfacePtr surface = RenderWindow(window);
  return surface && cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  if (!surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
      y >= cairo_image_surface_get_height(surface)) {
    return 0;
  }
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // Rows are stride bytes apart, which can be more than width * 4. A pixel is a native-endian
  // 32-bit value with alpha in the top byte.
  uint32_t p = *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4);
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  // Undoes the premultiplication with rounding: alpha 128 and stored 64 give (64 * 255 + 64) / 128
  // = 128. The cap at 255 covers a channel stored larger than its alpha; alpha 0 has already
  // returned, as it would divide by zero.
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

void SendMouseMove(Window& window, Point pt, uint32_t modifiers) { window.OnHostMouseMove(pt, modifiers); }

void SendButtonDown(Window& window, Point pt, int button, uint32_t modifiers) {
  window.OnHostButtonDown(pt, button, false, modifiers);
}

void SendButtonUp(Window& window, Point pt, int button, uint32_t modifiers) {
  window.OnHostButtonUp(pt, button, modifiers);
}

void SendClick(Window& window, Point pt, int button) {
  window.OnHostMouseMove(pt, 0);
  window.OnHostButtonDown(pt, button, false, 0);
  window.OnHostButtonUp(pt, button, 0);
}

// One move, two presses and two releases in all; only the second press carries the double-click
// flag.
void SendDoubleClick(Window& window, Point pt) {
  SendClick(window, pt);
  window.OnHostButtonDown(pt, 1, true, 0);
  window.OnHostButtonUp(pt, 1, 0);
}

void SendWheel(Window& window, Point pt, int delta) { window.OnHostMouseWheel(pt, delta, 0); }

void SendKey(Window& window, int key, uint32_t modifiers) {
  window.OnHostKeyDown(key, modifiers);
  window.OnHostKeyUp(key, modifiers);
}

void SendText(Window& window, std::wstring_view text) { window.OnHostText(text); }

}  // namespace ui
