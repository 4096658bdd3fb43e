// The transfer pump: one engine tick's share of libcurl's work, the handling
// of finished transfers and the start of the next wave.

#include <sys/select.h>

#include <chrono>
#include <cinttypes>

#include "core/md5.h"
#include "net/download_manager.h"

namespace {

constexpr size_t kMaxRunningTasks = 5;
constexpr int kMaxIdleWaits = 5;  // the sixth idle wait ends the call
constexpr long kIdleWaitMicros = 500;
// A busy network must not hold the engine tick either: the pause button,
// the states and posted work wait for the pump.
constexpr auto kMaxPumpTime = std::chrono::milliseconds(50);

}  // namespace

void DownloadManager::Pump() {
  if (!enabled || !multiHandle) return;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    if (pendingTasks.empty() && runningTasks.empty()) return;
  }
  tick = TickNow();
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
    if (!enabled || std::chrono::steady_clock::now() - started >= kMaxPumpTime) return;
  }
  if (!enabled) return;

  // No transfer runs any more: handle the finished ones.
  int queued = 0;
  while (enabled) {
    CURLMsg* message = curl_multi_info_read(multi, &queued);
    if (message == nullptr) break;
    if (message->msg == CURLMSG_DONE) OnTransferDone(message);
  }

  // The next wave.
  for (;;) {
    if (!enabled || paused || pendingTasks.empty()) break;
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
    } else if (NextAttempt(*task, attemptsPerServer)) {
      pendingTasks.push_back(std::move(task));
    } else {
      FinishTask(std::move(task), kDownloadStartFailed, error, enabled);
    }
  }
}

void DownloadManager::OnTransferDone(CURLMsg* message) {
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
    WriteTrace("handle task but not found:" +
               std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(easy))) + "\n");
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
      WriteTrace(task->name + ":" + std::to_string(task->nextPosition) + "<=" + std::to_string(task->rangeEnd) +
                 "\n");
      RetryOrFail(std::move(task), kDownloadNoServer, incomplete);
      return;
    }
    RemoveRange(*task);
    FinishTask(std::move(task), kDownloadDone, "", enabled);
    return;
  }
  switch (CheckFinishedRange(*task)) {
    case 0:
      FinishTask(std::move(task), kDownloadDone, "waiting", false);
      break;
    case 1:
      FinishTask(std::move(task), kDownloadDone, "", enabled);
      break;
    case -2:
      RetryAfterMd5Error(std::move(task));
      break;
    default:
      RetryOrFail(std::move(task), kDownloadNoServer, incomplete);
      break;
  }
}

void DownloadManager::RetryOrFail(std::unique_ptr<DownloadTask> task, int32_t finalCode,
                                  const std::string& finalMessage) {
  // A transfer that was paused may have lost its connection meanwhile; that
  // costs no attempt.
  if (task->pausedWhileRunning || NextAttempt(*task, attemptsPerServer)) {
    pendingTasks.push_back(std::move(task));
    return;
  }
  if (finalCode == kDownloadTransferFailed) WriteTrace(task->name + ":" + finalMessage + "\n");
  FinishTask(std::move(task), finalCode, finalMessage, enabled);
}
