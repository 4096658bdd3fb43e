#include "platform/ui/host/gtk_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_messages.h"

namespace ui {

namespace {

constexpr int kWheelDelta = 120;

int ClickSetting(const char* name, int fallback) {
  int value = fallback;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, name, &value, nullptr);
  return value;
}

Point EventPoint(double x, double y) {
  return Point{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

}  // namespace

// ---------------------------------------------------------------------------
// Input translation.

bool ClickTracker::IsDoubleClick(uint32_t timeMs, Point pt, int button) {
  bool isDouble = haveLast_ && button == lastButton_ &&
                   static_cast<uint32_t>(timeMs - lastTime_) <= static_cast<uint32_t>(maxMs_) &&
                   std::abs(pt.x - lastPt_.x) <= maxDistance_ && std::abs(pt.y - lastPt_.y) <= maxDistance_;
  // After a double click the next press is a single one again.
  haveLast_ = !isDouble;
  lastTime_ = timeMs;
  lastPt_ = pt;
  lastButton_ = button;
  return isDouble;
}

int KeyCodeFromKeyval(unsigned keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return kKeyA + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return kKeyA + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return 0x30 + static_cast<int>(keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + static_cast<int>(keyval - GDK_KEY_KP_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return 0x70 + static_cast<int>(keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_BackSpace: return kKeyBack;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return kKeyTab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return kKeyReturn;
    case GDK_KEY_Escape: return kKeyEscape;
    case GDK_KEY_space: return 0x20;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return 0x21;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return 0x22;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return kKeyEnd;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return kKeyHome;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return kKeyLeft;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return kKeyUp;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return kKeyRight;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return kKeyDown;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return 0x2D;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return kKeyDelete;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return 0x12;
    default: return 0;
  }
}

uint32_t ModifiersFromState(unsigned state) {
  uint32_t mods = 0;
  if (state & GDK_SHIFT_MASK) mods |= kModShift;
  if (state & GDK_CONTROL_MASK) mods |= kModControl;
  if (state & GDK_MOD1_MASK) mods |= kModAlt;
  return mods;
}

namespace {

// The kit's code of a key event; a key whose value has none in the active
// layout (a letter of another script) is looked up in the first layout, as
// the system's key codes name the key rather than the character.
int KeyCodeOf(const GdkEventKey* event) {
  int key = KeyCodeFromKeyval(event->keyval);
  if (key != 0) return key;
  guint base = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0), 0,
                                          &base, nullptr, nullptr, nullptr)) {
    key = KeyCodeFromKeyval(base);
  }
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------
// The platform.

bool StartGtkOnX11() {
  static bool backendSet = false;
  if (!backendSet) {
    // The handle of a window must be an X window id.
    gdk_set_allowed_backends("x11");
    backendSet = true;
  }
  // GDK grabs the server while it opens its display: no other thread may
  // be opening a connection then (see os::X11ConnectionLock).
  std::lock_guard<std::mutex> lock(os::X11ConnectionLock());
  return gtk_init_check(nullptr, nullptr);
}

std::unique_ptr<GtkPlatform> GtkPlatform::Create() {
  NBASE_CHECK_THREAD(0);
  if (!StartGtkOnX11()) return nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  // The kit scales by the DPI itself: one kit pixel is one screen pixel.
  gdk_x11_display_set_window_scale(display, 1);
  // GDK took over Xlib's error handlers when it opened its display; the
  // launcher's own connections need theirs back (they hand GDK's errors on).
  os::InstallX11ErrorHandlers();
  return std::make_unique<GtkPlatform>(PassKey(), display);
}

GtkPlatform::GtkPlatform(PassKey, GdkDisplay* display) : display_(display) {
  NBASE_CHECK_THREAD(0);
}

bool GtkPlatform::IsComposited() const {
  NBASE_CHECK_THREAD(0);
  return gdk_screen_is_composited(gdk_display_get_default_screen(display_)) != FALSE;
}

GtkPlatform::~GtkPlatform() {
  // No thread check: the kit's platform is process-wide and may go at exit,
  // after thread 0 has ended.
  for (GdkCursor*& cursor : cursors_) {
    if (cursor) g_object_unref(cursor);
    cursor = nullptr;
  }
}

std::unique_ptr<WindowHost> GtkPlatform::CreateHost(Window* window, Window* owner) {
  NBASE_CHECK_THREAD(0);
  return std::make_unique<GtkHost>(this, window, owner);
}

Rect GtkPlatform::GetWorkArea(const Rect& nearRect) {
  NBASE_CHECK_THREAD(0);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display_, nearRect.left + nearRect.width() / 2,
                                                         nearRect.top + nearRect.height() / 2);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display_);
  if (monitor == nullptr) return Rect{0, 0, 1920, 1040};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return Rect{area.x, area.y, area.x + area.width, area.y + area.height};
}

int GtkPlatform::GetScreenDpi() {
  NBASE_CHECK_THREAD(0);
  double dpi = gdk_screen_get_resolution(gdk_display_get_default_screen(display_));
  return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

void GtkPlatform::SetClipboardText(const std::wstring& text) {
  NBASE_CHECK_THREAD(0);
  gtk_clipboard_set_text(gtk_clipboard_get_for_display(display_, GDK_SELECTION_CLIPBOARD), os::WideToUtf8(text).c_str(),
                         -1);
}

void GtkPlatform::RequestClipboardText(std::function<void(std::wstring text)> done) {
  NBASE_CHECK_THREAD(0);
  // GTK answers on thread 0's loop, or at once when this process owns the
  // clipboard; either way the answer is handed on as a task of its own.
  auto* pending = new std::function<void(std::wstring)>(std::move(done));
  gtk_clipboard_request_text(
      gtk_clipboard_get_for_display(display_, GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<std::function<void(std::wstring)>> answer(static_cast<std::function<void(std::wstring)>*>(data));
        std::wstring value = text != nullptr ? os::Utf8ToWide(text) : std::wstring();
        auto deliver = [answer = std::move(*answer), value = std::move(value)]() mutable { answer(std::move(value)); };
        if (!nbase::ThreadRegistry::PostTask(0, deliver)) deliver();
      },
      pending);
}

GdkCursor* GtkPlatform::GetCursor(CursorType type) {
  NBASE_CHECK_THREAD(0);
  int index = static_cast<int>(type);
  if (index < 0 || index >= 3) index = 0;
  if (!cursors_[index]) {
    static const char* const kNames[] = {"default", "pointer", "text"};
    cursors_[index] = gdk_cursor_new_from_name(display_, kNames[index]);
  }
  return cursors_[index];
}

// ---------------------------------------------------------------------------
// Event handlers: GTK's C callbacks, each checking after every call into
// the window whether the host still exists.

struct GtkHost::Handlers {
  static GtkHost* Host(gpointer data) { return static_cast<GtkHost*>(data); }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return TRUE;
    Host(data)->Draw(cr, Rect{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height});
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    Host(data)->window_->OnHostMouseMove(EventPoint(event->x, event->y), ModifiersFromState(event->state));
    return TRUE;
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    GtkHost* host = Host(data);
    // GTK's own double-click events follow a second press we handle already.
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    if (event->button != 1 && event->button != 3) return TRUE;
    if (!gtk_widget_has_focus(host->area_)) gtk_widget_grab_focus(host->area_);
    Point pt = EventPoint(event->x, event->y);
    bool doubleClick = host->clicks_.IsDoubleClick(event->time, pt, static_cast<int>(event->button));
    host->dragButton_ = static_cast<int>(event->button);
    host->window_->OnHostButtonDown(pt, static_cast<int>(event->button), doubleClick,
                                    ModifiersFromState(event->state));
    return TRUE;
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != 1 && event->button != 3) return TRUE;
    Host(data)->window_->OnHostButtonUp(EventPoint(event->x, event->y), static_cast<int>(event->button),
                                        ModifiersFromState(event->state));
    return TRUE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    GtkHost* host = Host(data);
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) {
      delta = kWheelDelta;
    } else if (event->direction == GDK_SCROLL_DOWN) {
      delta = -kWheelDelta;
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
      // Touchpads scroll in fractions of a notch; whole units go on.
      host->scrollRest_ -= event->delta_y * kWheelDelta;
      delta = static_cast<int>(host->scrollRest_);
      host->scrollRest_ -= delta;
    }
    if (delta != 0) {
      host->window_->OnHostMouseWheel(EventPoint(event->x, event->y), delta, ModifiersFromState(event->state));
    }
    return TRUE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    if (event->mode == GDK_CROSSING_NORMAL && event->detail != GDK_NOTIFY_INFERIOR) {
      Host(data)->window_->OnHostMouseLeave();
    }
    return FALSE;
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    GtkHost* host = Host(data);
    std::weak_ptr<int> alive = host->AliveToken();
    // The key first, then the text it types, as the system orders them.
    if (int key = KeyCodeOf(event)) {
      host->window_->OnHostKeyDown(key, ModifiersFromState(event->state));
      if (alive.expired()) return TRUE;
    }
    // The input method's candidate window opens at the focused control.
    if (Control* focus = host->window_->GetFocusControl()) {
      Rect rc = focus->GetPos();
      GdkRectangle area{rc.left, rc.top, rc.width(), rc.height()};
      gtk_im_context_set_cursor_location(host->im_, &area);
    }
    gtk_im_context_filter_keypress(host->im_, event);
    return TRUE;
  }

  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
    GtkHost* host = Host(data);
    std::weak_ptr<int> alive = host->AliveToken();
    gtk_im_context_filter_keypress(host->im_, event);
    if (alive.expired()) return TRUE;
    if (int key = KeyCodeOf(event)) host->window_->OnHostKeyUp(key, ModifiersFromState(event->state));
    return TRUE;
  }

  static void OnCommit(GtkIMContext*, gchar* text, gpointer data) {
    if (text != nullptr && *text != '\0') Host(data)->window_->OnHostText(os::Utf8ToWide(text));
  }

  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    GtkHost* host = Host(data);
    gtk_im_context_focus_in(host->im_);
    host->window_->OnHostFocus(true);
    return FALSE;
  }

  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
    GtkHost* host = Host(data);
    gtk_im_context_focus_out(host->im_);
    host->window_->OnHostFocus(false);
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // The window decides; GTK never destroys it by itself.
    Host(data)->window_->OnHostCloseRequest();
    return TRUE;
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    Host(data)->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    Host(data)->OnConfigure(Rect{event->x, event->y, event->x + event->width, event->y + event->height});
    return FALSE;
  }

  // Window messages from other X clients arrive as ClientMessage events on
  // GDK's connection, before GDK translates them.
  static GdkFilterReturn ClientMessageFilter(GdkXEvent* native, GdkEvent*, gpointer data) {
    const XEvent* xevent = static_cast<const XEvent*>(native);
    if (xevent->type != ClientMessage) return GDK_FILTER_CONTINUE;
    GtkHost* host = Host(data);
    Display* display = GDK_DISPLAY_XDISPLAY(host->platform_->display());
    std::optional<os::WindowMessage> message = os::ParseWindowMessageEvent(display, *xevent);
    if (!message) return GDK_FILTER_CONTINUE;
    if (message->message != os::kCopyDataMessage) {
      host->DeliverMessage(message->message, message->wparam, message->lparam);
      return GDK_FILTER_REMOVE;
    }
    // The bytes are taken out of the sender's property now; the window
    // sees them in its own task.
    std::optional<os::CopyData> copy = os::TakeCopyData(display, *message);
    if (!copy) return GDK_FILTER_REMOVE;
    auto shared = std::make_shared<os::CopyData>(std::move(*copy));
    Window* window = host->window_;
    auto deliver = window->ToWeakCallback([window, shared] {
      window->SendMessage(os::kCopyDataMessage, static_cast<int64_t>(shared->sender),
                          reinterpret_cast<int64_t>(shared.get()));
    });
    if (nbase::ThreadRegistry::GetLoop(0) && nbase::ThreadRegistry::CurrentThreadId() == 0) {
      nbase::ThreadRegistry::PostTask(0, std::move(deliver));
    } else {
      deliver();
    }
    return GDK_FILTER_REMOVE;
  }
};

