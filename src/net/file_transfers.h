// The file downloads of the download manager: the queue of range tasks,
// the libcurl multi handle and its pool of easy handles, the pump that the
// engine tick drives, the hand-over of received blocks to each file's
// writer (block_writer.h), the verdict on a finished file and the attempt
// and server rule of every retry.
//
//   FileTransfers transfers(run);              // over the manager's fields
//   transfers.Start(limits);                   // multi handle, handle pool
//   transfers.QueueFile(servers, "data/a.pak", "./update/data/a.pak", md5, size,
//                       OnDone, OnProgress, /*userValue=*/5, 0, 0);
//   ... transfers.Pump() every engine tick ...
//   transfers.CancelAll(kDownloadModeGame);
//
// A file with an expected MD5 is cut into 32 MiB ranges, each one task; up
// to five transfers run at a time, in waves: the next ones start when none
// runs any more. The received bytes go to the file's writer, which writes,
// flushes, records and hashes them on the write pool (block_write_pool.h)
// while they arrive, so the file's MD5 is known when its last byte is in;
// the writer's reports reach the pump, which gives the verdict. A file is
// reported once when it succeeds; a range that fails for good reports its
// own failure (codes in download_types.h). Only an answer that passes
// CheckRangeAnswer (range_answer.h) reaches a data file; the resume record
// never counts bytes that were not flushed to the disk first, and a failed
// write or flush fetches the range again from the last byte flushed.
//
// Thread rules: everything here runs on the thread that drives the manager
// (thread 1), including every libcurl callback and every writer report;
// only the writing, flushing and hashing run on the write pool's threads.
// `runningLock_` guards the running list; it is recursive, since libcurl
// may call back into the transfers (curl_easy_pause delivers data at once)
// while it is held. RunningCount may be called from any thread.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/block_write_pool.h"
#include "net/block_writer.h"
#include "net/curl_handles.h"
#include "net/download_run.h"
#include "net/download_task.h"
#include "net/download_types.h"
#include "net/transfer_handle_pool.h"

class FileTransfers {
 public:
  explicit FileTransfers(const DownloadRun& run);
  // Ends every transfer and writer without a callback.
  ~FileTransfers();
  FileTransfers(const FileTransfers&) = delete;
  FileTransfers& operator=(const FileTransfers&) = delete;

  // The multi handle (once) and a pool of five preset handles; the download
  // mode becomes the game's and the clock's tick 0.
  void Start(const TransferStallLimits& limits);

  // Queues a file against `servers`, as DownloadManager::DownloadFile says.
  // What was queued for the same path before is ended without a callback.
  void QueueFile(ServerList servers, const std::string& name, const std::string& path, const std::string& md5,
                 int64_t size, DownloadDoneCallback done, DownloadProgressCallback progress, int32_t userValue,
                 int32_t attempt, int32_t serverIndex);

  // One engine tick's share of the transfers (DownloadManager::Pump).
  void Pump();

  // Ends every task and writer without a callback (the resume files stay
  // as the last flush left them), forgets the files and the counter's
  // pacing, and makes `mode` the download mode. The counters themselves
  // are the manager's. Returns once the writers have stopped.
  void CancelAll(DownloadMode mode);
  // Ends, without a callback, only the tasks queued with `userValue` and
  // their files' writers.
  void CancelTasksOf(int32_t userValue);
  // Frees the idle handles. After CancelAll.
  void FreeHandles() { handlePool_.Clear(); }

  // Pauses or continues every running transfer (curl_easy_pause); a
  // transfer paused while it ran pays no attempt when it fails.
  void PauseAll();
  void ContinueAll();
  // Sets the current mode's speed cap on every running transfer.
  void ApplySpeedCap();

  // The counter rule: the manager's downloadedBytes grows by `delta`,
  // clamped at 0; kMsgDownloadProgress at most once a second (and when the
  // total is reached), unless paused.
  void CountBytes(int64_t delta);
  // Bytes found on disk when a file is queued: counted, and the download
  // log's base for the run's figures becomes the new count.
  void CountPresentBytes(int64_t bytes);

  DownloadMode mode() const { return downloadMode_; }
  // The clock's value at the start of the last working Pump.
  uint32_t tick() const { return currentTick_; }
  // The local path of the transfer whose progress callback ran last.
  const std::string& lastProgressPath() const { return progressPath_; }
  // Transfers running now. Any thread.
  int64_t RunningCount();

 private:
  friend class DownloadManagerTestAccess;

  using TaskList = std::list<std::unique_ptr<DownloadTask>>;

