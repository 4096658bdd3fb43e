#include "net/file_transfers.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/file_util.h"
#include "core/launcher_context.h"
#include "core/md5.h"
#include "core/paths.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "net/range_answer.h"
#include "net/resume_file.h"
#include "net/speed_stats.h"
#include "net/trace_log.h"
#include "net/url_util.h"
#include "platform/os/error_numbers.h"

namespace {

constexpr size_t kMaxRunningTasks = 5;
constexpr int kMaxIdleWaits = 5;  // the sixth idle wait ends the call
constexpr long kIdleWaitMicros = 500;
// A busy network must not hold the engine tick either: the pause button,
// the states and posted work wait for the pump.
constexpr auto kMaxPumpTime = std::chrono::milliseconds(50);
constexpr long kMaxRedirects = 10;

constexpr char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

void MakeParentFolder(const std::string& path) {
  std::string folder, name;
  if (SplitPath(path, &folder, &name) && !IsDirectory(folder)) CreateDirTree(folder);
}

// Cuts a data file longer than `size` back to it: a fresh download must not
// leave a stale tail behind the new content.
void TruncateIfLonger(const std::string& path, int64_t size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= size) return;
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    // The MD5 check at the end catches a tail that stayed.
  }
}

constexpr int64_t kWriteBackBlock = 2 << 20;

// When the bytes from..to - 1 just written complete a 2 MiB block of the
// file, starts writing that block to the disk without waiting for it: the
// disk works while data still arrives, and the flush before each resume
// record finds little left to write.
void StartWriteBack(int fd, int64_t from, int64_t to) {
  const int64_t end = to / kWriteBackBlock * kWriteBackBlock;
  if (end <= from) return;
  const int64_t begin = end >= kWriteBackBlock ? end - kWriteBackBlock : 0;
  // A hint only: the flush that follows is what the record relies on.
  ::sync_file_range(fd, static_cast<off_t>(begin), static_cast<off_t>(end - begin), SYNC_FILE_RANGE_WRITE);
}

}  // namespace

FileTransfers::FileTransfers(const DownloadRun& run)
    : run(run), handlePool(&FileTransfers::OnDownloadWrite, &FileTransfers::OnDownloadProgress) {}

FileTransfers::~FileTransfers() {
  TaskList running;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    running.swap(runningTasks);
  }
  for (std::unique_ptr<DownloadTask>& task : running) ReleaseTask(*task);
  running.clear();
  pendingTasks.clear();
  handlePool.Clear();
  multiHandle.reset();
}

uint32_t FileTransfers::TickNow() const { return (*run.clock)() % 2147483647u; }

void FileTransfers::Trace(const std::string& line) { run.trace->Append(line); }

