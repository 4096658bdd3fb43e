// The launcher's one HTTP component, on libcurl: it fetches files from the
// content servers in 32 MiB byte ranges, up to five transfers at a time in
// waves, resumable through side files, verified by MD5, with three attempts
// per server before the next server; it caps the receive speed, pauses and
// continues, keeps the speed statistics, and makes the blocking requests
// and posts of the update states and the event reports.
//
//   DownloadManager& manager = DownloadManager::Instance();
//   manager.Init();                                  // thread 1 start
//   manager.DownloadFile(manager.dlcUrls, "data/a.pak", "./update/data/a.pak", md5, size,
//                        OnDone, OnProgress, /*userValue=*/5, 0, 0);
//   manager.totalBytes = size;
//   ... manager.Pump() as the last step of every engine tick ...
//   manager.DownloadMemory(manager.gateUrls, BuildGateUrl(), "", OnReply, kPrepareStateId);
//   manager.Shutdown();                              // thread 1 end
//
// The manager is the front of parts that each own one idea, and forwards to
// them: the file transfers (file_transfers.h: tasks, handle pool, pump; the
// block writes of block_writer.h on the write pool of block_write_pool.h),
// the blocking requests (blocking_requests.h), the report queue and its
// sender (report_queue.h), the speed statistics (speed_meter.h). The trace
// log is a sink of its own (trace_log.h).
//
// File downloads: DownloadFile queues the ranges of a file; Pump, called
// every 2 ms on thread 1, drives the transfers and delivers every
// DownloadDoneCallback. The received bytes are written, flushed and hashed
// by a few threads of the manager's own while they arrive, so that a
// file's MD5 is known when its last byte is in and the pump never waits
// for the disk. A file is reported once when it succeeds; a range that
// fails for good reports its own failure (codes in download_types.h).
// Every request and task uses the server list it was given, and a task
// keeps its own copy of it.
//
// What reaches a data file: only a 206 whose Content-Range starts at the
// range's next byte, or a 200 for a request of the whole file. A fresh
// download truncates a longer stale file; a resume record is trusted only
// when it fits the file (resume_file.h). Sizes and positions are 64-bit.
//
// Transfers: HTTP/2 with multiplexing (CURLPIPE_MULTIPLEX, CURLOPT_PIPEWAIT)
// to https servers, HTTP/1.1 without waiting to plain http ones; peer and
// host verified, no signals, http and https only (also for
// redirects). A stalled transfer is ended by the low-speed limit, not by a
// total time-out, so a slow but progressing transfer (the lowest speed cap)
// runs to its end, and a paused transfer neither times out nor pays an
// attempt when its server drops it meanwhile.
//
// Thread rules:
// - Everything runs on thread 1 (the engine thread), including every libcurl
//   callback and every done callback, except where a function says
//   otherwise. The write pool's threads touch only the files' writers.
// - Thread 0 reads `paused`, `totalBytes` and `downloadedBytes`, clears
//   `enabled` at shutdown (Disable), and calls UpdateSpeedLimit, which hands
//   its work to thread 1. These fields are atomics.
// - The event-report posts are made on the report sender's own thread,
//   which sees only the requests built for it and `enabled`.
//
// Tests and drivers may construct their own manager over their own context
// and clock; the product uses Instance().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/blocking_requests.h"
#include "net/download_reports.h"
#include "net/download_run.h"
#include "net/download_types.h"
#include "net/file_transfers.h"
#include "net/report_queue.h"
#include "net/speed_meter.h"
#include "net/trace_log.h"
#include "net/transfer_handle_pool.h"

class LauncherContext;

class DownloadManager {
 public:
  // The process's manager over LauncherContext::Instance(), made on first
  // use (thread-safe) and destroyed at exit.
  static DownloadManager& Instance();

  // A manager over `context` (null: LauncherContext::Instance()) that
  // writes its trace lines to `trace` (null: DownloadTraceLog()). It is
  // disabled until Init.
  explicit DownloadManager(LauncherContext* context = nullptr, TraceLog* trace = nullptr);
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // --- Life cycle. Runs on thread 1. ---

