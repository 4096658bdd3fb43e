/*
 * Downloads files over HTTP in byte ranges on one libcurl multi handle, moved forward by repeated
 * Pump() calls after Start(). QueueFile() checks a request, finds out what is already on disk and
 * puts one task per missing range into pendingTasks_. Pump() moves tasks into runningTasks_, where
 * the libcurl callbacks pass the data to the file's BlockWriter. A finished task waits in
 * landingTasks_ until the writer reports its range, and the file's last range then brings the
 * digest check and the done callback. runningLock_ guards runningTasks_ only, so calls that queue,
 * cancel or pump must not overlap.
 */
#include "net/file_transfers.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/range_answer.h"
#include "net/resume_file.h"
#include "net/speed_stats.h"
#include "net/trace_log.h"
#include "net/url_util.h"
#include "platform/os/error_numbers.h"
#include "util/file_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

// The size of one wave: Pump() fills runningTasks_ up to this number, and only when no transfer is
// active.
constexpr size_t kMaxRunningTasks = 5;
constexpr int kMaxIdleWaits = 5;  // the sixth idle wait ends the call
constexpr long kIdleWaitMicros = 500;
// A busy network must not hold the engine tick either: the pause button,
// the states and posted work wait for the pump.
constexpr auto kMaxPumpTime = std::chrono::milliseconds(50);
// A long, because curl_easy_setopt is variadic and reads this option as a long; a plain int would
// be passed with the wrong width on some platforms.
constexpr long kMaxRedirects = 10;

constexpr char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

// Makes the folder of `path`. "" when it is there, else the message of the
// folder that could not be made (its real cause, not the failed open after
// it).
std::string MakeParentFolder(const std::string& path) {
  std::string folder, name;
  // A path that does not split into folder and name is no error here; the later open has to report
  // it.
  if (!SplitPath(path, &folder, &name) || IsDirectory(folder)) return std::string();
  const int error = MakeDirTree(folder);
  if (error == 0) return std::string();
  return "mkdir:(" + folder + ") failed,errno:" + std::to_string(os::WindowsErrorFromErrno(error));
}

// Cuts a data file longer than `size` back to it: a fresh download must not
// leave a stale tail behind the new content.
void TruncateIfLonger(const std::string& path, int64_t size) {
  struct stat st;
  // A missing file, one that is not a regular file and one no longer than `size` are left as they
  // are; a shorter file is never extended.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= size) return;
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    // The MD5 check at the end catches a tail that stayed.
  }
}

}  // namespace

// Pooled handles share these two static callbacks; StartTask() makes them specific by setting the
// task as their user data.
FileTransfers::FileTransfers(const DownloadRun& run)
    : run_(run), handlePool_(&FileTransfers::OnDownloadWrite, &FileTransfers::OnDownloadProgress) {}

// Tears down in order of dependence: transfers leave the multi handle first, so nothing feeds the
// writers any more, then the writers are cancelled and waited for, and the easy handles go before
// the multi handle. No done callback is called.
FileTransfers::~FileTransfers() {
  TaskList running;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock_);
    // Once swapped out, these tasks fail IsRunning(), so a late callback for one of them writes
    // nothing.
    running.swap(runningTasks_);
  }
  for (std::unique_ptr<DownloadTask>& task : running) ReleaseTask(*task);
  running.clear();
  pendingTasks_.clear();
  landingTasks_.clear();
  std::vector<const BlockWriter*> writers;
  for (auto& [path, file] : files_) {
    file.writer->Cancel();
    writers.push_back(file.writer.get());
  }
  writePool_.WaitUntilStopped(writers);
  files_.clear();
  handlePool_.Clear();
  multiHandle_.reset();
}

// The remainder keeps ticks between 0 and 2147483646. They wrap to 0 after that, so elapsed time
// has to be taken as an unsigned 32-bit difference.
uint32_t FileTransfers::TickNow() const { return (*run_.clock)() % 2147483647u; }

void FileTransfers::Trace(const std::string& line) { run_.trace->Append(line); }