void FileTransfers::Start(const TransferStallLimits& limits) {
  stallLimits = limits;
  if (!multiHandle) {
    multiHandle.reset(curl_multi_init());
    if (multiHandle) curl_multi_setopt(multiHandle.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  }
  downloadMode = kDownloadModeGame;
  currentTick = 0;
  handlePool.Fill(stallLimits);
}

int64_t FileTransfers::RunningCount() {
  std::lock_guard<std::recursive_mutex> lock(runningLock);
  return static_cast<int64_t>(runningTasks.size());
}

// --- Queueing ---

void FileTransfers::QueueFile(ServerList servers, const std::string& name, const std::string& path,
                              const std::string& md5, int64_t size, DownloadDoneCallback done,
                              DownloadProgressCallback progress, int32_t userValue, int32_t attempt,
                              int32_t serverIndex) {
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
  if (size == 0) {
    // An empty file is made (a stale longer one emptied); with an expected
    // MD5 it must be the MD5 of no bytes.
    MakeParentFolder(path);
    ScopedFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    const bool made = file.valid() && ::ftruncate(file.get(), 0) == 0;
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

  fileRanges.erase(path);
  if (md5.empty()) {
    TruncateIfLonger(path, size);
    const DownloadTask& task =
        AddTask(servers, 0, name, path, md5, 0, size - 1, size, done, progress, userValue, attempt, serverIndex);
    AddRange(task);
    return;
  }

  std::vector<DownloadRange> open;
  if (ReadResumeFile(path, md5, size, &open)) {
    int64_t missing = 0;
    for (const DownloadRange& r : open) {
      const DownloadTask& task = AddTask(servers, r.index, name, path, md5, r.begin, r.end, size, done, progress,
                                         userValue, attempt, serverIndex);
      AddRange(task);
      missing += r.end - r.begin + 1;
    }
    CountPresentBytes(size - missing);
    return;
  }

  std::string actual;
  int64_t measured = 0;
  if (CheckFileMd5(path, md5, &actual, &measured)) {
    CountPresentBytes(measured);
    report(kDownloadDone, "");
    return;
  }

  TruncateIfLonger(path, size);
  for (const DownloadRange& r : CutIntoRanges(size, true)) {
    const DownloadTask& task = AddTask(servers, r.index, name, path, md5, r.begin, r.end, size, done, progress,
                                       userValue, attempt, serverIndex);
    AddRange(task);
  }
  WriteResumeFile(path, md5, fileRanges[path]);
}

DownloadTask& FileTransfers::AddTask(const ServerList& servers, int32_t rangeIndex, const std::string& name,
                                     const std::string& path, const std::string& md5, int64_t begin, int64_t end,
                                     int64_t fileSize, const DownloadDoneCallback& done,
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
  pendingTasks.push_back(std::move(task));
  return *pendingTasks.back();
}

void FileTransfers::AddRange(const DownloadTask& task) {
  fileRanges[task.path].push_back(DownloadRange{task.rangeIndex, task.nextPosition, task.rangeEnd});
}

int FileTransfers::RemoveRange(const DownloadTask& task) {
  auto it = fileRanges.find(task.path);
  if (it == fileRanges.end()) return 0;
  std::vector<DownloadRange>& list = it->second;
  for (auto r = list.begin(); r != list.end(); ++r) {
    if (r->index == task.rangeIndex) {
      list.erase(r);
      break;
    }
  }
  return static_cast<int>(list.size());
}

void FileTransfers::CountBytes(int64_t delta) {
  int64_t value = *run.downloadedBytes + delta;
  if (value < 0) value = 0;
  *run.downloadedBytes = value;
  if (*run.paused) return;
  const int64_t total = *run.totalBytes;
  if (static_cast<uint32_t>(currentTick - lastProgressTick) >= 1000 || value >= total) {
    lastProgressTick = currentTick;
    run.context->PostMainWindowMessage(kMsgDownloadProgress, total, value);
  }
}

void FileTransfers::CountPresentBytes(int64_t bytes) {
  CountBytes(bytes);
  const int64_t counted = *run.downloadedBytes;
  run.context->EditDownloadLog([counted](DownloadLog& log) { log.downloadSize = static_cast<uint64_t>(counted); });
}

// --- Starting and finishing ---

int64_t FileTransfers::SpeedCap(DownloadMode mode) const {
  const LauncherSettings settings = run.context->GetSettings();
  if (mode == kDownloadModePreDownload) return SpeedCapFromSetting(settings.predlcLimit, settings.predlcSpeed);
  return SpeedCapFromSetting(settings.downloadLimit, settings.downloadSpeed);
}

bool FileTransfers::StartTask(DownloadTask& task, std::string* error) {
  error->clear();
  try {
    const int64_t cap = SpeedCap(downloadMode);
    MakeParentFolder(task.path);
    ReleaseTask(task);  // a file or handle left from an earlier attempt
    task.file = ScopedFd(::open(task.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!task.file.valid()) {
      const int windowsError = os::LastWindowsError();
      *error = "open:(" + task.path + ") failed,errno:" + std::to_string(windowsError);
      return false;
    }
    if (handlePool.empty()) handlePool.Fill(stallLimits);
    if (handlePool.empty()) {
      ReleaseTask(task);
      *error = "no transfer handle";
      return false;
    }
    task.easyHandle = handlePool.Take();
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
    if (run.context->useWebExtraParam) url += "?t=" + std::to_string(currentTick);
    char range[64];
    std::snprintf(range, sizeof range, "%" PRId64 "-%" PRId64, task.nextPosition, task.rangeEnd);
    task.errorBuffer[0] = '\0';
    task.answerChecked = false;
    task.refusal.clear();
    task.pausedWhileRunning = false;
    CURL* h = task.easyHandle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &task);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &task);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_RANGE, range);
    curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(cap > 0 ? cap : 0));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, task.errorBuffer);
    // HTTP/2 with multiplexing is negotiated during the TLS handshake. A
    // plain http server gets HTTP/1.1 and no wait for multiplexing: waiting
    // would hold every other transfer to it until the first has ended.
    const bool tls = IsHttpsUrl(base);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(tls ? CURL_HTTP_VERSION_2_0 : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, tls ? 1L : 0L);
    if (curl_multi_add_handle(multiHandle.get(), h) != CURLM_OK) {
      ReleaseTask(task);
      *error = "start task failed";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ReleaseTask(task);
    *error = e.what();
    Trace("start task failed:" + task.name + ":" + e.what() + "\n");
    return false;
  }
}

