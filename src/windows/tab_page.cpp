/*
 * Builds one news row from markup, appends it to the list, fills it in and then trims rows from
 * the front until the limit holds.
 */
#include "windows/tab_page.h"

#include <memory>
#include <utility>

#include "platform/base/thread_check.h"
#include "platform/ui/markup_reader.h"
#include "windows/main_form_news_rules.h"
#include "windows/news_item.h"

namespace MainComponents {

void TabPage::AddNewsItem(const std::string& title, const std::string& date, const std::string& tooltip,
                          const std::string& link) {
  NBASE_CHECK_THREAD(0);
  auto item = std::make_unique<NewsItem>(context_);
  if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupCache::Get(L"main/news_item.xml")) {
    ui::BuildFromMarkup(*doc, {}, GetWindow(), nullptr, item.get());
  }
  // Add takes over the item and `item` is empty after the move, so the returned pointer is the one
  // to use from here on.
  NewsItem* added = static_cast<NewsItem*>(Add(std::move(item)));
  if (added == nullptr) return;
  added->InitControls();
  added->SetTexts(title, date, tooltip, link);
  while (GetCount() > kNewsItemsShown) Remove(GetItemAt(0));
}

}  // namespace MainComponents