// May be called again: the multi handle is made once, while the limits, the mode and the tick are
// set anew. If the multi handle cannot be made, Pump() returns at once and queued tasks stay
// pending.
void FileTransfers::Start(const TransferStallLimits& limits) {
  stallLimits_ = limits;
  if (!multiHandle_) {
    multiHandle_.reset(curl_multi_init());
    if (multiHandle_) curl_multi_setopt(multiHandle_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  }
  downloadMode_ = kDownloadModeGame;
  currentTick_ = 0;
  handlePool_.Fill(stallLimits_);
}

// Counts transfers only; tasks waiting to start or waiting for their writer are not included.
int64_t FileTransfers::RunningCount() {
  std::lock_guard<std::recursive_mutex> lock(runningLock_);
  return static_cast<int64_t>(runningTasks_.size());
}

// --- Queueing ---

void FileTransfers::QueueFile(ServerList servers, const std::string& name, const std::string& path,
                              const std::string& md5, int64_t size, DownloadDoneCallback done,
                              DownloadProgressCallback progress, int32_t userValue, int32_t attempt,
                              int32_t serverIndex) {
  // `done` can run before QueueFile() returns: with an error for a bad request, or with success
  // when the file is already complete. Callers must be ready for that.
  auto report = [&](int32_t code, const std::string& message) {
    if (done) done(userValue, code, name, message);
  };
  if (!servers || servers->empty()) {
    report(kDownloadNoServer, "DownloadFile URL is empty");
    return;
  }
  // The name becomes a URL path under every base URL; it must stay there.
  if (!IsSafeRelativePath(name)) {
    report(kDownloadStartFailed, "bad file name:" + name);
    return;
  }
  if (path.empty()) {
    report(kDownloadStartFailed, "no local path:" + name);
    return;
  }
  if (!md5.empty() && !IsMd5Text(md5)) {
    report(kDownloadStartFailed, "bad md5:" + md5);
    return;
  }
  if (size < 0) {
    report(kDownloadStartFailed, "bad size:" + std::to_string(size));
    return;
  }
  // One writer per file: what was queued for this path before goes first.
  if (files_.count(path) > 0) DropFiles({path});
  // A size of 0 has no byte range to ask for, as the last byte would be -1, so this case is
  // settled here without a transfer.
  if (size == 0) {
    // An empty file is made (a stale longer one emptied); with an expected
    // MD5 it must be the MD5 of no bytes.
    if (const std::string failed = MakeParentFolder(path); !failed.empty()) {
      report(kDownloadStartFailed, failed);
      return;
    }
    ScopedFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    const bool made = file.valid() && ::ftruncate(file.get(), 0) == 0;
    // Taken before the close and the delete below, since either may replace the last error with
    // its own.
    const int windowsError = os::LastWindowsError();
    file.Close();
    DeleteFileIfExists(ResumeFilePath(path));
    if (!made) {
      report(kDownloadStartFailed, "open:(" + path + ") failed,errno:" + std::to_string(windowsError));
      return;
    }
    if (!md5.empty() && md5 != kEmptyMd5) {
      Trace(name + ":" + md5 + "!=" + kEmptyMd5 + "\n");
      report(kDownloadMd5Failed, "check md5 error");
      return;
    }
    report(kDownloadDone, "");
    return;
  }

  // Without an MD5 the file is a single task for bytes 0 to size - 1, and nothing on disk is taken
  // as already downloaded, because there is no digest to check it against. A size of 1000 gives
  // the range 0-999.
  if (md5.empty()) {
    TruncateIfLonger(path, size);
    const std::vector<DownloadRange> cut = CutIntoRanges(size, false);
    FileEntry& file = AddFile(name, path, md5, size, cut, cut);
    const DownloadTask& task =
        AddTask(file, servers, 0, name, path, md5, 0, size - 1, size, done, progress, userValue, attempt, serverIndex);
    AddRange(file, task);
    return;
  }

  const std::vector<DownloadRange> cut = CutIntoRanges(size, true);
  std::vector<DownloadRange> open;
  // The record decides the path: kOpen fetches just the ranges listed in `open`, while the other
  // results lead to an MD5 check of the file on disk and, if that fails, to a full download.
  const ResumeRecord record = ReadResumeRecord(path, md5, size, &open);
  if (record == ResumeRecord::kOpen) {
    FileEntry& file = AddFile(name, path, md5, size, cut, open);
    int64_t missing = 0;
    for (const DownloadRange& r : open) {
      const DownloadTask& task = AddTask(file, servers, r.index, name, path, md5, r.begin, r.end, size, done, progress,
                                         userValue, attempt, serverIndex);
      AddRange(file, task);
      // Both ends of a range are inclusive, hence the + 1. With a size of 1000 and one open range
      // 600-999, 400 bytes are missing and 600 are counted as present.
      missing += r.end - r.begin + 1;
    }
    CountPresentBytes(size - missing);
    return;
  }

  // A file already complete is done; so is one whose every range was
  // written and recorded before a kill came between its last byte and its
  // check. Either is fetched again only when its MD5 is wrong.
  std::string actual;
  int64_t measured = 0;
  if (CheckFileMd5(path, md5, &actual, &measured)) {
    if (record == ResumeRecord::kComplete) DeleteFileIfExists(ResumeFilePath(path));
    CountPresentBytes(measured);
    report(kDownloadDone, "");
    return;
  }
  // Logged only for a file whose record said it was complete; with any other record a mismatch is
  // the ordinary case of a file not downloaded yet.
  if (record == ResumeRecord::kComplete) Trace(name + ":" + md5 + "!=" + actual + "\n");

  TruncateIfLonger(path, size);
  FileEntry& file = AddFile(name, path, md5, size, cut, cut);
  for (const DownloadRange& r : cut) {
    const DownloadTask& task = AddTask(file, servers, r.index, name, path, md5, r.begin, r.end, size, done, progress,
                                       userValue, attempt, serverIndex);
    AddRange(file, task);
  }
  // Written after the loop, when file.ranges holds every range, so the first record describes the
  // whole file as still to be fetched.
  WriteResumeFile(path, md5, file.ranges);
}

// Sets up a fresh entry and starts its writer. `cut` holds all ranges of the file and `open` those
// still to fetch; they are the same for a download from the beginning. An earlier entry must have
// gone through DropFiles() first, or its writer could still be using the file.
FileTransfers::FileEntry& FileTransfers::AddFile(const std::string& name, const std::string& path,
                                                 const std::string& md5, int64_t size,
                                                 const std::vector<DownloadRange>& cut,
                                                 const std::vector<DownloadRange>& open) {
  FileEntry& file = files_[path];
  file = FileEntry();
  file.writer = std::make_shared<BlockWriter>(&writePool_, run_.trace, name, path, md5, size, cut, open);
  file.writer->Start();
  return file;
}

// The path alone is not enough: the same path may have been queued again since. Comparing the
// writer keeps an old task or an old report from acting on the new entry.
FileTransfers::FileEntry* FileTransfers::FindFile(const std::string& path, const BlockWriter* writer) {
  auto it = files_.find(path);
  if (it == files_.end() || it->second.writer.get() != writer) return nullptr;
  return &it->second;
}

// Ends all work on these paths without calling any done callback, and blocks until their writers
// have stopped. Tasks go first so that no transfer appends to a cancelled writer. The message
// "cancel" is not empty, so FinishTask() keeps the resume record and a later QueueFile() can go on
// from it.
void FileTransfers::DropFiles(const std::set<std::string>& paths) {
  TaskList dropped;
  const auto take = [&](TaskList* list) {
    for (auto it = list->begin(); it != list->end();) {
      // splice() moves the node into the other list, so the next position has to be taken before
      // it.
      auto next = std::next(it);
      if (paths.count((*it)->path) > 0) dropped.splice(dropped.end(), *list, it);
      it = next;
    }
  };
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock_);
    take(&runningTasks_);
  }
  take(&pendingTasks_);
  take(&landingTasks_);
  for (std::unique_ptr<DownloadTask>& task : dropped) FinishTask(std::move(task), kDownloadDone, "cancel", false);
  std::vector<const BlockWriter*> writers;
  for (const std::string& path : paths) {
    auto it = files_.find(path);
    if (it == files_.end()) continue;
    it->second.writer->Cancel();
    writers.push_back(it->second.writer.get());
  }
  // A file is used again only once its writer has let go of it.
  writePool_.WaitUntilStopped(writers);
  for (const std::string& path : paths) files_.erase(path);
}

