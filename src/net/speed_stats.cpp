// Speed limits, pause and continue, and the speed statistics of a run.

#include "net/speed_stats.h"

#include <cstdio>
#include <limits>

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/thread_registry.h"

namespace {

constexpr size_t kMaxSpeedSamples = 60;
constexpr size_t kSamplesForLowest = 30;
constexpr int64_t kLowestSpeedStart = 100000000000;

int32_t SampleToInt32(double sample) {
  // A cast of an out-of-range double is undefined; a sample is a speed.
  if (!(sample > static_cast<double>(std::numeric_limits<int32_t>::min()))) {
    return sample != sample ? 0 : std::numeric_limits<int32_t>::min();
  }
  if (sample >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(sample);
}

std::string FormatFloat3(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return text;
}

}  // namespace

int64_t SpeedCapFromSetting(bool limitOn, int32_t speed) {
  if (!limitOn || speed <= 0) return 0;
  return static_cast<int64_t>(speed) * 204;
}

int64_t AverageSpeed(const std::deque<double>& samples, int64_t runningTransfers) {
  if (samples.empty()) return 0;
  int64_t sum = 0;
  for (double sample : samples) sum += SampleToInt32(sample);
  const int64_t count = static_cast<int64_t>(samples.size());
  return sum / count * (runningTransfers < 1 ? 1 : runningTransfers);
}

int32_t RemainingSeconds(int64_t total, int64_t downloaded, int64_t speed) {
  if (total < downloaded || speed <= 0) return 0;
  const int64_t seconds = (total - downloaded) / speed;
  return seconds > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(seconds);
}

std::string MegabytesPerSecondText(int64_t bytesPerSecond) {
  const uint64_t value = bytesPerSecond < 0 ? 0 : static_cast<uint64_t>(bytesPerSecond);
  return FormatFloat3(static_cast<float>(value) / 1048576.0f);
}

std::string GigabytesText(int64_t bytes) {
  const uint64_t value = bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
  return FormatFloat3(static_cast<float>(value) / 1073741824.0f);
}

int64_t DownloadManager::SpeedCap(DownloadMode mode) const {
  const LauncherSettings settings = context->GetSettings();
  if (mode == kDownloadModePreDownload) return SpeedCapFromSetting(settings.predlcLimit, settings.predlcSpeed);
  return SpeedCapFromSetting(settings.downloadLimit, settings.downloadSpeed);
}

void DownloadManager::UpdateSpeedLimit(DownloadMode mode) {
  if (nbase::ThreadRegistry::CurrentThreadId() != 1) {
    // The handles and the samples belong to thread 1.
    nbase::ThreadRegistry::PostTask(1, [this, mode] { UpdateSpeedLimit(mode); });
    return;
  }
  if (mode != downloadMode) return;
  const curl_off_t cap = static_cast<curl_off_t>(SpeedCap(mode));
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    for (const std::unique_ptr<DownloadTask>& task : runningTasks) {
      if (task->easyHandle) curl_easy_setopt(task->easyHandle.get(), CURLOPT_MAX_RECV_SPEED_LARGE, cap);
    }
  }
  speedSamples.clear();
}

void DownloadManager::TogglePause() {
  if (paused) {
    Continue();
    return;
  }
  paused = true;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    for (const std::unique_ptr<DownloadTask>& task : runningTasks) {
      task->pausedWhileRunning = true;
      if (task->easyHandle) curl_easy_pause(task->easyHandle.get(), CURLPAUSE_ALL);
    }
  }
  Post(kMsgDownloadPaused, 0, 1);
  ReportSpeed("pause");
  ReportSummary("15", "click_launch_pause_game", true);
}

void DownloadManager::Continue() {
  paused = false;
  {
    // curl_easy_pause may deliver held data at once, into OnDownloadWrite,
    // which takes this lock again (it is recursive).
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    for (const std::unique_ptr<DownloadTask>& task : runningTasks) {
      if (task->easyHandle) curl_easy_pause(task->easyHandle.get(), CURLPAUSE_CONT);
    }
  }
  ResetStats();
  reports.launcherDetail("16", "", "", "");
  reports.attributionEvent("click_launch_continue_download_game", "", "", "");
  Post(kMsgDownloadPaused, 0, 0);
}