void FileTransfers::ReleaseTask(DownloadTask& task) {
  task.file.Close();
  if (!task.easyHandle) return;
  if (multiHandle) curl_multi_remove_handle(multiHandle.get(), task.easyHandle.get());
  // A pooled handle must not point at a task that may be freed.
  handlePool.GiveBack(std::move(task.easyHandle));
}

void FileTransfers::FinishTask(std::unique_ptr<DownloadTask> task, int32_t code, const std::string& message,
                               bool notify) {
  ReleaseTask(*task);
  // Before the callback, so that a callback queueing the file again keeps
  // its new record.
  if (code == kDownloadDone && message.empty()) DeleteFileIfExists(ResumeFilePath(task->path));
  if (notify && task->doneCallback) task->doneCallback(task->userValue, code, task->name, message);
}

bool FileTransfers::IsRunning(const DownloadTask* task) {
  if (task == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(runningLock);
  for (const std::unique_ptr<DownloadTask>& running : runningTasks) {
    if (running.get() == task) return true;
  }
  return false;
}

bool FileTransfers::NextAttempt(DownloadTask& task) const {
  task.attempt += 1;
  if (task.attempt >= *run.attemptsPerServer) {
    task.attempt = 0;
    task.serverIndex += 1;
  }
  return task.servers && task.serverIndex >= 0 && static_cast<size_t>(task.serverIndex) < task.servers->size();
}

void FileTransfers::CancelAll(DownloadMode mode) {
  TaskList running;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    running.swap(runningTasks);
  }
  for (std::unique_ptr<DownloadTask>& task : running) {
    RemoveRange(*task);
    FinishTask(std::move(task), kDownloadDone, "cancel", false);
  }
  TaskList pending;
  pending.swap(pendingTasks);
  for (std::unique_ptr<DownloadTask>& task : pending) {
    RemoveRange(*task);
    FinishTask(std::move(task), kDownloadDone, "cancel", false);
  }
  fileRanges.clear();
  lastProgressTick = 0;
  downloadMode = mode;
}

void FileTransfers::CancelTasksOf(int32_t userValue) {
  TaskList cancelled;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    for (auto it = runningTasks.begin(); it != runningTasks.end();) {
      auto next = std::next(it);
      if ((*it)->userValue == userValue) cancelled.splice(cancelled.end(), runningTasks, it);
      it = next;
    }
  }
  for (auto it = pendingTasks.begin(); it != pendingTasks.end();) {
    auto next = std::next(it);
    if ((*it)->userValue == userValue) cancelled.splice(cancelled.end(), pendingTasks, it);
    it = next;
  }
  for (std::unique_ptr<DownloadTask>& task : cancelled) {
    if (RemoveRange(*task) == 0) fileRanges.erase(task->path);
    FinishTask(std::move(task), kDownloadDone, "cancel", false);
  }
}

// --- Pause and speed cap ---

void FileTransfers::PauseAll() {
  std::lock_guard<std::recursive_mutex> lock(runningLock);
  for (const std::unique_ptr<DownloadTask>& task : runningTasks) {
    task->pausedWhileRunning = true;
    if (task->easyHandle) curl_easy_pause(task->easyHandle.get(), CURLPAUSE_ALL);
  }
}

void FileTransfers::ContinueAll() {
  // curl_easy_pause may deliver held data at once, into OnDownloadWrite,
  // which takes this lock again (it is recursive).
  std::lock_guard<std::recursive_mutex> lock(runningLock);
  for (const std::unique_ptr<DownloadTask>& task : runningTasks) {
    if (task->easyHandle) curl_easy_pause(task->easyHandle.get(), CURLPAUSE_CONT);
  }
}

void FileTransfers::ApplySpeedCap() {
  const curl_off_t cap = static_cast<curl_off_t>(SpeedCap(downloadMode));
  std::lock_guard<std::recursive_mutex> lock(runningLock);
  for (const std::unique_ptr<DownloadTask>& task : runningTasks) {
    if (task->easyHandle) curl_easy_setopt(task->easyHandle.get(), CURLOPT_MAX_RECV_SPEED_LARGE, cap);
  }
}

// --- The pump ---

