/*
 * Shows how far a file check has come as a count and a bar. InitControls looks the two controls up
 * and blanks them, ShowProgress writes to them, and ReleaseControls forgets them; a control that
 * is missing or released is skipped.
 */
#include "windows/tab_asset_check.h"

#include <string>

#include "platform/base/thread_check.h"

namespace MainComponents {

void TabAssetCheck::InitControls() {
  NBASE_CHECK_THREAD(0);
  textCheckAsset_ = dynamic_cast<ui::Label*>(FindControl(L"text_check_asset"));
  progress_ = dynamic_cast<ui::Progress*>(FindControl(L"progress"));
  if (textCheckAsset_ != nullptr) textCheckAsset_->SetText(L"");
  if (progress_ != nullptr) {
    progress_->SetValue(0);
    progress_->Invalidate();
  }
}

void TabAssetCheck::ReleaseControls() {
  NBASE_CHECK_THREAD(0);
  textCheckAsset_ = nullptr;
  progress_ = nullptr;
}

void TabAssetCheck::ShowProgress(int64_t countPair, int64_t percent) {
  NBASE_CHECK_THREAD(0);
  if (textCheckAsset_ != nullptr) {
    if (countPair == 0) {
      textCheckAsset_->SetText(L"");
    } else {
      // The pair as the message's 32-bit wParam carries it.
      const auto pair = static_cast<int32_t>(countPair);
      // For example 655363 is 10 * 65536 + 3, so done is 3, total is 10 and the text reads
      // "(3/10)".
      const int done = pair & 0xFFFF;
      const int total = pair >> 16;
      textCheckAsset_->SetText(L"(" + std::to_wstring(done) + L"/" + std::to_wstring(total) + L")");
    }
  }
  if (progress_ != nullptr) {
    progress_->SetValue(static_cast<double>(percent));
    progress_->Invalidate();
  }
}

}  // namespace MainComponents
