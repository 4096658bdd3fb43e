#include "net/speed_meter.h"

#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/speed_stats.h"

namespace {

constexpr size_t kMaxSpeedSamples = 60;
constexpr size_t kSamplesForLowest = 30;
constexpr int64_t kLowestSpeedStart = 100000000000;

// (now − start) × 0.001 in single precision, cut to whole seconds.
int64_t ElapsedSeconds(uint32_t now, uint32_t start) {
  return static_cast<int64_t>(static_cast<float>(static_cast<uint32_t>(now - start)) * 0.001f);
}

}  // namespace

SpeedMeter::SpeedMeter(const DownloadRun& run, const DownloadReports* reports)
    : run(run), reports(reports), lowest(kLowestSpeedStart) {}

void SpeedMeter::AddSample(double speed, uint32_t tick, int64_t runningTransfers, const std::string& lastProgressPath) {
  samples.push_back(speed);
  while (samples.size() > kMaxSpeedSamples) samples.pop_front();
  if (*run.paused) return;
  if (static_cast<uint32_t>(tick - lastSpeedTick) < 1000) return;
  lastSpeedTick = tick;
  const int64_t speedNow = AverageSpeed(samples, runningTransfers);
  const int32_t remaining = RemainingSeconds(*run.totalBytes, *run.downloadedBytes, speedNow);
  current = speedNow;
  if (speedNow < lowest && samples.size() > kSamplesForLowest) {
    lowest = speedNow;
    lowestPath = lastProgressPath;
  }
  if (speedNow > highest) highest = speedNow;
  sampledBytes = *run.downloadedBytes;
  run.context->PostMainWindowMessage(kMsgDownloadSpeed, remaining, speedNow);
}

void SpeedMeter::ReportSpeed(const std::string& tag) {
  if (current <= 0) return;
  const int64_t elapsed = ElapsedSeconds((*run.clock)(), *run.startTick);
  const int64_t base = static_cast<int64_t>(run.context->GetDownloadLog().downloadSize);
  const int64_t fetched = sampledBytes - base;
  const int64_t speed = static_cast<uint32_t>(elapsed) != 0 ? fetched / elapsed : current;
  reports->launcherStep("", MegabytesPerSecondText(speed), GigabytesText(fetched), tag, "", true);
}

void SpeedMeter::ReportSummary(const std::string& actionId, const std::string& eventName, bool onlyWithSpeed) {
  if (current <= 0 && onlyWithSpeed) return;
  const int64_t elapsed = ElapsedSeconds((*run.clock)(), *run.startTick);
  const int64_t base = static_cast<int64_t>(run.context->GetDownloadLog().downloadSize);
  const int64_t fetched = sampledBytes - base;
  const int64_t speed = elapsed > 0 ? fetched / elapsed : current;
  const std::string speedText = MegabytesPerSecondText(speed);
  const std::string amountText = GigabytesText(fetched);
  const std::string secondsText = std::to_string(static_cast<int32_t>(elapsed));
  const int64_t sampled = sampledBytes;
  run.context->EditDownloadLog([speed, sampled, elapsed](DownloadLog& log) {
    log.downloadSpeed = speed < 0 ? 0 : static_cast<uint64_t>(speed);
    log.downloadSize = sampled < 0 ? 0 : static_cast<uint64_t>(sampled);
    log.downloadTime += static_cast<uint64_t>(elapsed);
  });
  reports->launcherDetail(actionId, speedText, amountText, secondsText);
  reports->attributionEvent(eventName, speedText, amountText, secondsText);
}

void SpeedMeter::ResetStats() {
  current = 0;
  lowest = kLowestSpeedStart;
  highest = 0;
  lowestPath.clear();
  sampledBytes = 0;
  *run.startTick = (*run.clock)();
}

void SpeedMeter::Clear() {
  samples.clear();
  lastSpeedTick = 0;
  ResetStats();
}
