/*
 * Fills a news entry's title and date labels and opens its link when the title is pressed.
 * InitControls has to run before SetTexts: texts for labels not yet found are dropped, while the
 * link is stored either way.
 */
#include "windows/news_item.h"

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"

namespace MainComponents {

void TabPage::NewsItem::InitControls() {
  NBASE_CHECK_THREAD(0);
  newsContent_ = dynamic_cast<ui::Label*>(FindControl(L"news_content"));
  newsDate_ = dynamic_cast<ui::Label*>(FindControl(L"news_date"));
  if (newsContent_ != nullptr) {
    newsContent_->AttachEvent(ui::EventType::kButtonDown,
                              ToWeakCallback([this](const ui::EventArgs& event) { return OnContentPressed(event); }));
  }
}

void TabPage::NewsItem::SetTexts(const std::string& title, const std::string& date, const std::string& tooltip,
                                 const std::string& link) {
  NBASE_CHECK_THREAD(0);
  link_ = link;
  if (newsContent_ != nullptr) {
    newsContent_->SetText(os::Utf8ToWide(title));
    newsContent_->SetToolTipText(os::Utf8ToWide(tooltip));
  }
  if (newsDate_ != nullptr) newsDate_->SetText(os::Utf8ToWide(date));
}

bool TabPage::NewsItem::OnContentPressed(const ui::EventArgs& event) {
  NBASE_CHECK_THREAD(0);
  // While newsContent_ is null a null sender would compare equal to it, so null is ruled out
  // first.
  if (event.sender == nullptr || event.sender != newsContent_) return true;
  context_.OpenUrl(link_, true);
  return false;
}

}  // namespace MainComponents
