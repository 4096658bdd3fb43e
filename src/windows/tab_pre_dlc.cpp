#include "windows/tab_pre_dlc.h"

#include "core/dialog_requests.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "net/download_manager.h"
#include "windows/pre_download_rules.h"

namespace MainComponents {

void TabPreDlc::ReplyPreDownloadStatus() { PostStatus(kPreDlcStatusNone); }

bool TabPreDlc::IsUpdateBusy() const {
  const StateInfo current = context_.GetCurrentStateInfo();
  return current.present && IsBusyStateId(current.id);
}

bool TabPreDlc::IsDownloadPaused() { return DownloadManager::Instance().paused.load(); }

void TabPreDlc::PostStatus(int status) { context_.PostGameWindowMessage(kMsgPreDownloadStatus, 0, status); }

bool TabPreDlc::IsPreDownloadDownloading() const {
  bool downloading = false;
  context_.WithStatesLocked([&downloading](const State*, const State* preDownload) {
    downloading = preDownload != nullptr && preDownload->IsDownloadingFiles();
  });
  return downloading;
}

void TabPreDlc::ShowOccupiedBox() {
  ShowMsgBox(context_, os::kNoWindow, L"STRING_ERROR_NOTICE", L"STRING_ERROR_DLC_OCCUPIED", L"", L"STRING_CONFIRM",
             nullptr, false);
}

}  // namespace MainComponents
