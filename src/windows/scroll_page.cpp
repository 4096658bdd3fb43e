/*
 * Ties a carousel page to its poster: Bind routes presses on the image to the stored link, and
 * Release makes later presses do nothing.
 */
#include "windows/scroll_page.h"

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"

namespace MainComponents {

void ScrollPage::Bind(int page, const std::string& image, const std::string& link) {
  NBASE_CHECK_THREAD(0);
  page_ = page;
  bkImage_ = FindControl(L"bk_image");
  if (bkImage_ != nullptr) {
    bkImage_->AttachEvent(ui::EventType::kButtonDown,
                          ToWeakCallback([this](const ui::EventArgs& event) { return OnImagePressed(event); }));
    bkImage_->SetBkImage(os::Utf8ToWide(image));
  }
  link_ = link;
}

bool ScrollPage::OnImagePressed(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  // After Release bkImage_ is null; the null test keeps an event without a sender from matching
  // it.
  if (event.sender != nullptr && event.sender == bkImage_) context_.OpenUrl(link_, true);
  return false;
}

void ScrollPage::Release() {
  NBASE_CHECK_THREAD(0);
  bkImage_ = nullptr;
  link_.clear();
}

}  // namespace MainComponents
