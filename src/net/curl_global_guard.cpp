#include "net/curl_global_guard.h"

#include <curl/curl.h>

namespace {
// Constructed during static initialisation, destroyed after every object
// made later (the download manager is made on first use).
CurlGlobalGuard globalGuard;
}  // namespace

CurlGlobalGuard::CurlGlobalGuard() : ready_(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {}

CurlGlobalGuard::~CurlGlobalGuard() {
  if (ready_) curl_global_cleanup();
}

bool CurlGlobalGuard::Ready() { return globalGuard.ready_; }