void DownloadManager::AddSpeedSample(double speed) {
  speedSamples.push_back(speed);
  while (speedSamples.size() > kMaxSpeedSamples) speedSamples.pop_front();
  if (paused) return;
  if (static_cast<uint32_t>(tick - lastSpeedTick) < 1000) return;
  lastSpeedTick = tick;
  int64_t running = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(runningLock);
    running = static_cast<int64_t>(runningTasks.size());
  }
  const int64_t speedNow = AverageSpeed(speedSamples, running);
  const int32_t remaining = RemainingSeconds(totalBytes, downloadedBytes, speedNow);
  currentSpeed = speedNow;
  if (speedNow < lowestSpeed && speedSamples.size() > kSamplesForLowest) {
    lowestSpeed = speedNow;
    lowestSpeedPath = lastProgressPath;
  }
  if (speedNow > highestSpeed) highestSpeed = speedNow;
  sampledBytes = downloadedBytes;
  Post(kMsgDownloadSpeed, remaining, speedNow);
}

namespace {

// (now − start) × 0.001 in single precision, cut to whole seconds.
int64_t ElapsedSeconds(uint32_t now, uint32_t start) {
  return static_cast<int64_t>(static_cast<float>(static_cast<uint32_t>(now - start)) * 0.001f);
}

}  // namespace

void DownloadManager::ReportSpeed(const std::string& tag) {
  if (currentSpeed <= 0) return;
  const int64_t elapsed = ElapsedSeconds(tickClock(), startTick);
  const int64_t base = static_cast<int64_t>(context->GetDownloadLog().downloadSize);
  const int64_t fetched = sampledBytes - base;
  const int64_t speed = static_cast<uint32_t>(elapsed) != 0 ? fetched / elapsed : currentSpeed;
  reports.launcherStep("", MegabytesPerSecondText(speed), GigabytesText(fetched), tag, "", true);
}

void DownloadManager::ReportSummary(const std::string& actionId, const std::string& eventName, bool onlyWithSpeed) {
  if (currentSpeed <= 0 && onlyWithSpeed) return;
  const int64_t elapsed = ElapsedSeconds(tickClock(), startTick);
  const int64_t base = static_cast<int64_t>(context->GetDownloadLog().downloadSize);
  const int64_t fetched = sampledBytes - base;
  const int64_t speed = elapsed > 0 ? fetched / elapsed : currentSpeed;
  const std::string speedText = MegabytesPerSecondText(speed);
  const std::string amountText = GigabytesText(fetched);
  const std::string secondsText = std::to_string(static_cast<int32_t>(elapsed));
  const int64_t sampled = sampledBytes;
  context->EditDownloadLog([speed, sampled, elapsed](DownloadLog& log) {
    log.downloadSpeed = speed < 0 ? 0 : static_cast<uint64_t>(speed);
    log.downloadSize = sampled < 0 ? 0 : static_cast<uint64_t>(sampled);
    log.downloadTime += static_cast<uint64_t>(elapsed);
  });
  reports.launcherDetail(actionId, speedText, amountText, secondsText);
  reports.attributionEvent(eventName, speedText, amountText, secondsText);
}

void DownloadManager::ResetStats() {
  currentSpeed = 0;
  lowestSpeed = kLowestSpeedStart;
  highestSpeed = 0;
  lowestSpeedPath.clear();
  sampledBytes = 0;
  startTick = tickClock();
}

int DownloadManager::OnDownloadProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* task = static_cast<DownloadTask*>(userdata);
  if (task == nullptr || task->manager == nullptr || !task->progressCallback) return 0;
  DownloadManager& manager = *task->manager;
  if (!manager.IsRunning(task)) return 0;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task->easyHandle.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return 0;
  if (manager.lastProgressPath != task->path) manager.lastProgressPath = task->path;
  task->progressCallback(task->userValue, static_cast<double>(speed));
  return 0;
}