  // Once, when thread 1 starts: the endpoints, the directory list, the
  // multi handle and the handle pool; the trace log is created empty; the
  // manager is enabled.
  void Init();
  // dlcUrls := the settings' "DlcURLs" when that list is not empty, else
  // `urls`.
  void SetServerUrls(const std::vector<std::string>& urls);
  // The last step of every engine tick: drives the transfers, handles each
  // finished transfer and each report of the file writers as it comes, and,
  // when no transfer runs any more, starts the next wave of at most five.
  // The transfers are driven until six idle waits of 500 µs, or at most
  // 50 ms of work, whichever comes first.
  void Pump();
  // Ends every task without a callback (resume files stay, claiming what
  // was flushed), forgets the files' ranges, clears the pause and the
  // counters, resets the statistics, and makes `mode` the download mode.
  // Returns once the file writers have let go of the files.
  void CancelAll(DownloadMode mode);
  // Ends, without a callback, only the tasks queued with `userValue` (their
  // resume files stay); every other task, the counters, the pause and the
  // download mode are left as they are.
  void CancelTasksOf(int32_t userValue);
  // When thread 1 ends: disabled, CancelAll(game), queued posts dropped,
  // the report sender stopped (the post under way ends within about a
  // second, posts not yet made are dropped), blocking requests released,
  // the pooled handles freed.
  void Shutdown();
  // enabled := false. Any thread (thread 0's clean-up calls it before it
  // stops thread 1): from now on transfers refuse their data and nothing is
  // reported.
  void Disable();

  // --- File downloads. Runs on thread 1. ---

  // Queues a file to be fetched from `servers` (base URLs; the task keeps
  // its own copy): `name` relative to the base URLs (a relative path with
  // "/" separators, percent-encoded into the URL), the local `path`, the
  // expected MD5 (32 lowercase hexadecimal digits, or empty: then the file
  // is one range and counts as done when every byte of it arrived), and its
  // size in bytes. Callers pass attempt 0 and server index 0. The done
  // callback may run before this returns: -1 without a base URL; -2 for a
  // name that would leave its folder, a malformed MD5 or a negative size;
  // 0 for an empty file (made, and checked against the MD5 of no bytes when
  // one is given, else -4) and for a file already complete on disk, also
  // one whose resume record has every range written (a kill came before
  // its check): its MD5 decides, and only a wrong one fetches it again.
  // The progress callback runs inside libcurl: it may take a speed sample
  // or toggle the pause, but must not queue, cancel or shut down.
  void DownloadFile(const std::vector<std::string>& servers, const std::string& name, const std::string& path,
                    const std::string& md5, int64_t size, DownloadDoneCallback done, DownloadProgressCallback progress,
                    int32_t userValue, int32_t attempt, int32_t serverIndex);

  // The resume records (resume_file.h); CfgMd5Matches deletes nothing.
  bool ReadResumeFile(const std::string& path, const std::string& md5, int64_t fileSize,
                      std::vector<DownloadRange>* open);
  void WriteResumeFile(const std::string& path, const std::string& md5, const std::vector<DownloadRange>& ranges);
  bool CfgMd5Matches(const std::string& path, const std::string& md5);

  // Appends `text` to the manager's trace log as it is; the caller ends the
  // line with "\n". Any thread.
  void WriteTrace(const std::string& text);

  // --- Blocking requests and queued posts ---
  // Runs on thread 1. The requests block it until the answer is in; the
  // posts never do (see PostJson). Each callback runs
  // at most once, before the call returns, and only while `enabled` is set
  // (except DownloadMemory's empty-list answer). Clearing `enabled` (any
  // thread) ends a request under way within about a second, and the
  // fail-over loops make no further attempt. Kept replies are capped at
  // 32 MiB (blocking_request.h); a longer one fails its attempt. Nothing
  // here writes a URL to any log.

  // Probes whether JoinUrl(base, `name`) exists, through `servers` with
  // attemptsPerServer attempts per server: a GET of the range "0-0" (a POST
  // of `body` when it is not empty), read no further than the first body
  // bytes. 200 or 206: found, code 0; 404: not found, code 0, no other
  // server asked; anything else costs an attempt, code -2 with libcurl's
  // error text. False, with no callback, when `servers` is empty.
  bool CheckUrl(const std::vector<std::string>& servers, const std::string& name, const std::string& body,
                UrlCheckCallback callback, int32_t userValue);
  // Fetches JoinUrl(base, `name`) into memory with the same fail-over (a
  // POST of `body` when it is not empty). A 200 ends it with code 0 and, as
  // message, the JSON parser's error text for the reply ("" when the reply
  // is valid JSON or empty); any other answer costs an attempt, code -2
  // with libcurl's error text or the status in decimal. With an empty
  // `servers` the callback gets -1, the name, no data and
  // "DownloadMemory URL is empty", and the result is false.
  bool DownloadMemory(const std::vector<std::string>& servers, const std::string& name, const std::string& body,
                      MemoryDownloadCallback callback, int32_t userValue);
  // One fetch of the full `url`, no fail-over: code 0 for a 200, else -2
  // with the message rule of DownloadMemory. Always true.
  bool GetToMemory(const std::string& url, const std::string& body, MemoryDownloadCallback callback,
                   int32_t userValue);
  // Asks publicIpUrl for the player's public address without blocking: the
  // GET (GetToMemory's, one attempt) is made by the report sender after the
  // reports handed over before it, and `callback` gets GetToMemory's answer
  // later, in a task posted to thread 1, while `enabled` is set. False, and
  // no callback, when publicIpUrl is empty (no request is made) or the
  // sender cannot take the request.
  bool LookUpPublicIp(MemoryDownloadCallback callback, int32_t userValue);
  // Sends one event report, fire-and-forget: to attributionUrl a GET of
  // the URL, "?" and `body`; to any other URL a POST of `body` as JSON. The
  // request is built now and made by the report sender's thread
  // (report_sender.h), after every report handed over before it, so the
  // engine tick never waits for a report endpoint. The answer is read and
  // dropped; a failure is neither retried nor logged. Nothing is sent while
  // `enabled` is false; a report is lost when ReportSender::kMaxWaiting
  // reports wait already.
  void PostJson(const std::string& body, const std::string& url);
  // `sendNow`: PostJson at once. Otherwise the body waits in the queue
  // behind the URL's earlier bodies.
  void QueuePost(const std::string& body, const std::string& url, bool sendNow);
  // Sends the oldest queued body of the first URL (in ascending order) that
  // has one, as PostJson does; at most one body per call. While the report
  // sender is full or `enabled` is false the body stays queued.
  void SendQueuedPost();

