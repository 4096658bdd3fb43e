/*
 * Copies the wanted version in and out under the lock, and resets the record one field after
 * another.
 */
#include "core/pre_download_info.h"

std::string PreDownloadInfo::GetWantedPreDownloadVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wantedPreDownloadVersion_;
}

void PreDownloadInfo::SetWantedPreDownloadVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(mutex_);
  wantedPreDownloadVersion_ = version;
}

void PreDownloadInfo::Reset() {
  preDownloadSize = 0;
  resumePreDownload = false;
  preDownloadPaused = false;
  // Goes through the setter, which takes the lock itself; the mutex is not recursive, so Reset
  // must not hold it here.
  SetWantedPreDownloadVersion(std::string());
  preDownloadFolders.clear();
}
