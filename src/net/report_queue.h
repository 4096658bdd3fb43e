// The event reports' way out: the queue of reports that wait for the
// enter-game state, and the report sender that makes every request
// (report_sender.h), so that thread 1 never waits for a report endpoint.
// The public-IP lookup is made there too; its answer comes back to thread
// 1 as a posted task.
//
//   ReportQueue reports(&enabled, &attributionUrl);
//   reports.PostJson(text, trackingUrl);              // handed to the sender now
//   reports.QueuePost(text, trackingUrl, false);      // waits in the queue
//   reports.SendQueuedPost();                         // one queued report leaves
//   reports.Fetch(lookup, [](const BlockingRequest::Result& r) { ... });  // later, on thread 1
//   reports.Stop();                                   // at shutdown
//
// A report to the attribution URL is a GET of the URL, "?" and the body; to
// any other URL a POST of the body as JSON. Fire-and-forget: the answer is
// read and dropped, nothing is retried or logged, and a URL (which may carry
// an access token) goes nowhere but to its endpoint.
//
// Thread rules: the thread that drives the manager (thread 1) only; the
// requests themselves run on the sender's thread, which sees only what it
// was handed and the flag. A fetch's answer runs as a task posted to thread
// 1, and not at all once the queue is gone.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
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
  // Makes `request` on the sender's thread, behind the reports handed over
  // before it, and hands its result to `answer` in a task posted to thread
  // 1 (none when thread 1 does not run, or the queue is gone by then). False,
  // and no answer, when the sender cannot take it (full, stopped or
  // disabled).
  bool Fetch(BlockingRequest::Options request, std::function<void(const BlockingRequest::Result&)> answer);
  // Drops every queued body.
  void Clear() { queued_.clear(); }
  // Stops the sender (report_sender.h); later reports start it again.
  void Stop() { sender_.Stop(); }

 private:
  friend class DownloadManagerTestAccess;

  const std::string* const attributionUrl_;
  // Alive as long as the queue: a fetch's answer that comes later is
  // dropped.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  // URL (ascending byte order) -> bodies in the order they were queued.
  std::map<std::string, std::deque<std::string>> queued_;
  // Makes the requests on a thread of its own, gated by the manager's
  // `enabled`, which outlives it.
  ReportSender sender_;
};
