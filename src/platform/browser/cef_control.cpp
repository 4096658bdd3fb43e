#include "platform/browser/cef_control.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/base/thread_check.h"
#include "platform/browser/cef_manager.h"
#include "platform/browser/webkit_library.h"
#include "platform/os/web_url.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/window.h"

namespace nim_comp {
namespace {

// The host of an address, for the log (never the path or query, which may
// carry tokens).
std::string HostOf(const char* uri) {
  if (uri == nullptr) return "";
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return "";
  const char* host = g_uri_get_host(parsed);
  std::string text = host ? host : "";
  g_uri_unref(parsed);
  return text;
}

// Pages the view may show besides web pages: the empty page a frame
// starts with, and a frame's own inline document.
bool IsBlankPage(const char* uri) {
  return uri != nullptr && (g_str_equal(uri, "about:blank") || g_str_equal(uri, "about:srcdoc"));
}

// Live web views of all controls (the developer tools' views are WebKit's).
std::atomic<size_t> open_views{0};

const WebKitLibrary& WebKit() { return WebKitLibrary::Get(); }

WebKitWebView* AsWebView(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, WebKit().web_view_get_type(), WebKitWebView);
}

}  // namespace

// The GTK side: the native view and the signals that keep it in step.
struct CefControl::Native {
  explicit Native(CefControl* control) : owner(control) {}

  CefControl* owner;
  GtkWidget* view = nullptr;     // a reference of ours; our web view or adopted developer tools
  bool ownView = false;         // `view` is this control's WebKitWebView
  GtkWidget* overlay = nullptr;  // the host's overlay, referenced while attached
  guint idle = 0;
  ui::Rect placed;
  // The control showing this view's developer tools; null once it is gone.
  std::function<CefControl*()> devtoolsPlace;
  WebKitWebInspector* inspector = nullptr;  // referenced once the tools were asked for
  bool devtoolsOpen = false;

  WebKitWebView* web_view() const { return ownView ? AsWebView(view) : nullptr; }

  static gboolean OnOverlayDraw(GtkWidget*, cairo_t*, gpointer data) {
    static_cast<Native*>(data)->owner->ScheduleUpdate();
    return FALSE;
  }

  static gboolean OnIdle(gpointer data) {
    Native* native = static_cast<Native*>(data);
    native->idle = 0;
    native->owner->UpdateView();
    return G_SOURCE_REMOVE;
  }

  static gboolean OnChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
    Native* native = static_cast<Native*>(data);
    if (widget != native->view) return FALSE;
    allocation->x = native->placed.left;
    allocation->y = native->placed.top;
    allocation->width = std::max(1, native->placed.width());
    allocation->height = std::max(1, native->placed.height());
    return TRUE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    Native* native = static_cast<Native*>(data);
    if (event != WEBKIT_LOAD_STARTED || !native->owner->loadStart_) return;
    const char* uri = WebKit().web_view_get_uri(view);
    native->owner->loadStart_(os::Utf8ToWide(uri ? uri : ""));
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      // The view shows web pages only: a link to a file or to another
      // program's scheme goes nowhere.
      WebKitNavigationAction* action = WebKit().navigation_policy_decision_get_navigation_action(
          reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
      const char* uri = WebKit().uri_request_get_uri(WebKit().navigation_action_get_request(action));
      if (IsBlankPage(uri) || (uri != nullptr && os::IsWebUrl(uri))) return FALSE;
      os::LogRefusedUrl("a page in the web view", uri != nullptr ? uri : "");
      WebKit().policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    Native* native = static_cast<Native*>(data);
    WebKitNavigationAction* action = WebKit().navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    const char* uri = WebKit().uri_request_get_uri(WebKit().navigation_action_get_request(action));
    const std::wstring url = os::Utf8ToWide(uri ? uri : "");
    WebKit().policy_decision_ignore(decision);
    if (native->owner->newWindow_ && !url.empty()) native->owner->newWindow_(url);
    return TRUE;
  }