// Appends to pendingTasks_ and starts nothing. The returned reference is to the heap object, so it
// stays good when the task moves between lists, until the task is finished.
DownloadTask& FileTransfers::AddTask(const FileEntry& file, const ServerList& servers, int32_t rangeIndex,
                                     const std::string& name, const std::string& path, const std::string& md5,
                                     int64_t begin, int64_t end, int64_t fileSize, const DownloadDoneCallback& done,
                                     const DownloadProgressCallback& progress, int32_t userValue, int32_t attempt,
                                     int32_t serverIndex) {
  auto task = std::make_unique<DownloadTask>();
  task->name = name;
  task->path = path;
  task->md5 = md5;
  task->attempt = attempt;
  task->serverIndex = serverIndex;
  task->userValue = userValue;
  task->lastFlushTick = TickNow();
  task->rangeIndex = rangeIndex;
  task->nextPosition = begin;
  task->rangeEnd = end;
  task->fileSize = fileSize;
  task->doneCallback = done;
  task->progressCallback = progress;
  task->transfers = this;
  task->servers = servers;
  // The task shares ownership of the writer, so the pointer stays valid for FindFile() even after
  // the file's entry has been erased.
  task->writer = file.writer;
  pendingTasks_.push_back(std::move(task));
  return *pendingTasks_.back();
}

void FileTransfers::AddRange(FileEntry& file, const DownloadTask& task) {
  file.ranges.push_back(DownloadRange{task.rangeIndex, task.nextPosition, task.rangeEnd});
}

// Returns how many ranges of the file have yet to land. 0 means that this was the last one, or
// that the entry is gone; RangeLanded() is called with a live entry, so there it means the last
// one.
int FileTransfers::RemoveRange(const DownloadTask& task) {
  FileEntry* file = FindFile(task.path, task.writer.get());
  if (file == nullptr) return 0;
  std::vector<DownloadRange>& list = file->ranges;
  for (auto r = list.begin(); r != list.end(); ++r) {
    if (r->index == task.rangeIndex) {
      list.erase(r);
      break;
    }
  }
  return static_cast<int>(list.size());
}

// Adds to the shared byte counter; `delta` is negative when bytes have to be fetched again, and
// the sum stops at 0. While paused the counter still moves but the window is not told.
void FileTransfers::CountBytes(int64_t delta) {
  int64_t value = *run_.downloadedBytes + delta;
  if (value < 0) value = 0;
  *run_.downloadedBytes = value;
  if (*run_.paused) return;
  const int64_t total = *run_.totalBytes;
  // At most one message per 1000 ticks, except that reaching the total is posted at once. The
  // unsigned difference survives the wrap of TickNow(): from 2147483600 to 300 it gives
  // 2147483996, which posts early instead of going silent.
  if (static_cast<uint32_t>(currentTick_ - lastProgressTick_) >= 1000 || value >= total) {
    lastProgressTick_ = currentTick_;
    run_.context->PostMainWindowMessage(kMsgDownloadProgress, total, value);
  }
}

