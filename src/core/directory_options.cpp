/*
 * Guards the activity address with the record's lock and restores the defaults.
 */
#include "core/directory_options.h"

std::string DirectoryOptions::GetActivityAddr() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return activityAddr_;
}

void DirectoryOptions::SetActivityAddr(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  activityAddr_ = address;
}

void DirectoryOptions::Reset() {
  forceUpdateLauncher = false;
  preDlcCheck = false;
  patchOption = kDefaultPatchOption;
  useWebExtraParam = false;
  deleteLogTxt = false;
  // Uses the setter because the string, unlike the atomics above, needs the lock.
  SetActivityAddr(std::string());
}
