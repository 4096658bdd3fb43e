// The records of the channel configuration that the launcher context keeps
// for the main window: the link buttons, and the poster and news entries
// (which nothing in the launcher fills; the main window shows them when
// present).
//
//   for (const JumpLink& link : context.jumpLinks) AddButton(link.normalImage, link.key);
//
// Thread rules: plain values; the context's lists of them are thread 0's.
#pragma once

#include <string>
#include <vector>

// One link button: its images, its tooltip text id, and the key of the
// context's link-URL map it opens. UTF-8.
struct JumpLink {
  std::string normalImage;
  std::string hotImage;
  std::string tooltip;
  std::string key;
};

// A poster of the main window's carousel: a skin image path and the key of
// the link-URL map it opens. UTF-8.
struct PosterEntry {
  std::string image;
  std::string link;
};

struct NewsEntry {
  std::string title;
  std::string date;
  std::string tooltip;
  std::string link;  // a key of the link-URL map
};

struct NewsTab {
  std::string name;
  std::vector<NewsEntry> entries;
};
