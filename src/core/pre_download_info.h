// The background pre-download as the update engine and the windows share
// it: the version it fetches, the byte count still to fetch, the player's
// pause, whether it is to be (re)started without asking, and the version
// folders already in "update/predownload". One record in the launcher
// context.
//
//   PreDownloadInfo& info = context.preDownload;
//   info.SetWantedPreDownloadVersion("10078_0_0");  // the enter-game state, thread 1
//   info.preDownloadSize = bytes;
//   if (!info.preDownloadPaused) Offer(info.preDownloadSize);  // thread 0
//
// Thread rules: the flags and the size are atomics (no ordering between two
// of them is relied on) and the wanted version is behind the record's own
// lock: any thread. The folder list is thread 1's.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class PreDownloadInfo {
 public:
  PreDownloadInfo() = default;
  PreDownloadInfo(const PreDownloadInfo&) = delete;
  PreDownloadInfo& operator=(const PreDownloadInfo&) = delete;

  // Byte count of the pending pre-download.
  std::atomic<uint64_t> preDownloadSize{0};
  // The pre-download is to be (re)started without asking.
  std::atomic<bool> resumePreDownload{false};
  // The player paused the pre-download.
  std::atomic<bool> preDownloadPaused{false};

  // The game version the pre-download fetches. Any thread.
  std::string GetWantedPreDownloadVersion() const;
  void SetWantedPreDownloadVersion(const std::string& version);

  // Thread 1: names of the folders in "./update/predownload", listed once
  // at thread 1's start (LauncherContext::ListPreDownloadFolders); shrinks
  // only through LauncherContext::RemoveOldPreDownloads.
  std::vector<std::string> preDownloadFolders;

  // Every field back to its value at construction.
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::string wantedPreDownloadVersion_;
};