// ---------------------------------------------------------------------------
// The host.

GtkHost::GtkHost(GtkPlatform* platform, Window* window, Window* owner)
    : platform_(platform),
      window_(window),
      clicks_(ClickSetting("gtk-double-click-time", 400), ClickSetting("gtk-double-click-distance", 5)) {
  NBASE_CHECK_THREAD(0);
  platform_->hosts_.push_back(this);
  toplevel_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(toplevel_);
  gtk_window_set_decorated(gw, FALSE);
  // The kit paints every pixel, transparent ones included.
  gtk_widget_set_app_paintable(toplevel_, TRUE);
  GdkScreen* screen = gdk_display_get_default_screen(platform->display());
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(toplevel_, rgba);
  if (owner != nullptr) {
    if (GtkHost* ownerHost = GtkHostOf(*owner)) gtk_window_set_transient_for(gw, GTK_WINDOW(ownerHost->toplevel_));
  }

  area_ = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_set_app_paintable(area_, TRUE);
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
  // The drawing area sits in an overlay, so native child widgets (the web
  // view) can be placed over the kit's pixels.
  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay_), area_);
  gtk_container_add(GTK_CONTAINER(toplevel_), overlay_);
  gtk_widget_show(area_);
  gtk_widget_show(overlay_);

  g_signal_connect(area_, "draw", G_CALLBACK(&Handlers::OnDraw), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&Handlers::OnMotion), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(&Handlers::OnButtonPress), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(&Handlers::OnButtonRelease), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(&Handlers::OnScroll), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(&Handlers::OnLeave), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(&Handlers::OnKeyPress), this);
  g_signal_connect(area_, "key-release-event", G_CALLBACK(&Handlers::OnKeyRelease), this);
  g_signal_connect(toplevel_, "focus-in-event", G_CALLBACK(&Handlers::OnFocusIn), this);
  g_signal_connect(toplevel_, "focus-out-event", G_CALLBACK(&Handlers::OnFocusOut), this);
  g_signal_connect(toplevel_, "delete-event", G_CALLBACK(&Handlers::OnDelete), this);
  g_signal_connect(toplevel_, "configure-event", G_CALLBACK(&Handlers::OnConfigure), this);
  g_signal_connect(toplevel_, "window-state-event", G_CALLBACK(&Handlers::OnWindowState), this);

  // Realized now, so the window has its X id from the start.
  gtk_widget_realize(area_);
  gtk_widget_grab_focus(area_);
  GdkWindow* gdkWindow = gtk_widget_get_window(toplevel_);
  xid_ = gdk_x11_window_get_xid(gdkWindow);
  gdk_window_add_filter(gdkWindow, &Handlers::ClientMessageFilter, this);

  // Other processes find the window by its class.
  std::string className = os::WideToUtf8(window->GetWindowClassName());
  XClassHint hint;
  hint.res_name = className.data();
  hint.res_class = className.data();
  XSetClassHint(GDK_DISPLAY_XDISPLAY(platform->display()), xid_, &hint);

  im_ = gtk_im_multicontext_new();
  gtk_im_context_set_client_window(im_, gtk_widget_get_window(area_));
  // The input method shows its own composition window.
  gtk_im_context_set_use_preedit(im_, FALSE);
  g_signal_connect(im_, "commit", G_CALLBACK(&Handlers::OnCommit), this);
}

