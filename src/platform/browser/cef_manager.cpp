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

int OpenLog(const std::string& path) {
  if (path.empty()) return -1;
  struct stat st;
  const bool too_long = ::stat(path.c_str(), &st) == 0 && st.st_size > kLogLimitBytes;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (too_long ? O_TRUNC : 0), 0644);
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
  if (log_fd_ < 0) log_fd_ = OpenLog(settings.log_file);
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
  if (settings.cache_path.empty()) {
    data = webkit->website_data_manager_new_ephemeral();
  } else {
    const std::string cache = settings.cache_path + "/cache";
    data = webkit->website_data_manager_new("base-data-directory", settings.cache_path.c_str(), "base-cache-directory",
                                            cache.c_str(), nullptr);
  }
  context_ = webkit->web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!settings.cache_path.empty()) {
    const std::string cookies = settings.cache_path + "/cookies.sqlite";
    webkit->cookie_manager_set_persistent_storage(webkit->web_context_get_cookie_manager(context_), cookies.c_str(),
                                                  WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  webkit->web_context_set_sandbox_enabled(context_, settings.no_sandbox ? FALSE : TRUE);

  const char* bundle = std::getenv("CURL_CA_BUNDLE");
  if (bundle != nullptr && *bundle != '\0') {
    GError* error = nullptr;
    extra_authorities_ = g_tls_file_database_new(bundle, &error);
    if (extra_authorities_ == nullptr) {
      Log(std::string("authorities of CURL_CA_BUNDLE not read: ") + (error ? error->message : bundle));
      g_clear_error(&error);
    }
  }
  Log(std::string("started: sandbox ") + OnOff(!settings.no_sandbox) + ", single process " +
      OnOff(settings.single_process) + ", multi-threaded loop " + OnOff(settings.multi_threaded_message_loop) +
      ", windowless " + OnOff(settings.windowless_rendering_enabled) + ", helper \"" +
      settings.browser_subprocess_path + "\", data \"" + settings.cache_path + "\"");
  return true;
}

void CefManager::Shutdown() {
  if (!IsRunning()) return;
  Log("stopped");
  g_clear_object(&context_);
  g_clear_object(&extra_authorities_);
  if (log_fd_ >= 0) ::close(log_fd_);
  log_fd_ = -1;
}

void CefManager::Log(const std::string& line) {
  if (log_fd_ < 0) return;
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
  while (::write(log_fd_, text.data(), text.size()) < 0 && errno == EINTR) {
  }
}

bool CefManager::AllowCertificateForHost(GTlsCertificate* certificate, const std::string& host, unsigned errors) {
  if (!IsRunning() || extra_authorities_ == nullptr || certificate == nullptr || host.empty()) return false;
  if (errors != G_TLS_CERTIFICATE_UNKNOWN_CA) return false;
  GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
  GError* error = nullptr;
  const GTlsCertificateFlags verdict =
      g_tls_database_verify_chain(extra_authorities_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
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
