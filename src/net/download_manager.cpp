#include "net/download_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "core/file_util.h"
#include "core/launcher_context.h"
#include "core/paths.h"
#include "net/curl_global_guard.h"
#include "net/net_endpoints.h"
#include "net/resume_file.h"
#include "net/url_util.h"
#include "platform/os/error_numbers.h"

namespace {

constexpr size_t kPoolRefill = 5;
constexpr long kReceiveBufferBytes = 500000;
constexpr long kMaxRedirects = 10;

uint32_t MonotonicTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

DownloadManager& DownloadManager::Instance() {
  static DownloadManager manager;
  return manager;
}

DownloadManager::DownloadManager(LauncherContext* context)
    : context(context != nullptr ? context : &LauncherContext::Instance()), tickClock(MonotonicTickCount) {
  // Makes sure libcurl's global set-up is part of every program that has a
  // manager; it ran before main.
  CurlGlobalGuard::Ready();
}

DownloadManager::~DownloadManager() {
  enabled = false;
  TaskList running;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    running.swap(runningTasks);
  }
  for (std::unique_ptr<DownloadTask>& task : running) ReleaseTask(*task);
  running.clear();
  pendingTasks.clear();
  for (ActiveRequest& request : activeRequests) {
    if (request.release) request.release();
  }
  activeRequests.clear();
  handlePool.clear();
  multiHandle.reset();
}

void DownloadManager::SetClockForTesting(std::function<uint32_t()> clock) {
  if (clock) tickClock = std::move(clock);
}

uint32_t DownloadManager::TickNow() const { return tickClock() % 2147483647u; }

void DownloadManager::Init() {
  attributionUrl = DefaultAttributionUrl();
  trackingUrl = DefaultTrackingUrl();
  const ServerSettings& server = context->serverSettings;
  gateUrls = server.GateURLs.empty() ? DefaultGateUrls() : server.GateURLs;
  if (!multiHandle) {
    multiHandle.reset(curl_multi_init());
    if (multiHandle) curl_multi_setopt(multiHandle.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  }
  totalBytes = 0;
  downloadedBytes = 0;
  enabled = true;
  paused = false;
  attemptsPerServer = 3;
  downloadMode = kDownloadModeGame;
  tick = 0;
  if (!server.TrackURL.empty()) trackingUrl = server.TrackURL;
  FillHandlePool();
  traceLog.Reset(NormalizeDirPath(GetSaveDir(), true) + "dltrace.log");
}

void DownloadManager::SetServerUrls(const std::vector<std::string>& urls) {
  const std::vector<std::string>& configured = context->serverSettings.DlcURLs;
  dlcUrls = configured.empty() ? urls : configured;
}

void DownloadManager::Disable() { enabled = false; }

bool DownloadManager::FillHandlePool() {
  for (size_t i = 0; i < kPoolRefill; ++i) {
    CurlEasy handle = MakeCurlEasy();
    if (!handle || !ApplySafeTransport(handle.get())) return false;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DownloadManager::OnDownloadWrite);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, stallLimits.connectSeconds);
    // No total time-out: a slow transfer that keeps receiving runs to its
    // end; one that stalls is ended by the low-speed limit. libcurl does not
    // judge a paused transfer's speed.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, stallLimits.lowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallLimits.lowSpeedSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &DownloadManager::OnDownloadProgress);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    handlePool.push_back(std::move(handle));
  }
  return true;
}

DownloadTask& DownloadManager::AddTask(const ServerList& servers, int32_t rangeIndex, const std::string& name,
                                       const std::string& path, const std::string& md5, int64_t begin,
                                       int64_t end, int64_t fileSize, const DownloadDoneCallback& done,
                                       const DownloadProgressCallback& progress, int32_t userValue,
                                       int32_t attempt, int32_t serverIndex) {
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
  task->manager = this;
  task->servers = servers;
  pendingTasks.push_back(std::move(task));
  return *pendingTasks.back();
}

bool DownloadManager::StartTask(DownloadTask& task, std::string* error) {
  error->clear();
  try {
    const int64_t cap = SpeedCap(downloadMode);
    std::string folder, file;
    if (SplitPath(task.path, &folder, &file) && !IsDirectory(folder)) CreateDirTree(folder);
    ReleaseTask(task);  // a file or handle left from an earlier attempt
    task.file = ScopedFd(::open(task.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!task.file.valid()) {
      const int windowsError = os::LastWindowsError();
      *error = "open:(" + task.path + ") failed,errno:" + std::to_string(windowsError);
      return false;
    }
    if (handlePool.empty()) FillHandlePool();
    if (handlePool.empty()) {
      ReleaseTask(task);
      *error = "no transfer handle";
      return false;
    }
    task.easyHandle = std::move(handlePool.front());
    handlePool.pop_front();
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
    if (context->useWebExtraParam) url += "?t=" + std::to_string(tick);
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
    WriteTrace("start task failed:" + task.name + ":" + e.what() + "\n");
    return false;
  }
}

void DownloadManager::ReleaseTask(DownloadTask& task) {
  task.file.Close();
  if (!task.easyHandle) return;
  CURL* h = task.easyHandle.get();
  if (multiHandle) curl_multi_remove_handle(multiHandle.get(), h);
  // A pooled handle must not point at a task that may be freed.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  handlePool.push_back(std::move(task.easyHandle));
}

void DownloadManager::FinishTask(std::unique_ptr<DownloadTask> task, int32_t code, const std::string& message,
                                 bool notify) {
  ReleaseTask(*task);
  // Before the callback, so that a callback queueing the file again keeps
  // its new record.
  if (code == kDownloadDone && message.empty()) DeleteFileIfExists(ResumeFilePath(task->path));
  if (notify && task->doneCallback) task->doneCallback(task->userValue, code, task->name, message);
}

bool DownloadManager::IsRunning(const DownloadTask* task) {
  if (task == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(runningLock);
  for (const std::unique_ptr<DownloadTask>& running : runningTasks) {
    if (running.get() == task) return true;
  }
  return false;
}

bool DownloadManager::NextAttempt(DownloadTask& task, int32_t attemptsPerServer) {
  task.attempt += 1;
  if (task.attempt >= attemptsPerServer) {
    task.attempt = 0;
    task.serverIndex += 1;
  }
  return task.servers && task.serverIndex >= 0 && static_cast<size_t>(task.serverIndex) < task.servers->size();
}

void DownloadManager::CancelAll(DownloadMode mode) {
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
  paused = false;
  totalBytes = 0;
  downloadedBytes = 0;
  speedSamples.clear();
  lastProgressTick = 0;
  lastSpeedTick = 0;
  ResetStats();
  downloadMode = mode;
}

void DownloadManager::CancelTasksOf(int32_t userValue) {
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

void DownloadManager::Shutdown() {
  enabled = false;
  CancelAll(kDownloadModeGame);
  queuedPosts.clear();
  reportSender.Stop();
  for (ActiveRequest& request : activeRequests) {
    if (request.release) request.release();
  }
  activeRequests.clear();
  handlePool.clear();
}

void DownloadManager::WriteTrace(const std::string& text) { traceLog.Append(text); }

void DownloadManager::Post(uint32_t message, int64_t wParam, int64_t lParam) {
  context->PostMainWindowMessage(message, wParam, lParam);
}
