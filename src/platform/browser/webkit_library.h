// WebKitGTK, loaded into the process when the browser engine starts and
// not before: a launcher without the folder "cef" never maps WebKit,
// JavaScriptCore and the media, speech and codec libraries they bring
// (about 30 MiB resident). The browser layer calls WebKit only through
// this table; nothing links against it.
//
//   std::string error;
//   const WebKitLibrary* webkit = WebKitLibrary::Load(&error);  //
//   CefManager::Initialize if (webkit == nullptr) ... log `error`, no engine
//   ... WebKitLibrary::Get().web_view_load_uri(view, "https://...");  // once
//   loaded
//
// The library stays loaded to the end of the process: GObject types it
// registered cannot be unloaded.
//
// Thread rules: the process's main thread only: the browser engine loads it
// at the process entry, before thread 0 is registered there, and thread 0
// uses it afterwards.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

// The WebKit functions the browser layer uses, by their names without the
// "webkit_" prefix.
#define LAUNCHER_WEBKIT_FUNCTIONS(X)                        \
  X(cookie_manager_set_persistent_storage)                  \
  X(navigation_action_get_request)                          \
  X(navigation_policy_decision_get_navigation_action)       \
  X(network_error_quark)                                    \
  X(policy_decision_ignore)                                 \
  X(settings_new)                                           \
  X(settings_set_enable_developer_extras)                   \
  X(settings_set_javascript_can_open_windows_automatically) \
  X(uri_request_get_uri)                                    \
  X(web_context_allow_tls_certificate_for_host)             \
  X(web_context_get_cookie_manager)                         \
  X(web_context_new_with_website_data_manager)              \
  X(web_context_set_sandbox_enabled)                        \
  X(web_inspector_close)                                    \
  X(web_inspector_get_web_view)                             \
  X(web_inspector_show)                                     \
  X(web_view_get_inspector)                                 \
  X(web_view_get_settings)                                  \
  X(web_view_get_type)                                      \
  X(web_view_get_uri)                                       \
  X(web_view_load_uri)                                      \
  X(web_view_set_background_color)                          \
  X(web_view_set_zoom_level)                                \
  X(website_data_manager_new)                               \
  X(website_data_manager_new_ephemeral)

struct WebKitLibrary {
  // Loads WebKitGTK and finds every function of the table. Null, with the
  // reason in `error`, when the library or one of them is missing; a later
  // call tries again. Once loaded, the same table every call.
  static const WebKitLibrary* Load(std::string* error);
  // The loaded table. REQUIRES: Load succeeded.
  static const WebKitLibrary& Get();

#define LAUNCHER_WEBKIT_MEMBER(name) decltype(&webkit_##name) name = nullptr;
  LAUNCHER_WEBKIT_FUNCTIONS(LAUNCHER_WEBKIT_MEMBER)
#undef LAUNCHER_WEBKIT_MEMBER
};