  // A window the page makes without asking first: none is made.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags errors, gpointer) {
    const std::string host = HostOf(uri);
    if (CefManager::GetInstance().AllowCertificateForHost(certificate, host, errors)) {
      WebKit().web_view_load_uri(view, uri);
      return TRUE;
    }
    CefManager::GetInstance().Log("certificate of " + host + " refused (flags " + std::to_string(errors) + ")");
    return FALSE;  // WebKit shows its error page
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    if (error != nullptr && !g_error_matches(error, WebKit().network_error_quark(), WEBKIT_NETWORK_ERROR_CANCELLED)) {
      CefManager::GetInstance().Log("load of a page of " + HostOf(uri) + " failed: " + error->message);
    }
    return FALSE;
  }

  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    CefManager::GetInstance().Log(reason == WEBKIT_WEB_PROCESS_CRASHED ? "web process crashed"
                                                                       : "web process ended: out of memory");
  }

  static gboolean OnInspectorOpenWindow(WebKitWebInspector* inspector, gpointer data) {
    Native* native = static_cast<Native*>(data);
    CefControl* place = native->devtoolsPlace ? native->devtoolsPlace() : nullptr;
    if (place == nullptr) {
      WebKit().web_inspector_close(inspector);
      return TRUE;
    }
    native->devtoolsOpen = true;
    place->AdoptView(GTK_WIDGET(WebKit().web_inspector_get_web_view(inspector)));
    return TRUE;
  }

  static void OnInspectorClosed(WebKitWebInspector*, gpointer data) {
    Native* native = static_cast<Native*>(data);
    native->devtoolsOpen = false;
    if (CefControl* place = native->devtoolsPlace ? native->devtoolsPlace() : nullptr) place->AdoptView(nullptr);
  }

  // Connects to `window`'s GTK host, when it has one.
  void Attach(ui::Window* window) {
    ui::GtkHost* host = window ? ui::GtkHostOf(*window) : nullptr;
    if (host == nullptr) return;
    overlay = GTK_WIDGET(g_object_ref(host->overlay()));
    // The overlay draws whenever the kit's drawing area does (whose own
    // handler ends its emission).
    g_signal_connect(overlay, "draw", G_CALLBACK(&OnOverlayDraw), this);
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(&OnChildPosition), this);
    if (view != nullptr) gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
  }

  // Takes the view out of the host and lets the host go. The host may be
  // destroyed already (our references keep its objects).
  void Detach() {
    if (view != nullptr && gtk_widget_get_parent(view) != nullptr) {
      gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(view)), view);
    }
    if (overlay != nullptr) g_signal_handlers_disconnect_by_data(overlay, this);
    g_clear_object(&overlay);
  }
};

CefControl::CefControl() : native_(std::make_unique<Native>(this)) {
  NBASE_CHECK_THREAD(0);
}

CefControl::~CefControl() {
  NBASE_CHECK_THREAD(0);
  Native& n = *native_;
  if (n.idle != 0) g_source_remove(n.idle);
  if (n.inspector != nullptr) {
    g_signal_handlers_disconnect_by_data(n.inspector, &n);
    g_clear_object(&n.inspector);
    if (CefControl* place = n.devtoolsPlace ? n.devtoolsPlace() : nullptr) place->AdoptView(nullptr);
  }
  // The view may be destroyed already with its window's widgets; our
  // reference keeps the object.
  if (n.view != nullptr) g_signal_handlers_disconnect_by_data(n.view, &n);
  n.Detach();
  if (n.view != nullptr) {
    if (n.ownView) {
      gtk_widget_destroy(n.view);
      --open_views;
    }
    g_clear_object(&n.view);
  }
}

size_t CefControl::OpenViewCount() {
  NBASE_CHECK_THREAD(0);
  return open_views.load();
}

void CefControl::SetWindow(ui::Window* window, ui::Box* parent) {
  NBASE_CHECK_THREAD(0);
  const bool moved = window != GetWindow();
  ui::Control::SetWindow(window, parent);
  if (!moved) return;
  native_->Detach();
  native_->Attach(window);
  if (!url_.empty()) EnsureView();
  UpdateView();
}

void CefControl::SetPos(const ui::Rect& rc) {
  NBASE_CHECK_THREAD(0);
  ui::Control::SetPos(rc);
  UpdateView();
}

void CefControl::SetVisible(bool visible) {
  NBASE_CHECK_THREAD(0);
  ui::Control::SetVisible(visible);
  UpdateView();
}

bool CefControl::LoadURL(const std::wstring& url) {
  NBASE_CHECK_THREAD(0);
  const std::string address = os::WideToUtf8(url);
  if (!os::IsWebUrl(address)) return false;
  url_ = url;
  if (native_->view == nullptr) {
    // A view made now loads the address itself.
    EnsureView();
    return true;
  }
  if (WebKitWebView* web = native_->web_view()) WebKit().web_view_load_uri(web, address.c_str());
  return true;
}

std::wstring CefControl::GetURL() const {
  NBASE_CHECK_THREAD(0);
  if (WebKitWebView* web = native_->web_view()) {
    if (const char* uri = WebKit().web_view_get_uri(web)) return os::Utf8ToWide(uri);
  }
  return url_;
}

void CefControl::AttachLoadStart(std::function<void(const std::wstring& url)> callback) {
  NBASE_CHECK_THREAD(0);
  loadStart_ = std::move(callback);
}

void CefControl::AttachNewWindow(std::function<void(const std::wstring& url)> callback) {
  NBASE_CHECK_THREAD(0);
  newWindow_ = std::move(callback);
}

