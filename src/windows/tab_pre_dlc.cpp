/*
 * Gives the pre-download pages their shared questions and answers. Each query reads the context or
 * the download manager afresh and keeps no result, so an answer holds just for the moment of the
 * call.
 */
#include "windows/tab_pre_dlc.h"

#include "core/dialog_requests.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "platform/base/thread_check.h"
#include "windows/pre_download_rules.h"

namespace MainComponents {

void TabPreDlc::ReplyPreDownloadStatus() {
  NBASE_CHECK_THREAD(0);
  PostStatus(kPreDlcStatusNone);
}

bool TabPreDlc::IsUpdateBusy() const {
  NBASE_CHECK_THREAD(0);
  const StateInfo current = context_.GetCurrentStateInfo();
  // `present` is tested first, so the id counts only when there is a current state.
  return current.present && IsBusyStateId(current.id);
}

bool TabPreDlc::IsDownloadPaused() {
  NBASE_CHECK_THREAD(0);
  return DownloadManager::Instance().paused.load();
}

void TabPreDlc::PostStatus(int status) {
  NBASE_CHECK_THREAD(0);
  context_.PostGameWindowMessage(kMsgPreDownloadStatus, 0, status);
}

bool TabPreDlc::IsPreDownloadDownloading() const {
  NBASE_CHECK_THREAD(0);
  bool downloading = false;
  context_.WithStatesLocked([&downloading](const State*, const State* preDownload) {
    // The state pointer is used inside the locked callback alone; just the bool leaves it. Without
    // a pre-download state the answer is false.
    downloading = preDownload != nullptr && preDownload->IsDownloadingFiles();
  });
  return downloading;
}

void TabPreDlc::ShowOccupiedBox() {
  NBASE_CHECK_THREAD(0);
  ShowMsgBox(context_, os::kNoWindow, L"STRING_ERROR_NOTICE", L"STRING_ERROR_DLC_OCCUPIED", L"", L"STRING_CONFIRM",
             nullptr, false);
}

}  // namespace MainComponents
