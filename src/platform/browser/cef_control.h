// nim_comp::CefControl: the kit control that shows a web page, the
// launcher's web view. The skin names it "CefControl"; a window's
// create-control callback makes one when the engine runs
// (CefManager::IsRunning) and a placeholder of its own otherwise.
//
//   auto view = std::make_unique<nim_comp::CefControl>();      // in CreateControl
//   ...
//   auto* web = dynamic_cast<nim_comp::CefControlBase*>(FindControl(L"webview"));
//   web->AttachLoadStart([this](const std::wstring&) { ShowWebView(); });
//   web->AttachNewWindow([](const std::wstring& url) { OpenInSystemBrowser(url); });
//   web->SetVisible(false);
//   web->LoadURL(L"https://example.org/activity?lang=en");
//   web->AttachDevTools(dynamic_cast<nim_comp::CefControl*>(FindControl(L"webview_debug")));
//
// How it maps onto WebKitGTK: WebKit has no windowless mode, so the page is
// a WebKitWebView, a child widget in the overlay of the window's GTK host
// (GtkHost::overlay), placed at the control's rectangle and shown while the
// control is visible in its tree (its own flag and every ancestor's),
// moved, resized and hidden with it. The control itself paints what its
// skin attributes give (a background under the page). The page's own
// background is transparent, so the kit's pixels show where the page draws
// none; the control's alpha is the view's opacity; the page is zoomed by
// the kit's DPI scale. The view is made by the first LoadURL (or
// AttachDevTools) once the control sits in a window with a GTK host while
// the engine runs; without them (headless windows, no engine) the control
// keeps the address and shows nothing.
//
// The page opens no window of its own: every new-window request (a link
// with a target, window.open) goes to the new-window callback and nothing
// more. The view shows web pages only (os::IsWebUrl): a navigation to any
// other page (a file, another program's scheme) is refused and logged. No
// script of the page can reach the launcher.
//
// CEF's windowless and native browser controls are one control here: the
// name CefControlBase is kept for code that looks a browser control up.
//
// Thread rules: Runs on thread 0; the callbacks run on thread 0.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/control.h"

typedef struct _GtkWidget GtkWidget;

namespace nim_comp {

class CefControl : public ui::Control {
 public:
  CefControl();
  ~CefControl() override;

  std::wstring_view GetType() const override { return L"CefControl"; }
  void SetWindow(ui::Window* window, ui::Box* parent) override;
  void SetPos(const ui::Rect& rc) override;
  void SetVisible(bool visible) override;

  // Loads `url` when it is an absolute http or https address (os::IsWebUrl;
  // false, nothing loaded, for any other). Without a view yet, the address is loaded as soon as
  // the view exists.
  bool LoadURL(const std::wstring& url);
  // The address last asked for, or the page's current one once it runs.
  std::wstring GetURL() const;

  // Runs with the address each time a page starts loading.
  void AttachLoadStart(std::function<void(const std::wstring& url)> callback);
  // Runs with the address of each page the page asks to open in a new
  // window (never opened by the view).
  void AttachNewWindow(std::function<void(const std::wstring& url)> callback);

  // Shows this view's developer tools inside `place` (another CefControl,
  // which then shows them instead of a page). False without a view or
  // place.
  bool AttachDevTools(CefControl* place);
  void DettachDevTools();
  bool IsAttachedDevTools() const;

  // Whether the control has its native view now.
  bool HasView() const;
  // The web views of all controls that exist now (thread 0).
  static size_t OpenViewCount();
  // The native view, for tests; null without one.
  GtkWidget* view_widget() const;

 private:
  struct Native;
  friend struct Native;

  // Makes the web view when it can be made and is not there yet.
  void EnsureView();
  // Shows, places or hides the native view as the control stands now.
  void UpdateView();
  // The window painted: ancestors may have been shown or hidden.
  void ScheduleUpdate();

  // Takes `widget` as this control's native view (the developer tools of
  // another control); null gives it back.
  void AdoptView(GtkWidget* widget);

  std::unique_ptr<Native> native_;
  std::wstring url_;
  std::function<void(const std::wstring&)> loadStart_;
  std::function<void(const std::wstring&)> newWindow_;
};

using CefControlBase = CefControl;

}  // namespace nim_comp
