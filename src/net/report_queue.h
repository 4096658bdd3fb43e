// The event reports' way out: the queue of reports that wait for the
// enter-game state, and the report sender that makes every request
// (report_sender.h), so that thread 1 never waits for a report endpoint.
//
//   ReportQueue reports(&enabled, &attributionUrl);
//   reports.PostJson(text, trackingUrl);              // handed to the sender now
//   reports.QueuePost(text, trackingUrl, false);      // waits in the queue
//   reports.SendQueuedPost();                         // one queued report leaves
//   reports.Stop();                                   // at shutdown
//
// A report to the attribution URL is a GET of the URL, "?" and the body; to
// any other URL a POST of the body as JSON. Fire-and-forget: the answer is
// read and dropped, nothing is retried or logged, and a URL (which may carry
// an access token) goes nowhere but to its endpoint.
//
// Thread rules: the thread that drives the manager (thread 1) only; the
// requests themselves run on the sender's thread, which sees only what it
// was handed and the flag.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <string>

#include "net/report_sender.h"

class ReportQueue {
 public:
  // `enabled` and `attributionUrl` (not owned) are the manager's.
  ReportQueue(const std::atomic<bool>* enabled, const std::string* attributionUrl);
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  // Hands one report to the sender (DownloadManager::PostJson).
  void PostJson(const std::string& body, const std::string& url);
  // `sendNow`: PostJson. Otherwise the body waits behind the URL's earlier
  // bodies.
  void QueuePost(const std::string& body, const std::string& url, bool sendNow);
  // The oldest queued body of the first URL (ascending) that has one goes
  // to the sender; at most one per call. A full or stopped sender leaves it
  // first in line.
  void SendQueuedPost();
  // Drops every queued body.
  void Clear() { queued.clear(); }
  // Stops the sender (report_sender.h); later reports start it again.
  void Stop() { sender.Stop(); }

 private:
  const std::string* const attributionUrl;
  // URL (ascending byte order) -> bodies in the order they were queued.
  std::map<std::string, std::deque<std::string>> queued;
  // Makes the requests on a thread of its own, gated by the manager's
  // `enabled`, which outlives it.
  ReportSender sender;
};
