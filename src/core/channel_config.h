// The channel configuration ("common_config_CHANNEL_VN.json", else
// "common_config.json" of the skin) read into plain values: the text
// overrides for the string table, the channel titles, the link URLs and the
// link buttons of the main window, for one UI language.
//
//   ChannelConfig config;
//   if (ParseCommonConfig(text, settings.languageCode, &config)) {
//     table.SetOverrides(config.overrides);
//     context.channel.titles = std::move(config.titles);   // likewise linkUrls, jumpLinks
//   }
//
// The file is outside input (it comes with the skin archive, which the
// launcher's own update replaces): members of the wrong shape are skipped
// one by one, and nothing here throws.
//
// Thread rules: a pure function; any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/channel_data.h"

struct ChannelConfig {
  // "OverwriteStrings": text id -> text, both wide; a later pair wins.
  std::map<std::wstring, std::wstring> overrides;
  // "Titles" of the language: "title_main" and "title_sub" -> text.
  std::map<std::string, std::wstring> titles;
  // "Privacy", "Service", "FAQ", "Forum_<name>" -> URL (UTF-8).
  std::map<std::string, std::string> linkUrls;
  // The forum buttons in file order, then the FAQ button.
  std::vector<JumpLink> jumpLinks;
};

// Parses `jsonText` with the JSON reader's default settings and fills a
// fresh ChannelConfig for `languageCode`: each of "Titles", "Privacy",
// "Service", "FAQ" and "Forum" is found on the root (FindJsonMember), and
// its entry for the language is used, else its entry "en"; a member with
// neither entry contributes nothing. The forum buttons share running
// values (key, images, URL, tooltip) that an element without a member
// inherits from the one before it, and the FAQ button inherits them too.
// False, `config` untouched, when the text does not parse.
// REQUIRES: config is not null.
bool ParseCommonConfig(const std::string& jsonText, const std::string& languageCode,
                       ChannelConfig* config);
