/*
 * Computes speeds, remaining time and report texts with guards for odd input. Zero and negative
 * speeds, missing samples and out-of-range doubles give defined results, so callers need no checks
 * of their own.
 */
#include "net/speed_stats.h"

#include <cstdio>
#include <limits>

namespace {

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
  // Widened before multiplying, as settings above 10,526,880 would overflow 32 bits.
  return static_cast<int64_t>(speed) * 204;
}

int64_t AverageSpeed(const std::deque<double>& samples, int64_t runningTransfers) {
  if (samples.empty()) return 0;
  int64_t sum = 0;
  for (double sample : samples) sum += SampleToInt32(sample);
  const int64_t count = static_cast<int64_t>(samples.size());
  // The division comes first: samples 1.9 and 2.9 with two transfers give 3 / 2 = 1, then 2, not
  // 3.
  return sum / count * (runningTransfers < 1 ? 1 : runningTransfers);
}

int32_t RemainingSeconds(int64_t total, int64_t downloaded, int64_t speed) {
  if (total < downloaded || speed <= 0) return 0;
  const int64_t seconds = (total - downloaded) / speed;
  // Capped to fit: 5,000,000,000 bytes at 1 byte a second give 2147483647.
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
