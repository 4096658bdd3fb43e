/*
 * Turns the text of a JSON configuration into a ChannelConfig: string overrides, titles, link
 * addresses and the buttons that use them. ParseCommonConfig runs one reader per section over the
 * parsed root, and a section that is absent or of the wrong type adds nothing instead of failing
 * the parse. Texts that depend on the language go through ChooseLanguageEntry. The forum and FAQ
 * readers share one RunningLink, so the forum must be read first.
 */
#include "core/channel_config.h"

#include <utility>

#include <json/json.h>

#include "platform/os/wide_text.h"
#include "util/json_util.h"

namespace {

// The member's entry for `language`, else its entry "en". A member that is
// no object, or an entry that is missing or null, counts as absent.
bool ChooseLanguageEntry(const Json::Value& root, const char* member, const std::string& language,
                         Json::Value* entry) {
  Json::Value found;
  if (!FindJsonMember(root, member, &found) || !found.isObject()) return false;
  for (const std::string& code : {language, std::string("en")}) {
    // Only null moves on to "en": an entry of the wrong type in the wanted language is still
    // returned, and the caller then drops it without a second try.
    const Json::Value& candidate = found[code];
    if (!candidate.isNull()) {
      *entry = candidate;
      return true;
    }
  }
  return false;
}

// Sets *out from value[name] when that is a string.
void TakeString(const Json::Value& value, const char* name, std::string* out) {
  // JsonCpp's lookup by name is valid only on an object or null, so other types must leave before
  // it.
  if (!value.isObject()) return;
  const Json::Value& member = value[name];
  if (member.isString()) *out = member.asString();
}

// The forum and FAQ buttons share these; an element that lacks a member
// keeps the value the element before it set.
struct RunningLink {
  std::string key;
  std::string normalImage;
  std::string hotImage;
  std::string url;
  std::string tooltip;
};

void ReadOverrides(const Json::Value& root, ChannelConfig* config) {
  const Json::Value& list = root["OverwriteStrings"];
  if (!list.isArray()) return;
  for (const Json::Value& element : list) {
    if (!element.isObject()) continue;
    const Json::Value& key = element["key"];
    const Json::Value& value = element["value"];
    if (!key.isString() || !value.isString()) continue;
    // When a key comes twice, the later element wins.
    config->overrides[os::Utf8ToWide(key.asString())] = os::Utf8ToWide(value.asString());
  }
}

void ReadTitles(const Json::Value& root, const std::string& language, ChannelConfig* config) {
  Json::Value entry;
  if (!ChooseLanguageEntry(root, "Titles", language, &entry) || !entry.isObject()) return;
  for (const char* name : {"title_main", "title_sub"}) {
    const Json::Value& text = entry[name];
    if (text.isString()) config->titles[name] = os::Utf8ToWide(text.asString());
  }
}

void ReadPlainLink(const Json::Value& root, const char* name, const std::string& language,
                   ChannelConfig* config) {
  Json::Value entry;
  if (ChooseLanguageEntry(root, name, language, &entry) && entry.isString()) {
    config->linkUrls[name] = entry.asString();
  }
}

void AddButton(const RunningLink& link, ChannelConfig* config) {
  // The button carries the key and not the address, so two buttons with one key share the address
  // stored last.
  config->linkUrls[link.key] = link.url;
  config->jumpLinks.push_back({link.normalImage, link.hotImage, link.tooltip, link.key});
}

void ReadForum(const Json::Value& root, const std::string& language, RunningLink* link,
               ChannelConfig* config) {
  Json::Value entry;
  if (!ChooseLanguageEntry(root, "Forum", language, &entry) || !entry.isArray()) return;
  for (const Json::Value& element : entry) {
    if (!element.isObject()) continue;
    const Json::Value& nameValue = element["name"];
    // A name "News" gives the key "Forum_News"; without a name the previous key stays, and this
    // element's address replaces the one stored under it.
    if (nameValue.isString()) link->key = "Forum_" + nameValue.asString();
    TakeString(element, "NormalImage", &link->normalImage);
    TakeString(element, "HotImage", &link->hotImage);
    TakeString(element, "url", &link->url);
    TakeString(element, "Tooltips", &link->tooltip);
    // An element still short of a key or an image adds no button, but what it did set carries over
    // to the next.
    if (!link->key.empty() && !link->normalImage.empty() && !link->hotImage.empty()) {
      AddButton(*link, config);
    }
  }
}

void ReadFaq(const Json::Value& root, const std::string& language, RunningLink* link,
             ChannelConfig* config) {
  Json::Value faq;
  if (!FindJsonMember(root, "FAQ", &faq)) return;
  TakeString(faq, "NormalImage", &link->normalImage);
  TakeString(faq, "HotImage", &link->hotImage);
  Json::Value entry;
  if (ChooseLanguageEntry(root, "FAQ", language, &entry)) {
    TakeString(entry, "url", &link->url);
    TakeString(entry, "Tooltips", &link->tooltip);
  }
  // Set whatever was read, so the last forum key cannot carry over; images, address and tooltip
  // can, where FAQ gives none.
  link->key = "FAQ";
  if (!link->normalImage.empty() && !link->hotImage.empty()) AddButton(*link, config);
}

}  // namespace

bool ParseCommonConfig(const std::string& jsonText, const std::string& languageCode,
                       ChannelConfig* config) {
  Json::Value root;
  if (!ParseJsonText(jsonText, &root, nullptr)) return false;
  // Filled apart from *config, which stays untouched when the text does not parse and is otherwise
  // replaced whole. Valid JSON that is no object gives an empty configuration and true.
  ChannelConfig parsed;
  if (root.isObject()) {
    ReadOverrides(root, &parsed);
    ReadTitles(root, languageCode, &parsed);
    ReadPlainLink(root, "Privacy", languageCode, &parsed);
    ReadPlainLink(root, "Service", languageCode, &parsed);
    RunningLink link;
    ReadForum(root, languageCode, &link, &parsed);
    ReadFaq(root, languageCode, &link, &parsed);
  }
  *config = std::move(parsed);
  return true;
}