  // --- Speed limits, pause and speed statistics. Runs on thread 1, except
  // where a function says otherwise. ---

  // Any thread; the work runs on thread 1 (posted there from any other
  // thread). When `mode` is the current download mode, every running
  // transfer gets the mode's speed cap and the speed samples are dropped.
  void UpdateSpeedLimit(DownloadMode mode);
  // Pauses every transfer (posts kMsgDownloadPaused (0, 1) and the pause
  // reports), or, when paused, Continue.
  void TogglePause();
  // Continues every transfer, resets the statistics, sends the continue
  // reports and posts kMsgDownloadPaused (0, 0).
  void Continue();
  // One transfer's speed from a state's progress callback; at most once a
  // second it becomes the current speed and kMsgDownloadSpeed.
  void AddSpeedSample(double speed);
  // The "pause" / "done" step report, when a speed was computed.
  void ReportSpeed(const std::string& tag);
  // The summary reports of a run and the download log's figures.
  void ReportSummary(const std::string& actionId, const std::string& eventName, bool onlyWithSpeed);
  // Clears the speed figures; startTick := now.
  void ResetStats();

  // Figures of the run, for the reports (thread 1).
  int64_t currentSpeedValue() const { return meter_.currentSpeed(); }
  int64_t lowestSpeedValue() const { return meter_.lowestSpeed(); }
  int64_t highestSpeedValue() const { return meter_.highestSpeed(); }
  const std::string& lowestSpeedLocation() const { return meter_.lowestSpeedLocation(); }
  DownloadMode mode() const { return transfers_.mode(); }

  // A copy of the attribution endpoint.
  std::string GetAttributionUrl() const { return attributionUrl; }

  // --- Seams for tests and drivers. Set before Init. ---

  // The manager's millisecond clock (GetTickCount: a monotonic count that
  // wraps at 2^32). Default: the monotonic clock.
  void SetClockForTesting(std::function<uint32_t()> clock);

  // How a range transfer is judged stalled (transfer_handle_pool.h).
  using StallLimits = TransferStallLimits;
  StallLimits stallLimits;

  // The event reports this manager asks for.
  DownloadReports reports;

  // --- Fields other code uses directly. ---

  // True from Init until shutdown; while false nothing starts, transfers
  // refuse their data and nothing is reported. Thread 0 clears it.
  std::atomic<bool> enabled{false};
  // Set by TogglePause, cleared by Continue and CancelAll; thread 0 reads
  // it to label the pause button.
  std::atomic<bool> paused{false};
  // Attempts on one base URL before the next one is tried.
  int32_t attemptsPerServer = 3;
  // The directory-service and download-server base URLs, which the states
  // hand to their requests and downloads. Thread 1's.
  std::vector<std::string> gateUrls;
  std::vector<std::string> dlcUrls;
  // Bytes to fetch in this run (set by the download states after queueing)
  // and bytes counted as present; thread 0 may read them.
  std::atomic<int64_t> totalBytes{0};
  std::atomic<int64_t> downloadedBytes{0};
  // The clock at the start of the run; set by the download states.
  uint32_t startTick = 0;
  // The tracking, attribution and public-IP echo endpoints.
  std::string trackingUrl;
  std::string attributionUrl;
  std::string publicIpUrl;

 private:
  friend class DownloadManagerTestAccess;

  // What the parts share; made before them.
  DownloadRun Shared();

  LauncherContext* const context_;
  TraceLog* const traceLog_;
  std::function<uint32_t()> tickClock_;

  // The parts. Declared after every field they point at, so that they go
  // first: the report queue's sender stops before `enabled` is gone.
  FileTransfers transfers_;
  SpeedMeter meter_;
  BlockingRequests requests_;
  ReportQueue reportQueue_;
};