  // One queued file: the ranges whose tasks are not finished, its writer,
  // the ranges the writer has reported done, and what the verdict waits
  // for: the task that reports the file once every range is done, and the
  // digest.
  struct FileEntry {
    std::vector<DownloadRange> ranges;
    std::shared_ptr<BlockWriter> writer;
    std::set<int32_t> landed;
    std::unique_ptr<DownloadTask> reporter;
    bool digestKnown = false;
    std::string digest;
  };

  // The clock modulo 2,147,483,647, the manager's tick values.
  uint32_t TickNow() const;
  DownloadTask& AddTask(const FileEntry& file, const ServerList& servers, int32_t rangeIndex, const std::string& name,
                        const std::string& path, const std::string& md5, int64_t begin, int64_t end, int64_t fileSize,
                        const DownloadDoneCallback& done, const DownloadProgressCallback& progress, int32_t userValue,
                        int32_t attempt, int32_t serverIndex);
  // The file's entry with a new writer over the ranges `cut`, of which
  // `open` are still to fetch (the others are on the disk whole).
  FileEntry& AddFile(const std::string& name, const std::string& path, const std::string& md5, int64_t size,
                     const std::vector<DownloadRange>& cut, const std::vector<DownloadRange>& open);
  // The entry of `path` when its writer is `writer`.
  FileEntry* FindFile(const std::string& path, const BlockWriter* writer);
  // Ends the tasks of `paths` and their writers without a callback, waits
  // until the writers have stopped, and forgets the files.
  void DropFiles(const std::set<std::string>& paths);
  bool StartTask(DownloadTask& task, std::string* error);
  // Gives the task's easy handle back to the pool (the "keep" form of
  // finishing).
  void ReleaseTask(DownloadTask& task);
  // Releases the task, deletes its resume file for code 0 with an empty
  // message, calls the done callback when `notify`, and frees the task.
  void FinishTask(std::unique_ptr<DownloadTask> task, int32_t code, const std::string& message, bool notify);
  bool IsRunning(const DownloadTask* task);
  // The attempt and server rule: true when the task has a server left.
  bool NextAttempt(DownloadTask& task) const;
  // The speed cap of `mode` in bytes a second, 0 for none.
  int64_t SpeedCap(DownloadMode mode) const;

  void OnTransferDone(CURLMsg* message);
  // A transfer ended without error but its range is short, or failed: the
  // attempt rule, then the final report.
  void RetryOrFail(std::unique_ptr<DownloadTask> task, int32_t finalCode, const std::string& finalMessage);
  // A range received whole: it waits for its writer, or is finished when
  // the writer has reported it done already.
  void Land(std::unique_ptr<DownloadTask> task);
  // The writer has the range on the disk: the task is finished, or is kept
  // to report the file.
  void RangeLanded(FileEntry& file, std::unique_ptr<DownloadTask> task);
  // Every range done and the digest known: the file is done, or fetched
  // again when its MD5 is wrong.
  void TryVerdict(const std::string& path);
  void RetryAfterMd5Error(std::unique_ptr<DownloadTask> task);
  // Acts on the writers' reports since the last call.
  void DeliverWriterEvents();
  void OnRangeFailed(const WriterEvent& event);
  // The task of `path`'s range `range`, taken out of `list`; null when none.
  static std::unique_ptr<DownloadTask> TakeTask(TaskList* list, const std::string& path, int32_t range);
  // The range is to be fetched again from `position`.
  void RollBack(DownloadTask& task, int64_t position);
  void AddRange(FileEntry& file, const DownloadTask& task);
  int RemoveRange(const DownloadTask& task);
  void Trace(const std::string& line);

  // libcurl's write and progress callbacks of range transfers; `userdata`
  // is the task.
  static size_t OnDownloadWrite(char* data, size_t size, size_t count, void* userdata);
  static int OnDownloadProgress(void* userdata, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                                curl_off_t uploaded);
  size_t WriteBlock(DownloadTask& task, const char* data, size_t size);

  const DownloadRun run_;
  TransferStallLimits stallLimits_;
  DownloadMode downloadMode_ = kDownloadModeGame;
  // Destroyed last: every easy handle leaves it first.
  CurlMulti multiHandle_;
  TransferHandlePool handlePool_;
  // Outlives the writers, which hand it their work.
  BlockWritePool writePool_;
  TaskList pendingTasks_;
  TaskList runningTasks_;  // guarded by runningLock_
  std::recursive_mutex runningLock_;
  // Received whole; each waits for its writer to report its range done.
  TaskList landingTasks_;
  std::map<std::string, FileEntry> files_;
  uint32_t currentTick_ = 0;
  uint32_t lastProgressTick_ = 0;
  std::string progressPath_;
};