// For bytes found on disk rather than received: they also go into the download log, which
// CountBytes() does not touch.
void FileTransfers::CountPresentBytes(int64_t bytes) {
  CountBytes(bytes);
  const int64_t counted = *run_.downloadedBytes;
  run_.context->EditDownloadLog([counted](DownloadLog& log) { log.downloadSize = static_cast<uint64_t>(counted); });
}

// --- Starting and finishing ---

int64_t FileTransfers::SpeedCap(DownloadMode mode) const {
  // Read at each call, so a changed setting reaches transfers started later by itself; those
  // already running need ApplySpeedCap().
  const LauncherSettings settings = run_.context->GetSettings();
  if (mode == kDownloadModePreDownload) return SpeedCapFromSetting(settings.predlcLimit, settings.predlcSpeed);
  return SpeedCapFromSetting(settings.downloadLimit, settings.downloadSpeed);
}

// On false the task holds no easy handle and `error` says why. Attempts are not counted here: the
// caller decides through NextAttempt() whether the task is queued again or finished.
bool FileTransfers::StartTask(DownloadTask& task, std::string* error) {
  error->clear();
  try {
    const int64_t cap = SpeedCap(downloadMode_);
    ReleaseTask(task);  // a handle left from an earlier attempt
    *error = MakeParentFolder(task.path);
    if (!error->empty()) return false;
    if (!task.writer) {
      *error = "start task failed";
      return false;
    }
    if (!task.writer->Open(error)) return false;
    // The pool may have run empty since Start(); the second check catches a refill that produced
    // nothing.
    if (handlePool_.empty()) handlePool_.Fill(stallLimits_);
    if (handlePool_.empty()) {
      *error = "no transfer handle";
      return false;
    }
    task.easyHandle = handlePool_.Take();
    if (!task.servers || task.serverIndex < 0 || static_cast<size_t>(task.serverIndex) >= task.servers->size()) {
      ReleaseTask(task);
      *error = "no server address";
      return false;
    }
    const std::string& base = (*task.servers)[static_cast<size_t>(task.serverIndex)];
    if (!IsHttpUrl(base)) {
      // The address itself may carry access keys; it is not repeated here.
      ReleaseTask(task);
      *error = "server address is not http or https";
      return false;
    }
    std::string url = JoinUrl(base, EncodeUrlPath(task.name));
    if (run_.context->directoryOptions.useWebExtraParam) url += "?t=" + std::to_string(currentTick_);
    char range[64];
    // HTTP ranges include both ends. A range 0-999 that stopped after 400 bytes has nextPosition
    // 400 and asks for "400-999", so a retry fetches only the rest.
    std::snprintf(range, sizeof range, "%" PRId64 "-%" PRId64, task.nextPosition, task.rangeEnd);
    task.errorBuffer[0] = '\0';
    // State of the previous transfer is cleared so that the new answer, perhaps from another
    // server, is checked again and an old failure is not blamed on it.
    task.answerChecked = false;
    task.refusal.clear();
    task.writeFailure.clear();
    // A pause excuses just the transfer it interrupted; later failures cost attempts again.
    task.pausedWhileRunning = false;
    CURL* h = task.easyHandle.get();
    // libcurl copies string options, so `url` and `range` may be locals.
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // The handle keeps this raw address. Moving the unique_ptr between lists does not change it,
    // but the task must not be freed before ReleaseTask().
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &task);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &task);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_RANGE, range);
    // 0 means no limit to libcurl.
    curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(cap > 0 ? cap : 0));
    // Unlike the strings above, this buffer is not copied: libcurl writes into it during the
    // transfer, so it has to live in the task.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, task.errorBuffer);
    // HTTP/2 with multiplexing is negotiated during the TLS handshake. A
    // plain http server gets HTTP/1.1 and no wait for multiplexing: waiting
    // would hold every other transfer to it until the first has ended.
    const bool tls = IsHttpsUrl(base);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(tls ? CURL_HTTP_VERSION_2_0 : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, tls ? 1L : 0L);
    if (curl_multi_add_handle(multiHandle_.get(), h) != CURLM_OK) {
      ReleaseTask(task);
      *error = "start task failed";
      return false;
    }
    // The writer takes the range up from where this transfer begins.
    task.writer->Restart(task.rangeIndex, task.nextPosition);
    return true;
  } catch (const std::exception& e) {
    ReleaseTask(task);
    *error = e.what();
    Trace("start task failed:" + task.name + ":" + e.what() + "\n");
    return false;
  }
}

// Harmless on a task without a handle, so every way out may call it. The handle leaves the multi
// handle before it returns to the pool, where another task could take it.
void FileTransfers::ReleaseTask(DownloadTask& task) {
  if (!task.easyHandle) return;
  if (multiHandle_) curl_multi_remove_handle(multiHandle_.get(), task.easyHandle.get());
  // A pooled handle must not point at a task that may be freed.
  handlePool_.GiveBack(std::move(task.easyHandle));
}

