// An entry of a news page (MainComponents::TabPage), built from
// "main/news_item.xml": the title `news_content`, which opens the entry's
// link through the link map when pressed, and the date `news_date`.
//
//   page->AddNewsItem("Spring festival", "03/21", "Starts on Friday", "Forum_facebook");
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>

#include "core/launcher_context.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "windows/tab_page.h"

namespace MainComponents {

class TabPage::NewsItem : public ui::ListContainerElement {
 public:
  explicit NewsItem(LauncherContext& context) : context_(context) {}

  // Finds `news_content` and `news_date` and follows presses on the title,
  // once, after the item was built.
  void InitControls();
  // The title with its tooltip, the date and the link (UTF-8).
  void SetTexts(const std::string& title, const std::string& date, const std::string& tooltip,
                const std::string& link);
  // A press on `news_content` opens the link and goes no further (false);
  // any other press goes on (true).
  bool OnContentPressed(const ui::EventArgs& event);

  ui::Label* news_content() const { return newsContent_; }
  ui::Label* news_date() const { return newsDate_; }
  const std::string& link() const { return link_; }

 private:
  LauncherContext& context_;
  ui::Label* newsContent_ = nullptr;
  ui::Label* newsDate_ = nullptr;
  std::string link_;
};

}  // namespace MainComponents
