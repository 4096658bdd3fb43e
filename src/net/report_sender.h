// The event reports' own sender: a thread that makes their HTTP requests one
// at a time, in the order they were handed over, so that the thread asking
// for a report (thread 1, whose engine tick drives every download and
// state) never waits for a report endpoint. The public-IP lookup, whose
// answer the reports carry, goes the same way; its answer is handed back.
//
//   ReportSender sender(&manager.enabled);
//   BlockingRequest::Options post;
//   post.url = trackingUrl;
//   post.post = true;
//   post.body = text;
//   if (!sender.Send(std::move(post))) { /* full or stopped: the report is lost */ }
//   sender.Send(lookup, [](BlockingRequest::Result result) { /* post it on */ });
//   ...
//   manager.enabled = false;  // the request under way ends within about a second
//   sender.Stop();            // joins; requests still waiting are dropped unsent
//
// Fire-and-forget: an answer is read and dropped unless the request came
// with an answer callback; nothing is retried, reported or logged (a URL
// may carry an access token). At most kMaxWaiting
// requests wait behind the one under way; Send refuses more, so an endpoint
// that does not answer costs memory for a bounded number of reports only.
// While the flag is false nothing is sent: the request under way ends at its
// next progress check (blocking_request.h) and every waiting one is dropped.
//
// Thread rules: Send, Waiting and Stop may be called on any thread (the
// download manager calls them on thread 1). The requests, and their answer
// callbacks, run on the sender's own thread, started by the first Send
// after construction or after Stop; that thread touches only what it was
// handed and the flag. An answer callback must only hand the result on.
// REQUIRES: the flag outlives the sender; for a prompt Stop the flag is
// cleared first (otherwise the request under way runs to its time-outs).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "net/blocking_request.h"

class ReportSender {
 public:
  // Requests that may wait behind the one under way.
  static constexpr size_t kMaxWaiting = 64;

  // Gets the result of its request, on the sender's thread, only while the
  // flag is set.
  using Answer = std::function<void(BlockingRequest::Result result)>;

  // `enabled` (not owned) gates every request; see the thread rules.
  explicit ReportSender(const std::atomic<bool>* enabled);
  // Stop().
  ~ReportSender();
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;

  // Hands one request over; its `enabled` is replaced by the sender's flag.
  // `answer`, when given, gets the result. False, and nothing is kept,
  // while the flag is false, while Stop runs, or when kMaxWaiting requests
  // wait already.
  bool Send(BlockingRequest::Options request, Answer answer = Answer());

  // Requests handed over and not yet begun.
  size_t Waiting() const;

  // Drops the waiting requests, waits for the one under way and ends the
  // thread. A later Send starts a new one. Safe to call twice.
  void Stop();

 private:
  void Run();

  const std::atomic<bool>* const enabled_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<BlockingRequest::Options, Answer>> waiting_;  // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  std::thread thread_;                            // guarded by mutex_
};
