// The records of the channel configuration that the launcher context keeps
// for the main window: the titles, the link URLs, the link buttons, and the
// poster and news entries (which nothing in the launcher fills; the main
// window shows them when present).
//
//   for (const JumpLink& link : context.channel.jumpLinks) AddButton(link.normalImage, link.key);
//   context.OpenUrl(link.key, true);   // a key of context.channel.linkUrls
//
// Thread rules: plain values; the context's ChannelData is thread 0's.
#pragma once

#include <map>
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

// The channel configuration's data as the launcher context holds it: filled
// by the channel configuration's reader at start, at a language switch and
// after a skin update. Thread 0.
struct ChannelData {
  // Channel titles of the current language.
  std::map<std::string, std::wstring> titles;
  // Link key ("Privacy", "Service", "FAQ", "Forum_<name>") -> URL.
  std::map<std::string, std::string> linkUrls;
  std::vector<JumpLink> jumpLinks;
  // Nothing fills these; the main window shows what they hold.
  std::vector<PosterEntry> posters;
  std::vector<NewsTab> newsTabs;

  // Every field back to its value at construction.
  void Reset() { *this = ChannelData(); }
};
