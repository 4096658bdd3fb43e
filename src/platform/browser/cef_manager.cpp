/*
 * Starts and stops the one WebKit context that the browser views share, and keeps a text log
 * beside it. The context pointer is the whole running state: Initialize sets it once GTK and the
 * WebKit library are up, and Shutdown clears it. The log opens first, so that a failed start can
 * still leave its reason there. While the engine runs, AllowCertificateForHost can accept a
 * certificate for one host, using the extra authorities read at the start.
 */
#include "platform/browser/cef_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/browser/webkit_library.h"
#include "platform/ui/host/gtk_host.h"

namespace nim_comp {
namespace {

constexpr off_t kLogLimitBytes = 1 << 20;

// The size is looked at only here, so a log may outgrow the limit while it is open. A file of
// 1048576 bytes is still appended to; with one byte more, O_TRUNC empties it. An empty path or a
// failed open gives -1, which Log takes as no log.
int OpenLog(const std::string& path) {
  if (path.empty()) return -1;
  struct stat st;
  const bool tooLong = ::stat(path.c_str(), &st) == 0 && st.st_size > kLogLimitBytes;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (tooLong ? O_TRUNC : 0), 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

const char* OnOff(bool value) { return value ? "on" : "off"; }

}  // namespace

CefManager& CefManager::GetInstance() {
  static CefManager manager;
  return manager;
}

bool CefManager::Initialize(const CefSettings& settings) {
  if (IsRunning()) return true;
  settings_ = settings;
  // A failed start leaves the log open, so a retry goes on in the same file, whatever its own
  // logFile says.
  if (logFd_ < 0) logFd_ = OpenLog(settings.logFile);
  // WebKit needs GTK on a display: the X11 one the kit's windows use.
  if (!ui::StartGtkOnX11()) {
    Log("not started: no display");
    return false;
  }
  // WebKit is loaded now, not at the program's start: without the engine
  // it is never mapped.
  std::string error;
  const WebKitLibrary* webkit = WebKitLibrary::Load(&error);
  if (webkit == nullptr) {
    Log("not started: " + error);
    return false;
  }

  WebKitWebsiteDataManager* data = nullptr;
  if (settings.cachePath.empty()) {
    data = webkit->website_data_manager_new_ephemeral();
  } else {
    const std::string cache = settings.cachePath + "/cache";
    data = webkit->website_data_manager_new("base-data-directory", settings.cachePath.c_str(), "base-cache-directory",
                                            cache.c_str(), nullptr);
  }
  context_ = webkit->web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager, so ours is dropped here.
  g_object_unref(data);
  if (!settings.cachePath.empty()) {
    const std::string cookies = settings.cachePath + "/cookies.sqlite";
    webkit->cookie_manager_set_persistent_storage(webkit->web_context_get_cookie_manager(context_), cookies.c_str(),
                                                  WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  // WebKit takes this only before the first web process starts, so it must come before any view is
  // made.
  webkit->web_context_set_sandbox_enabled(context_, settings.noSandbox ? FALSE : TRUE);

  const char* bundle = std::getenv("CURL_CA_BUNDLE");
  if (bundle != nullptr && *bundle != '\0') {
    GError* error = nullptr;
    // A bundle that can't be read is logged and the engine still starts; AllowCertificateForHost
    // then returns false for every certificate.
    extraAuthorities_ = g_tls_file_database_new(bundle, &error);
    if (extraAuthorities_ == nullptr) {
      Log(std::string("authorities of CURL_CA_BUNDLE not read: ") + (error ? error->message : bundle));
      g_clear_error(&error);
    }
  }
  Log(std::string("started: sandbox ") + OnOff(!settings.noSandbox) + ", single process " +
      OnOff(settings.singleProcess) + ", multi-threaded loop " + OnOff(settings.multiThreadedMessageLoop) +
      ", windowless " + OnOff(settings.windowlessRenderingEnabled) + ", helper \"" +
      settings.browserSubprocessPath + "\", data \"" + settings.cachePath + "\"");
  return true;
}

void CefManager::Shutdown() {
  if (!IsRunning()) return;
  Log("stopped");
  g_clear_object(&context_);
  g_clear_object(&extraAuthorities_);
  if (logFd_ >= 0) ::close(logFd_);
  logFd_ = -1;
}

void CefManager::Log(const std::string& line) {
  if (logFd_ < 0) return;
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local;
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string text = stamp + line;
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  text += '\n';
  // One write of the whole line: O_APPEND keeps lines whole.
  while (::write(logFd_, text.data(), text.size()) < 0 && errno == EINTR) {
  }
}

bool CefManager::AllowCertificateForHost(GTlsCertificate* certificate, const std::string& host, unsigned errors) {
  if (!IsRunning() || extraAuthorities_ == nullptr || certificate == nullptr || host.empty()) return false;
  // Equality, not a bit test: a certificate of an unknown authority that has also expired gives 1
  // | 8 = 9 and is refused.
  if (errors != G_TLS_CERTIFICATE_UNKNOWN_CA) return false;
  // Passing the host makes the check fail for a good chain that was issued to another host.
  GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
  GError* error = nullptr;
  const GTlsCertificateFlags verdict =
      g_tls_database_verify_chain(extraAuthorities_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                  identity, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
  g_object_unref(identity);
  const bool trusted = error == nullptr && verdict == 0;
  g_clear_error(&error);
  if (!trusted) return false;
  WebKitLibrary::Get().web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
  Log("certificate of " + host + " accepted by the authorities of CURL_CA_BUNDLE");
  return true;
}

}  // namespace nim_comp
