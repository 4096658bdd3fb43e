// The speed statistics of a run: the speed samples of the transfers, the
// current, lowest and highest speed, the remaining time for the main window
// (kMsgDownloadSpeed), and the speed and summary reports with the download
// log's figures.
//
//   SpeedMeter meter(run, &reports);
//   meter.AddSample(speed, tick, runningTransfers, lastProgressPath);  // from a progress callback
//   meter.ReportSpeed("pause");
//   meter.ReportSummary("15", "click_launch_pause_game", true);
//   meter.ResetStats();                                   // startTick := now
//
// Speeds are bytes a second, amounts bytes; the texts follow speed_stats.h.
// While the manager is paused, samples are only stored.
//
// Thread rules: the thread that drives the manager (thread 1) only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "net/download_reports.h"
#include "net/download_run.h"

class SpeedMeter {
 public:
  // `reports` (not owned) are the manager's report hooks.
  SpeedMeter(const DownloadRun& run, const DownloadReports* reports);
  SpeedMeter(const SpeedMeter&) = delete;
  SpeedMeter& operator=(const SpeedMeter&) = delete;

  // One transfer's speed. At most once a second (by `tick`, the manager's
  // clock at the pump's start) the kept samples become the current speed,
  // times `runningTransfers`, and kMsgDownloadSpeed goes out; a new lowest
  // speed (with more than 30 samples) keeps `lastProgressPath` as its location.
  void AddSample(double speed, uint32_t tick, int64_t runningTransfers, const std::string& lastProgressPath);
  // Drops the samples (a changed speed limit).
  void DropSamples() { samples_.clear(); }
  // The "pause" / "done" step report, when a speed was computed.
  void ReportSpeed(const std::string& tag);
  // The summary reports of a run and the download log's figures.
  void ReportSummary(const std::string& actionId, const std::string& eventName, bool onlyWithSpeed);
  // Clears the speed figures; the manager's startTick := now.
  void ResetStats();
  // Everything a cancel forgets: the samples, the pacing, the figures.
  void Clear();

  int64_t currentSpeed() const { return current_; }
  int64_t lowestSpeed() const { return lowest_; }
  int64_t highestSpeed() const { return highest_; }
  const std::string& lowestSpeedLocation() const { return lowestPath_; }

 private:
  friend class DownloadManagerTestAccess;

  const DownloadRun run_;
  const DownloadReports* const reports_;
  std::deque<double> samples_;
  uint32_t lastSpeedTick_ = 0;
  int64_t current_ = 0;
  int64_t lowest_ = 0;
  int64_t highest_ = 0;
  int64_t sampledBytes_ = 0;
  std::string lowestPath_;
};
