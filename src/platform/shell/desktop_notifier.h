// The application's one notification on the desktop (libnotify, the
// freedesktop notification service on the session bus): shown, replaced
// by the next one, or withdrawn.
//
//   shell::DesktopNotifier notifier("Varnholt", "applications-games");
//   if (notifier.Show("Update", "Ready to play", /*suppressSound=*/false)) ...
//   notifier.Show("", "", false);          // withdraws the one still shown
//
// Show waits for the notification service's answer (a D-Bus call). An
// empty text withdraws the notification still shown (true also when none
// is). With suppressSound the service is asked to play no sound of its own
// (hint "suppress-sound"), for a sender that plays its own. False when the
// service cannot be reached or refuses.
//
// Thread rules: Runs on thread 0 (libnotify and its proxy live in GLib's default
// main context).
#pragma once

#include <string>

typedef struct _NotifyNotification NotifyNotification;

namespace shell {

class DesktopNotifier {
 public:
  DesktopNotifier(std::string appName, std::string icon);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  bool Show(const std::string& title, const std::string& text, bool suppressSound);

 private:
  std::string appName_;
  std::string icon_;
  NotifyNotification* notification_ = nullptr;
  bool shown_ = false;
};

}  // namespace shell