// Ends the task's life. Only kDownloadDone with an empty message means that the file is complete;
// "waiting", "cancel" and "replace" come with the same code but keep the resume record, and their
// callers pass false for `notify`.
void FileTransfers::FinishTask(std::unique_ptr<DownloadTask> task, int32_t code, const std::string& message,
                               bool notify) {
  ReleaseTask(*task);
  // Before the callback, so that a callback queueing the file again keeps
  // its new record.
  if (code == kDownloadDone && message.empty()) DeleteFileIfExists(ResumeFilePath(task->path));
  if (notify && task->doneCallback) task->doneCallback(task->userValue, code, task->name, message);
}

// Compares addresses without looking into `task`. The callbacks use it to ignore a task that has
// already left the list.
bool FileTransfers::IsRunning(const DownloadTask* task) {
  if (task == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(runningLock_);
  for (const std::unique_ptr<DownloadTask>& running : runningTasks_) {
    if (running.get() == task) return true;
  }
  return false;
}

// Moves on to the next try and tells whether there is one. With 3 attempts per server and 2
// servers, a task beginning at 0/0 gets six tries: three on server 0, three on server 1, then
// false. It does not return to an earlier server.
bool FileTransfers::NextAttempt(DownloadTask& task) const {
  task.attempt += 1;
  if (task.attempt >= *run_.attemptsPerServer) {
    task.attempt = 0;
    task.serverIndex += 1;
  }
  return task.servers && task.serverIndex >= 0 && static_cast<size_t>(task.serverIndex) < task.servers->size();
}

void FileTransfers::CancelAll(DownloadMode mode) {
  std::set<std::string> paths;
  // Paths are copied first, because DropFiles() erases from files_.
  for (const auto& [path, file] : files_) paths.insert(path);
  DropFiles(paths);
  // Tasks of files that are gone already (a range failed for good).
  TaskList rest;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock_);
    rest.swap(runningTasks_);
  }
  rest.splice(rest.end(), pendingTasks_);
  rest.splice(rest.end(), landingTasks_);
  for (std::unique_ptr<DownloadTask>& task : rest) FinishTask(std::move(task), kDownloadDone, "cancel", false);
  files_.clear();
  lastProgressTick_ = 0;
  // Takes effect for the speed cap of transfers started from now on.
  downloadMode_ = mode;
}

// Works on whole files: one matching task is enough to drop every range of its path.
void FileTransfers::CancelTasksOf(int32_t userValue) {
  std::set<std::string> paths;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock_);
    for (const std::unique_ptr<DownloadTask>& task : runningTasks_) {
      if (task->userValue == userValue) paths.insert(task->path);
    }
  }
  for (const TaskList* list : {&pendingTasks_, &landingTasks_}) {
    for (const std::unique_ptr<DownloadTask>& task : *list) {
      if (task->userValue == userValue) paths.insert(task->path);
    }
  }
  // A file whose ranges have all landed has no task in the lists any more; its last task waits
  // here as the reporter for the digest.
  for (const auto& [path, file] : files_) {
    if (file.reporter && file.reporter->userValue == userValue) paths.insert(path);
  }
  DropFiles(paths);
}

// --- Pause and speed cap ---

void FileTransfers::PauseAll() {
  std::lock_guard<std::recursive_mutex> lock(runningLock_);
  for (const std::unique_ptr<DownloadTask>& task : runningTasks_) {
    // Remembered for RetryOrFail(), which then retries without using up an attempt should the
    // connection be lost.
    task->pausedWhileRunning = true;
    if (task->easyHandle) curl_easy_pause(task->easyHandle.get(), CURLPAUSE_ALL);
  }
}

void FileTransfers::ContinueAll() {
  // curl_easy_pause may deliver held data at once, into OnDownloadWrite,
  // which takes this lock again (it is recursive).
  std::lock_guard<std::recursive_mutex> lock(runningLock_);
  for (const std::unique_ptr<DownloadTask>& task : runningTasks_) {
    if (task->easyHandle) curl_easy_pause(task->easyHandle.get(), CURLPAUSE_CONT);
  }
}

void FileTransfers::ApplySpeedCap() {
  const curl_off_t cap = static_cast<curl_off_t>(SpeedCap(downloadMode_));
  std::lock_guard<std::recursive_mutex> lock(runningLock_);
  for (const std::unique_ptr<DownloadTask>& task : runningTasks_) {
    if (task->easyHandle) curl_easy_setopt(task->easyHandle.get(), CURLOPT_MAX_RECV_SPEED_LARGE, cap);
  }
}

// --- The pump ---

