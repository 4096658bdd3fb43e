/*
 * Keeps the message-box flags in step with a count of outstanding asks, changing both under one
 * lock.
 */
#include "core/window_flags.h"

#include "platform/base/thread_check.h"

void WindowFlags::NoteMsgBoxAsked() {
  std::lock_guard<std::mutex> lock(msgBoxMutex_);
  ++msgBoxesAsked_;
  msgBoxOpen = true;
  msgBoxShown = true;
}

void WindowFlags::NoteMsgBoxShown() {
  NBASE_CHECK_THREAD(0);
  std::lock_guard<std::mutex> lock(msgBoxMutex_);
  msgBoxEverShown_ = true;
  msgBoxShown = true;
}

void WindowFlags::NoteMsgBoxGone() {
  std::lock_guard<std::mutex> lock(msgBoxMutex_);
  // Stays at 0 when there is no ask left to take back.
  if (msgBoxesAsked_ > 0) --msgBoxesAsked_;
  msgBoxOpen = msgBoxesAsked_ > 0;
  // Falls back to false only if no box ever reached the screen and none is outstanding.
  msgBoxShown = msgBoxEverShown_ || msgBoxesAsked_ > 0;
}

void WindowFlags::Reset() {
  firstRun = false;
  firstCloseOptionsPending = false;
  languageChanged = false;
  errorShown = false;
  std::lock_guard<std::mutex> lock(msgBoxMutex_);
  msgBoxesAsked_ = 0;
  msgBoxEverShown_ = false;
  msgBoxOpen = false;
  msgBoxShown = false;
}
