// The download trace log, "dltrace.log" in the save folder: one line per
// download or apply failure, emptied at every start. The process has one,
// DownloadTraceLog(): the download manager resets it when it starts and
// writes its lines there, and the apply step appends its own.
//
//   TraceLog log;
//   log.Reset("./save/dltrace.log");          // created empty (truncated)
//   log.Append("a.pak:0<=1023\n");            // the caller ends each line
//
//   DownloadTraceLog().Append("apply move failed file=a.pak;attempt=1;err=32\n");
//
// The log is written with plain appends; a file that cannot be created or
// opened is skipped without a report. Lines never hold server addresses,
// which may carry access keys.
//
// Thread rules: Append may be called from any thread; lines written at the
// same time do not interleave. Reset runs before anyone appends.
#pragma once

#include <mutex>
#include <string>

class TraceLog {
 public:
  TraceLog() = default;
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // Makes `path` the log and creates it empty (an existing log is
  // truncated). A path that cannot be created is kept: later appends try
  // again.
  void Reset(const std::string& path);

  // Appends `text` as it is at the end of the log.
  void Append(const std::string& text);

  std::string path() const;

 private:
  mutable std::mutex mutex_;
  std::string path_;  // guarded by mutex_
};

// The process's trace log, made on first use (thread-safe) and never
// destroyed. Its path is "" until the download manager's Init resets it.
TraceLog& DownloadTraceLog();