void FileTransfers::Pump() {
  // Does nothing before Start() or while disabled. `enabled` is read again after each stage, since
  // a callback run from here may switch it off.
  if (!*run_.enabled || !multiHandle_) return;
  // Before the check for work: a report can queue a file again after a wrong MD5, and the check
  // has to see those tasks.
  DeliverWriterEvents();
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock_);
    if (pendingTasks_.empty() && runningTasks_.empty() && landingTasks_.empty() && !writePool_.HasWork()) return;
  }
  currentTick_ = TickNow();
  const auto started = std::chrono::steady_clock::now();
  CURLM* multi = multiHandle_.get();

  int running = 0;
  curl_multi_perform(multi, &running);
  // Counts over the whole call and is not reset by traffic, so six idle waits of 500 microseconds
  // add up to about 3 ms at most.
  int idleWaits = 0;
  while (running > 0) {
    fd_set readSet, writeSet, errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    int maxFd = -1;
    if (curl_multi_fdset(multi, &readSet, &writeSet, &errorSet, &maxFd) != CURLM_OK) return;
    // libcurl has no socket to wait on just now. This counts as an idle wait, so the loop cannot
    // spin on it for long.
    if (maxFd < 0) {
      ++idleWaits;
    } else {
      timeval wait{0, kIdleWaitMicros};
      if (select(maxFd + 1, &readSet, &writeSet, &errorSet, &wait) <= 0) {
        ++idleWaits;
      } else {
        curl_multi_perform(multi, &running);
      }
    }
    if (idleWaits > kMaxIdleWaits) break;
    if (!*run_.enabled || std::chrono::steady_clock::now() - started >= kMaxPumpTime) break;
  }
  if (!*run_.enabled) return;

  // Finished transfers are handled as they finish, whether or not others
  // still run.
  int queued = 0;
  while (*run_.enabled) {
    CURLMsg* message = curl_multi_info_read(multi, &queued);
    if (message == nullptr) break;
    if (message->msg == CURLMSG_DONE) OnTransferDone(message);
  }
  // Picks up reports for tasks that landed just above, so their retries can still join the wave
  // below.
  DeliverWriterEvents();

  // The next wave, once none runs any more.
  for (;;) {
    if (!*run_.enabled || *run_.paused || pendingTasks_.empty()) break;
    {
      std::lock_guard<std::recursive_mutex> lock(runningLock_);
      // `running` is the count from the last perform and does not change in this loop, so one wave
      // can fill all the places.
      if (running > 0 || runningTasks_.size() >= kMaxRunningTasks) break;
    }
    std::unique_ptr<DownloadTask> task = std::move(pendingTasks_.front());
    pendingTasks_.pop_front();
    std::string error;
    if (StartTask(*task, &error)) {
      std::lock_guard<std::recursive_mutex> lock(runningLock_);
      // No data flows before the next curl_multi_perform, so the task is in the list by the time
      // its write callback asks IsRunning().
      runningTasks_.push_back(std::move(task));
    } else if (NextAttempt(*task)) {
      // To the back, so that other files go first. The loop may reach it again in this same call;
      // NextAttempt() bounds the tries.
      pendingTasks_.push_back(std::move(task));
    } else {
      FinishTask(std::move(task), kDownloadStartFailed, error, *run_.enabled);
    }
  }
}

// Sorts a finished transfer into one of four outcomes, in this order: the writer failed, the
// transfer failed, it ended short, or the range is whole and goes to Land().
void FileTransfers::OnTransferDone(CURLMsg* message) {
  // The message does not outlive the handle's removal: copy what is needed.
  CURL* easy = message->easy_handle;
  const CURLcode result = message->data.result;
  std::unique_ptr<DownloadTask> task;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock_);
    for (auto it = runningTasks_.begin(); it != runningTasks_.end(); ++it) {
      if ((*it)->easyHandle.get() == easy) {
        task = std::move(*it);
        runningTasks_.erase(it);
        break;
      }
    }
  }
  if (!task) {
    Trace("handle task but not found:" + std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(easy))) +
          "\n");
    return;
  }
  long status = 0;
  // Has to be read before ReleaseTask() takes the handle away from the task.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  task->status = status;
  ReleaseTask(*task);
  // What arrived of the range goes to the disk, whatever became of the
  // transfer; a complete range asked for its flush with its last byte.
  if (task->writer) task->writer->Hand(task->rangeIndex, false);

  if (!task->writeFailure.empty()) {
    // The writer could not keep what arrived: the range goes on from the
    // last byte flushed (the position was moved back when it reported).
    const std::string text =
        std::to_string(static_cast<int>(CURLE_WRITE_ERROR)) + "," + std::to_string(status) + "," + task->writeFailure;
    RetryOrFail(std::move(task), kDownloadTransferFailed, text);
    return;
  }
  const bool failed = result != CURLE_OK || (status != 200 && status != 206);
  // A range that is whole counts even if libcurl reports an error: when a server sends more than
  // was asked, WriteBlock() takes only its share, and libcurl calls that a write error.
  if (failed && !task->complete()) {
    std::string text = std::to_string(static_cast<int>(result)) + "," + std::to_string(status);
    // When the answer was refused, libcurl only knows that the write callback stopped it;
    // `refusal` holds the actual cause and is preferred. The text reads as result, status, detail,
    // for example "28,206,..." for a timeout.
    const std::string detail = !task->refusal.empty() ? task->refusal : std::string(task->errorBuffer);
    if (!detail.empty()) text += "," + detail;
    RetryOrFail(std::move(task), kDownloadTransferFailed, text);
    return;
  }
  if (!task->complete()) {
    // A transfer that ended without error but short. Without an MD5 the
    // size stands in for the digest: such a file is done only when whole.
    Trace(task->name + ":" + std::to_string(task->nextPosition) + "<=" + std::to_string(task->rangeEnd) + "\n");
    RetryOrFail(std::move(task), kDownloadNoServer,
                "incomplete:" + std::to_string(task->nextPosition) + "-" + std::to_string(task->rangeEnd));
    return;
  }
  Land(std::move(task));
}

