// A page of the main window's news tabs (`tab_pages`), built from
// "main/tab_page.xml": a vertical list of the tab's news entries, of which
// it keeps the last four (kNewsItemsShown).
//
//   auto page = std::make_unique<MainComponents::TabPage>(context);
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/tab_page.xml"), {}, window, nullptr, page.get());
//   for (const NewsEntry& e : tab.entries) page->AddNewsItem(e.title, e.date, e.tooltip, e.link);
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>

#include "core/launcher_context.h"
#include "platform/ui/list_box.h"

namespace MainComponents {

class TabPage : public ui::ListBox {
 public:
  class NewsItem;

  explicit TabPage(LauncherContext& context) : context_(context) {}

  // Appends an item from "main/news_item.xml" showing `title` (with
  // `tooltip`) and `date`, which opens `link` (a key of the link map) when
  // its title is pressed; then drops the first items while more than
  // kNewsItemsShown are there. UTF-8 texts.
  void AddNewsItem(const std::string& title, const std::string& date, const std::string& tooltip,
                   const std::string& link);

 private:
  LauncherContext& context_;
};

}  // namespace MainComponents