bool CefControl::AttachDevTools(CefControl* place) {
  NBASE_CHECK_THREAD(0);
  if (place == nullptr || place == this) return false;
  EnsureView();
  WebKitWebView* web = native_->web_view();
  if (web == nullptr) return false;
  WebKit().settings_set_enable_developer_extras(WebKit().web_view_get_settings(web), TRUE);
  if (native_->inspector == nullptr) {
    native_->inspector = static_cast<WebKitWebInspector*>(g_object_ref(WebKit().web_view_get_inspector(web)));
    g_signal_connect(native_->inspector, "open-window", G_CALLBACK(&Native::OnInspectorOpenWindow), native_.get());
    g_signal_connect(native_->inspector, "closed", G_CALLBACK(&Native::OnInspectorClosed), native_.get());
  }
  native_->devtoolsPlace = place->ToWeakCallback([place]() -> CefControl* { return place; });
  WebKit().web_inspector_show(native_->inspector);
  return true;
}

void CefControl::DettachDevTools() {
  NBASE_CHECK_THREAD(0);
  if (native_->inspector != nullptr) WebKit().web_inspector_close(native_->inspector);
}

bool CefControl::IsAttachedDevTools() const {
  NBASE_CHECK_THREAD(0);
  return native_->devtoolsOpen;
}

bool CefControl::HasView() const {
  NBASE_CHECK_THREAD(0);
  return native_->view != nullptr;
}

GtkWidget* CefControl::view_widget() const {
  NBASE_CHECK_THREAD(0);
  return native_->view;
}

void CefControl::EnsureView() {
  Native& n = *native_;
  CefManager& manager = CefManager::GetInstance();
  if (n.view != nullptr || n.overlay == nullptr || !manager.IsRunning()) return;
  WebKitSettings* settings = WebKit().settings_new();
  WebKit().settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  GtkWidget* widget = GTK_WIDGET(
      g_object_new(WebKit().web_view_get_type(), "web-context", manager.web_context(), "settings", settings, nullptr));
  g_object_unref(settings);
  n.view = GTK_WIDGET(g_object_ref_sink(widget));
  n.ownView = true;
  ++open_views;
  WebKitWebView* web = AsWebView(n.view);
  const GdkRGBA clear = {0, 0, 0, 0};
  WebKit().web_view_set_background_color(web, &clear);
  WebKit().web_view_set_zoom_level(web, ui::GetDpiScale() / 100.0);
  g_signal_connect(web, "load-changed", G_CALLBACK(&Native::OnLoadChanged), &n);
  g_signal_connect(web, "decide-policy", G_CALLBACK(&Native::OnDecidePolicy), &n);
  g_signal_connect(web, "create", G_CALLBACK(&Native::OnCreate), &n);
  g_signal_connect(web, "load-failed-with-tls-errors", G_CALLBACK(&Native::OnTlsErrors), &n);
  g_signal_connect(web, "load-failed", G_CALLBACK(&Native::OnLoadFailed), &n);
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(&Native::OnWebProcessTerminated), &n);
  gtk_overlay_add_overlay(GTK_OVERLAY(n.overlay), n.view);
  UpdateView();
  if (!url_.empty()) WebKit().web_view_load_uri(web, os::WideToUtf8(url_).c_str());
}

void CefControl::AdoptView(GtkWidget* widget) {
  Native& n = *native_;
  if (n.ownView) return;  // a control that shows a page of its own keeps it
  if (n.view != nullptr) {
    if (gtk_widget_get_parent(n.view) != nullptr) {
      gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(n.view)), n.view);
    }
    g_clear_object(&n.view);
  }
  if (widget == nullptr) return;
  n.view = GTK_WIDGET(g_object_ref(widget));
  if (gtk_widget_get_parent(widget) != nullptr) {
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget);
  }
  if (n.overlay != nullptr) gtk_overlay_add_overlay(GTK_OVERLAY(n.overlay), widget);
  UpdateView();
}

void CefControl::UpdateView() {
  Native& n = *native_;
  if (n.view == nullptr || n.overlay == nullptr) return;
  const ui::Rect& rc = GetPos();
  const bool show = IsVisibleInTree() && !rc.IsEmpty();
  if (rc != n.placed) {
    n.placed = rc;
    gtk_widget_queue_resize(n.view);
  }
  gtk_widget_set_opacity(n.view, GetAlpha() / 255.0);
  // A widget added to a container starts hidden.
  if (show != static_cast<bool>(gtk_widget_get_visible(n.view))) gtk_widget_set_visible(n.view, show ? TRUE : FALSE);
}

void CefControl::ScheduleUpdate() {
  Native& n = *native_;
  // Not inside the draw itself: showing or moving a widget there would
  // change the layout of the frame being drawn.
  if (n.idle == 0 && n.view != nullptr) n.idle = g_idle_add(&Native::OnIdle, &n);
}

}  // namespace nim_comp
