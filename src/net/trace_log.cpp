/*
 * Keeps a text log under one mutex, opening the file anew for each append, so no descriptor stays
 * open between lines.
 */
#include "net/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/os/scoped_fd.h"

void TraceLog::Reset(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

void TraceLog::Append(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Before the first Reset the path is empty, and text is dropped.
  if (path_.empty() || text.empty()) return;
  ScopedFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd.valid()) WriteAll(fd.get(), text.data(), text.size());
}

std::string TraceLog::path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

TraceLog& DownloadTraceLog() {
  static TraceLog log;
  return log;
}