void FileTransfers::RetryOrFail(std::unique_ptr<DownloadTask> task, int32_t finalCode,
                                const std::string& finalMessage) {
  // A transfer that was paused may have lost its connection meanwhile; that
  // costs no attempt.
  if (task->pausedWhileRunning || NextAttempt(*task)) {
    // The task keeps its nextPosition, so the next transfer asks only for what is still missing.
    pendingTasks_.push_back(std::move(task));
    return;
  }
  if (finalCode == kDownloadTransferFailed) Trace(task->name + ":" + finalMessage + "\n");
  FinishTask(std::move(task), finalCode, finalMessage, *run_.enabled);
}

// The end of the transfer and the writer's report of the range come in either order. If the report
// came first, the range is in `landed` and is settled now; otherwise the task waits in
// landingTasks_ for DeliverWriterEvents().
void FileTransfers::Land(std::unique_ptr<DownloadTask> task) {
  FileEntry* file = FindFile(task->path, task->writer.get());
  if (file == nullptr) {
    FinishTask(std::move(task), kDownloadDone, "waiting", false);
    return;
  }
  if (file->landed.count(task->rangeIndex) > 0) {
    RangeLanded(*file, std::move(task));
    return;
  }
  landingTasks_.push_back(std::move(task));
}

// Of a file with three ranges, the first two to land end quietly and the third becomes the
// reporter, so the done callback runs once per file. `file` may be erased inside TryVerdict() and
// must not be used after this returns.
void FileTransfers::RangeLanded(FileEntry& file, std::unique_ptr<DownloadTask> task) {
  if (RemoveRange(*task) > 0) {
    FinishTask(std::move(task), kDownloadDone, "waiting", false);
    return;
  }
  // Copied because the task is moved away on the next line.
  const std::string path = task->path;
  file.reporter = std::move(task);
  TryVerdict(path);
}

// Called when the reporter is set and when the digest arrives. Whichever comes first finds the
// other missing and returns; the second call gives the verdict.
void FileTransfers::TryVerdict(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end() || !it->second.reporter || !it->second.digestKnown) return;
  std::unique_ptr<DownloadTask> task = std::move(it->second.reporter);
  const std::string digest = it->second.digest;
  // The writer is done with the file; the entry goes before the callback,
  // which may queue the file again.
  it->second.writer->Cancel();
  files_.erase(it);
  if (task->md5.empty() || digest == task->md5) {
    FinishTask(std::move(task), kDownloadDone, "", *run_.enabled);
    return;
  }
  Trace(task->name + ":" + task->md5 + "!=" + digest + "\n");
  RetryAfterMd5Error(std::move(task));
}

// A wrong digest does not tell which range is bad, so the whole file is fetched again. The new
// tasks carry on with the attempt and server just advanced and take over the done callback, so the
// old task ends without calling it.
void FileTransfers::RetryAfterMd5Error(std::unique_ptr<DownloadTask> task) {
  if (!NextAttempt(*task)) {
    FinishTask(std::move(task), kDownloadMd5Failed, "check md5 error", *run_.enabled);
    return;
  }
  // Both go before QueueFile(), so that it finds neither old data nor an old record to resume
  // from.
  DeleteFileIfExists(task->path);
  DeleteFileIfExists(ResumeFilePath(task->path));
  QueueFile(task->servers, task->name, task->path, task->md5, task->fileSize, task->doneCallback,
            task->progressCallback, task->userValue, task->attempt, task->serverIndex);
  // These bytes were counted as they came in and will be counted again on the second download.
  CountBytes(-task->fileSize);
  FinishTask(std::move(task), kDownloadDone, "replace", false);
}

// --- The writers' reports ---

std::unique_ptr<DownloadTask> FileTransfers::TakeTask(TaskList* list, const std::string& path, int32_t range) {
  for (auto it = list->begin(); it != list->end(); ++it) {
    if ((*it)->path == path && (*it)->rangeIndex == range) {
      std::unique_ptr<DownloadTask> task = std::move(*it);
      list->erase(it);
      return task;
    }
  }
  return nullptr;
}

void FileTransfers::DeliverWriterEvents() {
  for (const WriterEvent& event : writePool_.TakeEvents()) {
    if (!*run_.enabled) return;
    const std::string path = event.writer->path();
    // Looked up anew for each event, because handling the one before may have erased or replaced
    // the entry through a callback.
    FileEntry* file = FindFile(path, event.writer.get());
    // A report of a writer that was dropped meanwhile.
    if (file == nullptr) continue;
    switch (event.kind) {
      case WriterEvent::kRangeDone: {
        // Noted before looking for the task: if the transfer has not ended yet, Land() finds the
        // range here later.
        file->landed.insert(event.range);
        std::unique_ptr<DownloadTask> task = TakeTask(&landingTasks_, path, event.range);
        // A task still running is finished when its transfer ends.
        if (task) RangeLanded(*file, std::move(task));
        break;
      }
      case WriterEvent::kRangeFailed:
        OnRangeFailed(event);
        break;
      case WriterEvent::kFileDone:
        file->digestKnown = true;
        file->digest = event.digest;
        TryVerdict(path);
        break;
    }
  }
}

