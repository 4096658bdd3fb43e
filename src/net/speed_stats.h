// The arithmetic of the speed statistics: the speed cap a setting gives,
// the current speed from the kept samples, the remaining time, and the
// figures as report texts.
//
//   int64_t cap = SpeedCapFromSetting(settings.downloadLimit, settings.downloadSpeed);  // bytes/s, 0 none
//   int64_t speed = AverageSpeed(samples, runningTransfers);
//   std::string text = MegabytesPerSecondText(speed);   // "0.286"
//
// Thread rules: pure functions; any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// A speed setting's cap: speed × 204 bytes a second when the limit is on
// (and the speed above 0), else 0 (no cap).
int64_t SpeedCapFromSetting(bool limitOn, int32_t speed);

// The mean of the samples, each cut toward zero to a 32-bit integer, in
// 64-bit integer arithmetic, times the number of running transfers (at
// least 1). 0 without samples.
int64_t AverageSpeed(const std::deque<double>& samples, int64_t runningTransfers);

// (total − downloaded) / speed in whole seconds when the total is not below
// the downloaded bytes and the speed is above 0; else 0.
int32_t RemainingSeconds(int64_t total, int64_t downloaded, int64_t speed);

// A speed as MB a second (bytes / 1,048,576) and an amount as GB (bytes /
// 1,073,741,824), computed in single precision from the unsigned value and
// printed with "%.3f". Negative figures count as 0.
std::string MegabytesPerSecondText(int64_t bytesPerSecond);
std::string GigabytesText(int64_t bytes);
