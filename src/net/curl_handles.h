// Owning wrappers for libcurl's handles, and the transport options every
// easy handle of the launcher carries.
//
//   CurlEasy handle = MakeCurlEasy();           // null when libcurl cannot make one
//   if (!handle || !ApplySafeTransport(handle.get())) return false;
//   curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
//   ...                                         // curl_easy_cleanup at scope end
//
// ApplySafeTransport: the peer's certificate and its host name are verified
// (against the system's store, or the bundle CURL_CA_BUNDLE names when it is
// set and not empty), no signals are used (CURLOPT_NOSIGNAL), and only http
// and https are spoken, for the URL and for every redirect. Nothing here
// turns verification off.
//
// Thread rules: a handle belongs to one thread at a time; the functions keep
// no state and may run on any thread (ApplySafeTransport reads the
// environment).
#pragma once

#include <memory>

#include <curl/curl.h>

struct CurlEasyDeleter {
  void operator()(CURL* handle) const {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
  void operator()(CURLM* handle) const {
    if (handle != nullptr) curl_multi_cleanup(handle);
  }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// curl_easy_init in a wrapper.
CurlEasy MakeCurlEasy();

// Sets the transport options above. False when libcurl refuses one of them;
// the handle must then not be used.
bool ApplySafeTransport(CURL* handle);