void FileTransfers::Pump() {
  if (!*run.enabled || !multiHandle) return;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    if (pendingTasks.empty() && runningTasks.empty()) return;
  }
  currentTick = TickNow();
  const auto started = std::chrono::steady_clock::now();
  CURLM* multi = multiHandle.get();

  int running = 0;
  curl_multi_perform(multi, &running);
  int idleWaits = 0;
  while (running > 0) {
    fd_set readSet, writeSet, errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    int maxFd = -1;
    if (curl_multi_fdset(multi, &readSet, &writeSet, &errorSet, &maxFd) != CURLM_OK) return;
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
    if (idleWaits > kMaxIdleWaits) return;
    if (!*run.enabled || std::chrono::steady_clock::now() - started >= kMaxPumpTime) return;
  }
  if (!*run.enabled) return;

  // No transfer runs any more: handle the finished ones.
  int queued = 0;
  while (*run.enabled) {
    CURLMsg* message = curl_multi_info_read(multi, &queued);
    if (message == nullptr) break;
    if (message->msg == CURLMSG_DONE) OnTransferDone(message);
  }

  // The next wave.
  for (;;) {
    if (!*run.enabled || *run.paused || pendingTasks.empty()) break;
    {
      std::lock_guard<std::recursive_mutex> lock(runningLock);
      if (runningTasks.size() >= kMaxRunningTasks) break;
    }
    std::unique_ptr<DownloadTask> task = std::move(pendingTasks.front());
    pendingTasks.pop_front();
    std::string error;
    if (StartTask(*task, &error)) {
      std::lock_guard<std::recursive_mutex> lock(runningLock);
      runningTasks.push_back(std::move(task));
    } else if (NextAttempt(*task)) {
      pendingTasks.push_back(std::move(task));
    } else {
      FinishTask(std::move(task), kDownloadStartFailed, error, *run.enabled);
    }
  }
}

