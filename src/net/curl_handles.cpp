#include "net/curl_handles.h"

#include <cstdlib>

CurlEasy MakeCurlEasy() { return CurlEasy(curl_easy_init()); }

bool ApplySafeTransport(CURL* handle) {
  if (handle == nullptr) return false;
  bool ok = true;
  ok &= curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  // libcurl itself does not read CURL_CA_BUNDLE; the launcher honours it as
  // the curl tool does. The string is copied by libcurl.
  const char* bundle = std::getenv("CURL_CA_BUNDLE");
  if (bundle != nullptr && *bundle != '\0') {
    ok &= curl_easy_setopt(handle, CURLOPT_CAINFO, bundle) == CURLE_OK;
  }
  return ok;
}
