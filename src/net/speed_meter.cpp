/*
 * Turns transfer speed samples into a paced current speed, tracks the extremes, and reports the
 * figures. Samples enter through AddSample, which at most once a second computes a speed and notes
 * the byte count in sampledBytes_. The reports work from that noted count, less the download log's
 * size, over the time since startTick. ReportSummary then moves the log's size up to the noted
 * count, so ReportSpeed has to run before it to report the same bytes.
 */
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
  // The unsigned difference survives a wrap of the tick counter: start 4294967000 and now 704 give
  // 1000 ms, so 1 second.
  return static_cast<int64_t>(static_cast<float>(static_cast<uint32_t>(now - start)) * 0.001f);
}

}  // namespace

SpeedMeter::SpeedMeter(const DownloadRun& run, const DownloadReports* reports)
    : run_(run), reports_(reports), lowest_(kLowestSpeedStart) {}

void SpeedMeter::AddSample(double speed, uint32_t tick, int64_t runningTransfers, const std::string& lastProgressPath) {
  samples_.push_back(speed);
  while (samples_.size() > kMaxSpeedSamples) samples_.pop_front();
  // The sample is already stored, so a pause stops the computing but not the collecting.
  if (*run_.paused) return;
  if (static_cast<uint32_t>(tick - lastSpeedTick_) < 1000) return;
  lastSpeedTick_ = tick;
  const int64_t speedNow = AverageSpeed(samples_, runningTransfers);
  const int32_t remaining = RemainingSeconds(*run_.totalBytes, *run_.downloadedBytes, speedNow);
  current_ = speedNow;
  // The first 30 samples cannot set a lowest speed, which keeps a slow start out of it.
  if (speedNow < lowest_ && samples_.size() > kSamplesForLowest) {
    lowest_ = speedNow;
    lowestPath_ = lastProgressPath;
  }
  if (speedNow > highest_) highest_ = speedNow;
  sampledBytes_ = *run_.downloadedBytes;
  run_.context->PostMainWindowMessage(kMsgDownloadSpeed, remaining, speedNow);
}

void SpeedMeter::ReportSpeed(const std::string& tag) {
  if (current_ <= 0) return;
  const int64_t elapsed = ElapsedSeconds((*run_.clock)(), *run_.startTick);
  const int64_t base = static_cast<int64_t>(run_.context->GetDownloadLog().downloadSize);
  const int64_t fetched = sampledBytes_ - base;
  // Under one second the elapsed time is 0, and the current speed stands in for the division.
  const int64_t speed = static_cast<uint32_t>(elapsed) != 0 ? fetched / elapsed : current_;
  reports_->launcherStep("", MegabytesPerSecondText(speed), GigabytesText(fetched), tag, "", true);
}

void SpeedMeter::ReportSummary(const std::string& actionId, const std::string& eventName, bool onlyWithSpeed) {
  if (current_ <= 0 && onlyWithSpeed) return;
  const int64_t elapsed = ElapsedSeconds((*run_.clock)(), *run_.startTick);
  // Read before EditDownloadLog below overwrites downloadSize, or the fetched amount would come
  // out as 0.
  const int64_t base = static_cast<int64_t>(run_.context->GetDownloadLog().downloadSize);
  const int64_t fetched = sampledBytes_ - base;
  const int64_t speed = elapsed > 0 ? fetched / elapsed : current_;
  const std::string speedText = MegabytesPerSecondText(speed);
  const std::string amountText = GigabytesText(fetched);
  const std::string secondsText = std::to_string(static_cast<int32_t>(elapsed));
  const int64_t sampled = sampledBytes_;
  run_.context->EditDownloadLog([speed, sampled, elapsed](DownloadLog& log) {
    log.downloadSpeed = speed < 0 ? 0 : static_cast<uint64_t>(speed);
    log.downloadSize = sampled < 0 ? 0 : static_cast<uint64_t>(sampled);
    // Time adds up over summaries, while speed and size are replaced.
    log.downloadTime += static_cast<uint64_t>(elapsed);
  });
  reports_->launcherDetail(actionId, speedText, amountText, secondsText);
  reports_->attributionEvent(eventName, speedText, amountText, secondsText);
}

// The samples and the pacing tick stay, so the next speed still averages samples from before the
// reset.
void SpeedMeter::ResetStats() {
  current_ = 0;
  lowest_ = kLowestSpeedStart;
  highest_ = 0;
  lowestPath_.clear();
  sampledBytes_ = 0;
  *run_.startTick = (*run_.clock)();
}

void SpeedMeter::Clear() {
  samples_.clear();
  lastSpeedTick_ = 0;
  ResetStats();
}
