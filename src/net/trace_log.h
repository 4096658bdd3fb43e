// The download trace log, "dltrace.log" in the save folder: one line per
// download or apply failure, emptied at every start.
//
//   TraceLog log;
//   log.Reset("./save/dltrace.log");          // created empty (truncated)
//   log.Append("a.pak:0<=1023\n");            // the caller ends each line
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
