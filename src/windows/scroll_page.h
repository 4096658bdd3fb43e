// A page of the main window's poster carousel (`scroll_pages`), built from
// "main/scroll_page.xml": its `bk_image` shows the poster's image, and a
// press on it opens the poster's link through the link map.
//
//   auto page = std::make_unique<MainComponents::ScrollPage>(context);
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/scroll_page.xml"), {}, window, nullptr, page.get());
//   scrollPages->AddAt(std::move(page), i)->...->Bind(i, "posters/spring.png", "Forum_facebook");
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>

#include "core/launcher_context.h"
#include "platform/ui/list_box.h"

namespace MainComponents {

class ScrollPage : public ui::ListContainerElement {
 public:
  explicit ScrollPage(LauncherContext& context) : context_(context) {}

  // Binds the page to poster `page`: `bk_image` (when the skin has it)
  // shows `image` (a skin image path, UTF-8) and opens `link` (a key of the
  // link map) when pressed.
  void Bind(int page, const std::string& image, const std::string& link);
  // A press on `bk_image` opens the link; false (the press goes no
  // further).
  bool OnImagePressed(const ui::EventArgs& event);
  // Forgets `bk_image` and the link (the carousel is emptied).
  void Release();

  int page() const { return page_; }
  const std::string& link() const { return link_; }
  ui::Control* bk_image() const { return bkImage_; }

 private:
  LauncherContext& context_;
  ui::Control* bkImage_ = nullptr;
  std::string link_;
  int page_ = -1;
};

}  // namespace MainComponents
