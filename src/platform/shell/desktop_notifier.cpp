#include "platform/shell/desktop_notifier.h"

#include "platform/base/thread_check.h"

#include <libnotify/notify.h>

#include <utility>

namespace shell {
namespace {

bool ServerReadsBodyMarkup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap != nullptr; cap = cap->next) {
    if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

DesktopNotifier::DesktopNotifier(std::string appName, std::string icon)
    : appName_(std::move(appName)), icon_(std::move(icon)) {
  NBASE_CHECK_THREAD(0);
}

DesktopNotifier::~DesktopNotifier() {
  NBASE_CHECK_THREAD(0);
  // The notification stays on the desktop until it times out, as a
  // balloon outlives nothing here either.
  if (notification_ != nullptr) g_object_unref(notification_);
}

bool DesktopNotifier::Show(const std::string& title, const std::string& text, bool suppressSound) {
  NBASE_CHECK_THREAD(0);
  if (!notify_is_initted() && !notify_init(appName_.c_str())) return false;
  if (text.empty()) {
    if (notification_ == nullptr || !shown_) return true;
    GError* error = nullptr;
    const bool closed = notify_notification_close(notification_, &error);
    if (error != nullptr) g_error_free(error);
    if (closed) shown_ = false;
    return closed;
  }
  // Texts reach the service as UTF-8; libnotify refuses anything else.
  if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr) ||
      !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return false;
  }
  // A service that reads markup in the body would take "<" or "&" in a
  // sender's text as markup: the text is escaped for it, so every service
  // shows it as it was sent.
  std::string body = text;
  if (ServerReadsBodyMarkup()) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    body = escaped;
    g_free(escaped);
  }
  const char* icon = icon_.empty() ? nullptr : icon_.c_str();
  if (notification_ == nullptr) {
    notification_ = notify_notification_new(title.c_str(), body.c_str(), icon);
  } else {
    // The same notification again: the service replaces the one shown.
    notify_notification_update(notification_, title.c_str(), body.c_str(), icon);
  }
  notify_notification_set_app_name(notification_, appName_.c_str());
  notify_notification_set_hint(notification_, "suppress-sound", g_variant_new_boolean(suppressSound));
  GError* error = nullptr;
  const bool ok = notify_notification_show(notification_, &error);
  if (error != nullptr) g_error_free(error);
  if (ok) shown_ = true;
  return ok;
}

}  // namespace shell