// The range's task is in one of three places. A running one is marked and left to end by itself, a
// pending one only has its position moved back, and a landing one is retried here because its
// transfer is already over.
void FileTransfers::OnRangeFailed(const WriterEvent& event) {
  const std::string& path = event.writer->path();
  event.writer->DropBlock(event.range);
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock_);
    for (const std::unique_ptr<DownloadTask>& task : runningTasks_) {
      if (task->path != path || task->rangeIndex != event.range) continue;
      // The transfer ends at its next block; OnTransferDone retries it.
      RollBack(*task, event.position);
      task->writeFailure = event.text;
      return;
    }
  }
  for (const std::unique_ptr<DownloadTask>& task : pendingTasks_) {
    if (task->path == path && task->rangeIndex == event.range) {
      RollBack(*task, event.position);
      return;
    }
  }
  std::unique_ptr<DownloadTask> task = TakeTask(&landingTasks_, path, event.range);
  if (!task) return;
  RollBack(*task, event.position);
  const std::string text =
      std::to_string(static_cast<int>(CURLE_WRITE_ERROR)) + "," + std::to_string(task->status) + "," + event.text;
  RetryOrFail(std::move(task), kDownloadTransferFailed, text);
}

// Moves back only, never forward. With nextPosition 5000 and a reported position of 3000, 2000
// bytes leave the counter and the next transfer begins at 3000.
void FileTransfers::RollBack(DownloadTask& task, int64_t position) {
  if (position >= task.nextPosition) return;
  CountBytes(position - task.nextPosition);
  task.nextPosition = position;
}

// --- The libcurl callbacks ---

size_t FileTransfers::OnDownloadWrite(char* data, size_t size, size_t count, void* userdata) {
  auto* task = static_cast<DownloadTask*>(userdata);
  if (task == nullptr || task->transfers == nullptr) return 0;
  return task->transfers->WriteBlock(*task, data, size * count);
}

int FileTransfers::OnDownloadProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* task = static_cast<DownloadTask*>(userdata);
  if (task == nullptr || task->transfers == nullptr || !task->progressCallback) return 0;
  FileTransfers& transfers = *task->transfers;
  // Checked before the easy handle is used. The return value stays 0 throughout, since anything
  // else would normally make libcurl abort the transfer.
  if (!transfers.IsRunning(task)) return 0;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task->easyHandle.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return 0;
  if (transfers.progressPath_ != task->path) transfers.progressPath_ = task->path;
  task->progressCallback(task->userValue, static_cast<double>(speed));
  return 0;
}

// libcurl ends the transfer with a write error whenever the result differs from `offered`, so
// returning 0 is how a transfer is stopped from here.
size_t FileTransfers::WriteBlock(DownloadTask& task, const char* data, size_t offered) {
  if (!*run_.enabled) return 0;
  if (!IsRunning(&task)) {
    Trace("non work task:" + std::to_string(task.writer ? task.writer->fd() : -1) +
          ":begin:" + std::to_string(task.nextPosition) + ":end:" + std::to_string(task.rangeEnd) + "\n");
    return 0;
  }
  // The writer could not keep earlier bytes: the transfer ends here.
  if (!task.writeFailure.empty()) return 0;
  CURL* handle = task.easyHandle.get();
  // Done once, with the first block and before any byte reaches the writer: the body of an error
  // page or of another range would otherwise be stored at nextPosition.
  if (!task.answerChecked) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_header* header = nullptr;
    const char* contentRange = nullptr;
    // Request -1 is the last one, so after redirects this is the header of the final answer. The
    // value belongs to the handle and is used only in the check below.
    if (curl_easy_header(handle, "Content-Range", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header != nullptr) {
      contentRange = header->value;
    }
    // -1 stands for an unknown length, which libcurl also reports when the server sent none.
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (!CheckRangeAnswer(status, contentRange, static_cast<int64_t>(length), task.nextPosition, task.rangeEnd,
                          task.fileSize, &task.refusal)) {
      return 0;
    }
    task.answerChecked = true;
  }

  int64_t n = static_cast<int64_t>(offered);
  // Cuts off what lies past the range. With nextPosition 90, rangeEnd 99 and 16 bytes offered, n
  // becomes 10; returning 10 ends the transfer, and OnTransferDone() accepts it because the range
  // is whole.
  if (task.nextPosition + n > task.rangeEnd + 1) n = task.rangeEnd - task.nextPosition + 1;
  if (n <= 0) return 0;  // the range is complete: the rest is not ours

  if (!task.writer->Append(task.rangeIndex, task.nextPosition, data, static_cast<size_t>(n), *run_.enabled)) {
    return 0;
  }
  // Counts what the writer accepted, which may not be on disk yet; RollBack() corrects it if the
  // writer fails later.
  task.nextPosition += n;
  // The writer flushes and records at most once a second per range, and
  // at the range's end.
  if (static_cast<uint32_t>(currentTick_ - task.lastFlushTick) >= 1000 || task.complete()) {
    task.lastFlushTick = currentTick_;
    task.writer->Hand(task.rangeIndex, true);
  }
  CountBytes(n);
  return static_cast<size_t>(n);
}
