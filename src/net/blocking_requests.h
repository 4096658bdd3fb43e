// The download manager's blocking requests: a probe whether a file exists
// on the servers (CheckUrl), a fetch of a small document from a server list
// with fail-over (DownloadMemory), and one fetch of a full URL
// (GetToMemory). Each request blocks its caller until the answer is in.
//
//   BlockingRequests requests(&enabled, &attemptsPerServer);
//   requests.DownloadMemory(manager.dlcUrls, "patch_list.txt", "", OnDone, kRequestPatchStateId);
//   ...
//   requests.ReleaseAll();   // at shutdown
//
// The fail-over requests take their server list as an argument and keep
// their own copy for the whole loop; attemptsPerServer attempts go to each
// server before the next one is asked. The callbacks, codes and messages
// are those of DownloadManager (download_manager.h). Nothing here writes a
// URL to any log.
//
// Thread rules: the caller's thread (thread 1) only; the flag may be
// cleared by any thread, and a request under way then ends within about a
// second (blocking_request.h) and no further attempt is made.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "net/blocking_request.h"
#include "net/download_types.h"

class BlockingRequests {
 public:
  // `enabled` and `attemptsPerServer` (not owned) are the manager's.
  BlockingRequests(const std::atomic<bool>* enabled, const int32_t* attemptsPerServer);
  // ReleaseAll.
  ~BlockingRequests();
  BlockingRequests(const BlockingRequests&) = delete;
  BlockingRequests& operator=(const BlockingRequests&) = delete;

  bool CheckUrl(const std::vector<std::string>& servers, const std::string& name, const std::string& body,
                UrlCheckCallback callback, int32_t userValue);
  bool DownloadMemory(const std::vector<std::string>& servers, const std::string& name, const std::string& body,
                      MemoryDownloadCallback callback, int32_t userValue);
  bool GetToMemory(const std::string& url, const std::string& body, MemoryDownloadCallback callback, int32_t userValue);

  // The request of GetToMemory (5 s to connect, 8 s in all), for a fetch
  // made elsewhere, and its answer to `callback`: code 0 for a 200, else -2
  // with libcurl's text or the status in decimal. Any thread.
  BlockingRequest::Options DirectFetchOptions(const std::string& url, const std::string& body,
                                              const std::atomic<bool>* enabled) const;
  static void AnswerDirectFetch(const BlockingRequest::Result& result, const std::string& url,
                                const MemoryDownloadCallback& callback, int32_t userValue);

  // Releases the handles of the requests still in flight.
  void ReleaseAll();

  // Shortens the 8 s a direct fetch may take in all, so that a test sees
  // its time-out without waiting for it. Before the first request.
  void SetDirectFetchSecondsForTesting(long seconds) { directFetchSeconds_ = seconds; }

 private:
  // Keeps a request's handle in `active` while it runs.
  friend class ActiveRequestScope;

  // A request in flight: its easy handle and the action that releases it.
  struct ActiveRequest {
    CURL* handle = nullptr;
    std::function<void()> release;
  };

  // Removes the entry of `handle` from `active` and runs its release action.
  void ReleaseRequest(CURL* handle);

  const std::atomic<bool>* const enabled_;
  const int32_t* const attemptsPerServer_;
  long directFetchSeconds_ = 8;
  std::list<ActiveRequest> active_;
};