void FileTransfers::OnTransferDone(CURLMsg* message) {
  // The message does not outlive the handle's removal: copy what is needed.
  CURL* easy = message->easy_handle;
  const CURLcode result = message->data.result;
  std::unique_ptr<DownloadTask> task;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    for (auto it = runningTasks.begin(); it != runningTasks.end(); ++it) {
      if ((*it)->easyHandle.get() == easy) {
        task = std::move(*it);
        runningTasks.erase(it);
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
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  ReleaseTask(*task);

  const bool failed = result != CURLE_OK || (status != 200 && status != 206);
  if (failed && !task->complete()) {
    std::string text = std::to_string(static_cast<int>(result)) + "," + std::to_string(status);
    const std::string detail = !task->refusal.empty() ? task->refusal : std::string(task->errorBuffer);
    if (!detail.empty()) text += "," + detail;
    RetryOrFail(std::move(task), kDownloadTransferFailed, text);
    return;
  }
  const std::string incomplete =
      "incomplete:" + std::to_string(task->nextPosition) + "-" + std::to_string(task->rangeEnd);
  if (task->md5.empty()) {
    // Without an MD5 the size stands in for the digest: the file counts as
    // done only when every byte of its range arrived.
    if (!task->complete()) {
      Trace(task->name + ":" + std::to_string(task->nextPosition) + "<=" + std::to_string(task->rangeEnd) + "\n");
      RetryOrFail(std::move(task), kDownloadNoServer, incomplete);
      return;
    }
    RemoveRange(*task);
    FinishTask(std::move(task), kDownloadDone, "", *run.enabled);
    return;
  }
  switch (CheckFinishedRange(*task)) {
    case 0:
      FinishTask(std::move(task), kDownloadDone, "waiting", false);
      break;
    case 1:
      FinishTask(std::move(task), kDownloadDone, "", *run.enabled);
      break;
    case -2:
      RetryAfterMd5Error(std::move(task));
      break;
    default:
      RetryOrFail(std::move(task), kDownloadNoServer, incomplete);
      break;
  }
}

void FileTransfers::RetryOrFail(std::unique_ptr<DownloadTask> task, int32_t finalCode,
                                const std::string& finalMessage) {
  // A transfer that was paused may have lost its connection meanwhile; that
  // costs no attempt.
  if (task->pausedWhileRunning || NextAttempt(*task)) {
    pendingTasks.push_back(std::move(task));
    return;
  }
  if (finalCode == kDownloadTransferFailed) Trace(task->name + ":" + finalMessage + "\n");
  FinishTask(std::move(task), finalCode, finalMessage, *run.enabled);
}

int FileTransfers::CheckFinishedRange(DownloadTask& task) {
  if (!task.complete()) {
    Trace(task.name + ":" + std::to_string(task.nextPosition) + "<=" + std::to_string(task.rangeEnd) + "\n");
    return -1;
  }
  if (RemoveRange(task) > 0) return 0;
  std::string actual;
  int64_t measured = 0;
  if (CheckFileMd5(task.path, task.md5, &actual, &measured)) return 1;
  Trace(task.name + ":" + task.md5 + "!=" + actual + "\n");
  return -2;
}

void FileTransfers::RetryAfterMd5Error(std::unique_ptr<DownloadTask> task) {
  if (!NextAttempt(*task)) {
    FinishTask(std::move(task), kDownloadMd5Failed, "check md5 error", *run.enabled);
    return;
  }
  DeleteFileIfExists(task->path);
  DeleteFileIfExists(ResumeFilePath(task->path));
  QueueFile(task->servers, task->name, task->path, task->md5, task->fileSize, task->doneCallback,
            task->progressCallback, task->userValue, task->attempt, task->serverIndex);
  CountBytes(-task->fileSize);
  FinishTask(std::move(task), kDownloadDone, "replace", false);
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
  if (!transfers.IsRunning(task)) return 0;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task->easyHandle.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return 0;
  if (transfers.progressPath != task->path) transfers.progressPath = task->path;
  task->progressCallback(task->userValue, static_cast<double>(speed));
  return 0;
}

size_t FileTransfers::WriteBlock(DownloadTask& task, const char* data, size_t offered) {
  if (!*run.enabled) return 0;
  if (!IsRunning(&task)) {
    Trace("non work task:" + std::to_string(task.file.get()) + ":begin:" + std::to_string(task.nextPosition) +
          ":end:" + std::to_string(task.rangeEnd) + "\n");
    return 0;
  }
  CURL* handle = task.easyHandle.get();
  if (!task.answerChecked) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_header* header = nullptr;
    const char* contentRange = nullptr;
    if (curl_easy_header(handle, "Content-Range", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header != nullptr) {
      contentRange = header->value;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (!CheckRangeAnswer(status, contentRange, static_cast<int64_t>(length), task.nextPosition, task.rangeEnd,
                          task.fileSize, &task.refusal)) {
      return 0;
    }
    task.answerChecked = true;
  }

  int64_t n = static_cast<int64_t>(offered);
  if (task.nextPosition + n > task.rangeEnd + 1) n = task.rangeEnd - task.nextPosition + 1;
  if (n <= 0) return 0;  // the range is complete: the rest is not ours

  const int fd = task.file.get();
  if (::lseek(fd, static_cast<off_t>(task.nextPosition), SEEK_SET) < 0) {
    const int windowsError = os::LastWindowsError();
    Trace("recv seek failed:" + task.name + ":" + std::to_string(n) + ":begin:" + std::to_string(task.nextPosition) +
          ":end:" + std::to_string(task.rangeEnd) + ":errno:" + std::to_string(windowsError) + "\n");
    return 0;
  }
  int64_t written = 0;
  while (written < n) {
    const ssize_t w = ::write(fd, data + written, static_cast<size_t>(n - written));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int windowsError = w < 0 ? os::LastWindowsError() : os::kErrorDiskFull;
      Trace("recv write failed:" + task.name + ":" + std::to_string(n) + ":begin:" + std::to_string(task.nextPosition) +
            ":end:" + std::to_string(task.rangeEnd) + ":errno:" + std::to_string(windowsError) + "\n");
      return 0;
    }
    written += w;
  }
  task.nextPosition += n;
  StartWriteBack(fd, task.nextPosition - n, task.nextPosition);

  bool rewriteRecord = false;
  if (static_cast<uint32_t>(currentTick - task.lastFlushTick) >= 1000 || task.complete()) {
    task.lastFlushTick = currentTick;
    // The record must never count bytes that are not on the disk.
    ::fdatasync(fd);
    rewriteRecord = true;
  }
  CountBytes(n);
  if (rewriteRecord) {
    std::lock_guard<std::mutex> lock(task.lock);
    auto it = fileRanges.find(task.path);
    if (it != fileRanges.end()) {
      for (DownloadRange& r : it->second) {
        if (r.index == task.rangeIndex) {
          r.begin = task.nextPosition;
          r.end = task.rangeEnd;
          WriteResumeFile(task.path, task.md5, it->second);
          break;
        }
      }
    }
  }
  return static_cast<size_t>(n);
}
