// libcurl's process-wide set-up: one static object initialises the library
// (all features) while the process starts, before any thread runs, and
// cleans it up at process exit, after the download manager is gone.
//
//   // Nothing to call: the guard lives in curl_global_guard.cpp. Code that
//   // must be sure the library is up asks
//   if (!CurlGlobalGuard::Ready()) { /* curl_global_init failed */ }
//
// Thread rules: Ready may be called from any thread once main has begun.
#pragma once

class CurlGlobalGuard {
 public:
  CurlGlobalGuard();
  ~CurlGlobalGuard();
  CurlGlobalGuard(const CurlGlobalGuard&) = delete;
  CurlGlobalGuard& operator=(const CurlGlobalGuard&) = delete;

  // Whether curl_global_init succeeded. Referring to it also keeps the
  // guard's object file (and with it the static object) in the program.
  static bool Ready();

 private:
  bool ready_ = false;
};