GtkHost::~GtkHost() {
  NBASE_CHECK_THREAD(0);
  std::erase(platform_->hosts_, this);
  alive_.reset();
  g_signal_handlers_disconnect_by_data(im_, this);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_signal_handlers_disconnect_by_data(toplevel_, this);
  if (GdkWindow* gdkWindow = gtk_widget_get_window(toplevel_)) {
    gdk_window_remove_filter(gdkWindow, &Handlers::ClientMessageFilter, this);
  }
  if (captured_) SetMouseCapture(false);
  gtk_im_context_set_client_window(im_, nullptr);
  g_object_unref(im_);
  gtk_widget_destroy(toplevel_);
}

std::vector<Window*> GtkHost::Backdrop() const {
  std::vector<Window*> under;
  if (platform_->IsComposited()) return under;
  // The owners this window lies over, nearest first: each expanded window
  // adds the one it expanded over. Each keeps its frame while it is shown
  // under another window.
  for (const Window* w = window_; w->IsExpanded();) {
    Window* owner = w->GetOwner();
    if (owner == nullptr || GtkHostOf(*owner) == nullptr || owner->RetainFrame() == nullptr) break;
    under.push_back(owner);
    w = owner;
  }
  return under;
}

void GtkHost::Draw(cairo_t* cr, const Rect& dirty) {
  const std::vector<Window*> under = Backdrop();
  if (under.empty() && !window_->NeedsFrame()) {
    window_->Paint(cr, dirty);
    InvalidateDialogsOver(dirty);
    return;
  }
  cairo_surface_t* frame = window_->OnPaint(dirty);
  if (frame == nullptr) return;
  cairo_save(cr);
  cairo_rectangle(cr, dirty.left, dirty.top, dirty.width(), dirty.height());
  cairo_clip(cr);
  // No compositor blends this window with what lies under it: the owners
  // it covers are drawn first, as last painted, from the farthest one in,
  // and the frame over them.
  const Rect mine = window_->GetWindowRect();
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (auto it = under.rbegin(); it != under.rend(); ++it) {
    const Rect theirs = (*it)->GetWindowRect();
    cairo_set_source_surface(cr, (*it)->GetLastFrame(), theirs.left - mine.left, theirs.top - mine.top);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  InvalidateDialogsOver(dirty);
}

void GtkHost::InvalidateDialogsOver(const Rect& dirty) {
  if (platform_->IsComposited()) return;
  // Windows drawn over this one's frame show the new pixels too.
  Rect mine = window_->GetWindowRect();
  for (GtkHost* other : platform_->hosts_) {
    if (other == this || other->window_->GetOwner() != window_ || !other->window_->IsExpanded() ||
        !other->IsVisible()) {
      continue;
    }
    Rect theirs = other->window_->GetWindowRect();
    Rect r = dirty;
    r.Offset(mine.left - theirs.left, mine.top - theirs.top);
    other->Invalidate(r.Intersect(other->window_->GetClientRect()));
  }
}

void GtkHost::SetBounds(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  bool resized = rc.width() != bounds_.width() || rc.height() != bounds_.height();
  bounds_ = rc;
  gtk_window_move(GTK_WINDOW(toplevel_), rc.left, rc.top);
  gtk_window_resize(GTK_WINDOW(toplevel_), std::max(1, rc.width()), std::max(1, rc.height()));
  if (resized) {
    UpdateShape();
    window_->OnHostResize(Size{rc.width(), rc.height()});
  }
}

void GtkHost::OnConfigure(const Rect& rc) {
  // What the server (or the window manager) made of our requests, and
  // moves the user made by dragging.
  bool resized = rc.width() != bounds_.width() || rc.height() != bounds_.height();
  bounds_ = rc;
  if (resized) {
    UpdateShape();
    window_->OnHostResize(Size{rc.width(), rc.height()});
  }
}

void GtkHost::Show(bool show, bool activate) {
  NBASE_CHECK_THREAD(0);
  if (!show) {
    gtk_widget_hide(toplevel_);
    return;
  }
  gtk_window_set_focus_on_map(GTK_WINDOW(toplevel_), activate ? TRUE : FALSE);
  if (minimized_) gtk_window_deiconify(GTK_WINDOW(toplevel_));
  UpdateShape();
  gtk_widget_show(toplevel_);
  if (activate) Focus();
}

void GtkHost::UpdateShape() {
  GdkWindow* gdkWindow = gtk_widget_get_window(toplevel_);
  if (gdkWindow == nullptr) return;
  const Insets s = window_->GetShadowInsets();
  const bool cut = !platform_->IsComposited() && window_->GetOwner() == nullptr &&
                   (s.left > 0 || s.top > 0 || s.right > 0 || s.bottom > 0);
  if (!cut) {
    gdk_window_shape_combine_region(gdkWindow, nullptr, 0, 0);
    return;
  }
  // No compositor blends the shadow's translucent pixels with what lies
  // under the window; they would show black. The window is cut to the
  // card inside its shadow instead, so the desktop shows around it.
  const cairo_rectangle_int_t card{s.left, s.top, std::max(1, bounds_.width() - s.left - s.right),
                                   std::max(1, bounds_.height() - s.top - s.bottom)};
  cairo_region_t* region = cairo_region_create_rectangle(&card);
  gdk_window_shape_combine_region(gdkWindow, region, 0, 0);
  cairo_region_destroy(region);
}

bool GtkHost::IsVisible() const {
  NBASE_CHECK_THREAD(0);
  return gtk_widget_get_visible(toplevel_);
}

void GtkHost::Minimize() {
  NBASE_CHECK_THREAD(0);
  // The window manager iconifies it and reports it in a window-state event;
  // without one nothing changes on the screen.
  gtk_window_iconify(GTK_WINDOW(toplevel_));
}

bool GtkHost::SetIcon(const std::vector<uint8_t>& png) {
  NBASE_CHECK_THREAD(0);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool read = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* image = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (image == nullptr) {
    if (!read) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return false;
  }
  // The big and the small icon sizes of the desktop (32 and 16 pixels).
  GList* icons = nullptr;
  for (int side : {32, 16}) {
    icons = g_list_append(icons, gdk_pixbuf_scale_simple(image, side, side, GDK_INTERP_BILINEAR));
  }
  gtk_window_set_icon_list(GTK_WINDOW(toplevel_), icons);
  g_list_free_full(icons, g_object_unref);
  g_object_unref(loader);
  return true;
}

void GtkHost::SetEnabled(bool enabled) {
  NBASE_CHECK_THREAD(0);
  enabled_ = enabled;
  gtk_widget_set_sensitive(area_, enabled ? TRUE : FALSE);
}

void GtkHost::Focus() {
  NBASE_CHECK_THREAD(0);
  if (!IsVisible()) return;
  const guint32 time = gtk_get_current_event_time();
  gtk_window_present_with_time(GTK_WINDOW(toplevel_), time);
  if (time == GDK_CURRENT_TIME) {
    // Outside an input event GTK stamps the request with the time of the
    // last input; the server ignores it when the focus moved since (a
    // window that closed handed it back to its parent), so the focus is
    // asked for again as of now: a modal form and its owner always get it.
    if (GdkWindow* w = gtk_widget_get_window(toplevel_)) gdk_window_focus(w, GDK_CURRENT_TIME);
  }
  gtk_widget_grab_focus(area_);
}

bool GtkHost::HasFocus() const {
  NBASE_CHECK_THREAD(0);
  return gtk_window_has_toplevel_focus(GTK_WINDOW(toplevel_));
}

void GtkHost::Invalidate(const Rect& rc) {
  NBASE_CHECK_THREAD(0);
  if (rc.IsEmpty()) return;
  gtk_widget_queue_draw_area(area_, rc.left, rc.top, rc.width(), rc.height());
}

void GtkHost::SetCursor(CursorType cursor) {
  NBASE_CHECK_THREAD(0);
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (GdkWindow* w = gtk_widget_get_window(area_)) gdk_window_set_cursor(w, platform_->GetCursor(cursor));
}

void GtkHost::SetToolTip(const std::wstring& text) {
  NBASE_CHECK_THREAD(0);
  if (text == tooltip_) return;
  tooltip_ = text;
  // GTK shows the drawing area's tooltip once the pointer rests, and hides
  // it when the text goes.
  gtk_widget_set_tooltip_text(area_, text.empty() ? nullptr : os::WideToUtf8(text).c_str());
}

void GtkHost::SetTitle(const std::wstring& title) {
  NBASE_CHECK_THREAD(0);
  gtk_window_set_title(GTK_WINDOW(toplevel_), os::WideToUtf8(title).c_str());
}

void GtkHost::BeginMoveDrag(Point screenPoint) {
  NBASE_CHECK_THREAD(0);
  // The window manager (or GDK, without one) moves the window until the
  // button is released; the release does not reach the window.
  gtk_window_begin_move_drag(GTK_WINDOW(toplevel_), dragButton_, screenPoint.x, screenPoint.y,
                             gtk_get_current_event_time());
}

void GtkHost::SetMouseCapture(bool capture) {
  NBASE_CHECK_THREAD(0);
  GdkSeat* seat = gdk_display_get_default_seat(platform_->display());
  if (capture && !captured_) {
    GdkWindow* w = gtk_widget_get_window(area_);
    captured_ = w != nullptr && gdk_seat_grab(seat, w, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr,
                                              nullptr, nullptr) == GDK_GRAB_SUCCESS;
  } else if (!capture && captured_) {
    gdk_seat_ungrab(seat);
    captured_ = false;
  }
}

void GtkHost::DeliverMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  // Posted, so the handler never runs inside GDK's event translation (it
  // may close the window); without a loop on thread 0 it runs now.
  if (nbase::ThreadRegistry::CurrentThreadId() == 0 && window_->PostMessage(message, wparam, lparam)) return;
  window_->SendMessage(message, wparam, lparam);
}

GtkHost* GtkHostOf(const Window& window) { return dynamic_cast<GtkHost*>(window.host()); }

}  // namespace ui
