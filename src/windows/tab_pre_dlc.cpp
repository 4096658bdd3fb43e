#include "windows/tab_pre_dlc.h"

#include "core/window_messages.h"

namespace MainComponents {

void TabPreDlc::ReplyPreDownloadStatus() { context_.PostGameWindowMessage(kMsgPreDownloadStatus, 0, 0); }

}  // namespace MainComponents
