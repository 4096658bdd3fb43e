// nim_comp::CefManager: the browser engine of the launcher's web views,
// served by WebKitGTK 4.1. One per process; it starts once with a settings
// record (the engine's start settings, CefSettings below) and ends at exit.
//
//   nim_comp::CefSettings settings;
//   settings.cache_path = "/opt/varnholt/cef_temp/CefLocalStorage";
//   settings.log_file = "/opt/varnholt/cef_temp/cef.log";
//   nim_comp::CefManager& cef = nim_comp::CefManager::GetInstance();
//   cef.Initialize(settings);            // first thread, before the first window
//   if (cef.IsRunning()) ... make CefControls; otherwise a placeholder ...
//   cef.Shutdown();                      // after the last window is gone
//
// How the settings map onto WebKit:
//   - cachePath: WebKit's website data (local storage, IndexedDB, the
//     HTTP cache under "cache", cookies in "cookies.sqlite"), all below it.
//   - logFile: the engine's own record, one line per event (start, stop,
//     failed loads, refused certificates, ended web processes); appended,
//     started afresh once it passes 1 MiB.
//   - noSandbox: false keeps WebKit's web-process sandbox on (bubblewrap
//     with xdg-dbus-proxy); true turns it off.
//   - singleProcess, multiThreadedMessageLoop, browserSubprocessPath,
//     windowlessRenderingEnabled: kept and logged, with nothing in WebKit
//     to set. WebKit always runs web content in processes of its own,
//     started from its installed helper programs; its UI side runs on the
//     GLib main loop of the thread that started it (thread 0), so its
//     events reach the views there directly; and it has no windowless
//     mode: a view is a child widget over its kit window (CefControl).
// Certificates: every page is verified against the system's authorities.
// When CURL_CA_BUNDLE names a bundle at start-up (the variable the
// launcher's downloads honour too), a server certificate that fails only
// for want of a known authority is accepted for its host when it chains to
// an authority of that bundle and names that host. Nothing turns
// verification off.
//
// Thread rules: the process's first thread only, the one that runs GTK's
// main loop as thread 0; Initialize runs before thread 0's run starts and
// Shutdown after it ended, so neither is a thread 0 member.
#pragma once

#include <memory>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _GTlsDatabase GTlsDatabase;

namespace nim_comp {

// The engine's start settings, zeroed (off, empty) until filled.
struct CefSettings {
  bool singleProcess = false;
  bool noSandbox = false;
  std::string browserSubprocessPath;
  bool multiThreadedMessageLoop = false;
  bool windowlessRenderingEnabled = false;
  std::string cachePath;
  std::string logFile;
};

class CefManager {
 public:
  static CefManager& GetInstance();
  CefManager(const CefManager&) = delete;
  CefManager& operator=(const CefManager&) = delete;

  // Whether views are to be drawn off screen; kept for the settings record
  // (a view is a child widget either way).
  void SetEnableOffScreenRender(bool enable) { offScreen_ = enable; }
  bool IsEnableOffScreenRender() const { return offScreen_; }

  // Starts the engine with `settings` (see the header comment), and GTK on
  // the X display when it has not started yet. True when the engine runs
  // afterwards: false without a display to use. A call while it runs
  // changes nothing.
  bool Initialize(const CefSettings& settings);
  bool IsRunning() const { return context_ != nullptr; }
  // Ends the engine. REQUIRES: no CefControl has a view any more (their
  // windows are gone).
  void Shutdown();
  const CefSettings& GetSettings() const { return settings_; }

  // For the views: the engine's context; null while it does not run.
  WebKitWebContext* web_context() const { return context_; }
  // Appends a line to the log file, when there is one.
  void Log(const std::string& line);
  // For a certificate `errors` (GTlsCertificateFlags) refused for `host`:
  // true, and the certificate allowed for that host from now on, when only
  // the authority was unknown and the CURL_CA_BUNDLE bundle vouches for it.
  bool AllowCertificateForHost(GTlsCertificate* certificate, const std::string& host, unsigned errors);

 private:
  CefManager() = default;
  ~CefManager() = default;

  CefSettings settings_;
  bool offScreen_ = false;
  WebKitWebContext* context_ = nullptr;
  GTlsDatabase* extraAuthorities_ = nullptr;
  int logFd_ = -1;
};

}  // namespace nim_comp
