// What the download manager's parts share: the manager's own fields that
// its callers read and set by name (DownloadManager keeps them), the
// manager's clock, the launcher context and the trace log.
//
//   DownloadRun run;
//   run.context = context;
//   run.enabled = &enabled;            // ... every pointer, once
//   FileTransfers transfers(run);      // the parts keep the pointers
//
// Thread rules: set once by the manager before its parts are made; the
// pointers outlive the parts. What each field may be touched by is said
// where DownloadManager declares it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class LauncherContext;
class TraceLog;

struct DownloadRun {
  LauncherContext* context = nullptr;
  // The manager's millisecond clock (GetTickCount: wraps at 2^32).
  const std::function<uint32_t()>* clock = nullptr;
  const std::atomic<bool>* enabled = nullptr;
  const std::atomic<bool>* paused = nullptr;
  const int32_t* attemptsPerServer = nullptr;
  const std::atomic<int64_t>* totalBytes = nullptr;
  std::atomic<int64_t>* downloadedBytes = nullptr;
  uint32_t* startTick = nullptr;
  TraceLog* trace = nullptr;
};
