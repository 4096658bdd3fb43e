/*
 * Feeds literal JSON texts to ParseCommonConfig and compares the plain values it returns. The
 * first two tests read one shared, realistic text in different languages, the table test isolates
 * the values that pass from one link button to the next, and the last two cover the language
 * fallback and text that does not parse. Fields turns the buttons into tuples, since JumpLink
 * declares no comparison of its own. Each test owns its ChannelConfig, so their order does not
 * matter.
 */
#include "core/channel_config.h"

#include <tuple>

#include <gtest/gtest.h>

namespace {

using LinkFields = std::tuple<std::string, std::string, std::string, std::string>;

// The buttons as (normal image, hot image, tooltip, key), for comparing.
std::vector<LinkFields> Fields(const std::vector<JumpLink>& links) {
  // All four members are strings, so a changed order here would still compile; it has to match the
  // brace lists of the expectations.
  std::vector<LinkFields> fields;
  for (const JumpLink& link : links) {
    fields.emplace_back(link.normalImage, link.hotImage, link.tooltip, link.key);
  }
  return fields;
}

// The shape of the VN channel's file: a trailing comma in the first
// "OverwriteStrings", the member repeated, per-language titles, links for a
// few languages only, forum buttons and the FAQ for "en".
const char kChannelFile[] = R"({
  "OverwriteStrings": [
    {"key": "STRING_GAME_TITLE", "value": "Old title"},
  ],
  "Titles": {
    "en": {"title_main": "Northern Watch", "title_sub": "Season one\nis live"},
    "vi": {"title_main": "Phương Bắc", "title_sub": "Mùa một"}
  },
  "Privacy": {"en": "https://www.varnholt.example/en/privacy", "ja": "https://www.varnholt.example/ja/privacy"},
  "Service": {"en": "https://www.varnholt.example/en/terms"},
  "Forum": {
    "en": [
      {"name": "facebook", "url": "https://fb.example/varnholt",
       "NormalImage": "../menu/fb_normal.png", "HotImage": "../menu/fb_hovered.png", "Tooltips": "STRING_A"},
      {"name": "youtube", "url": "https://yt.example/varnholt",
       "NormalImage": "../menu/yt_normal.png", "HotImage": "../menu/yt_hovered.png"}
    ]
  },
  "FAQ": {
    "NormalImage": "../menu/faq_normal.png", "HotImage": "../menu/faq_hovered.png",
    "en": {"url": "https://www.varnholt.example/en/faq", "Tooltips": "STRING_FAQ"}
  },
  "OverwriteStrings": [
    {"key": "STRING_GAME_TITLE", "value": "Varnholt"},
    {"key": "STRING_BROKEN", "value": 3},
    {"key": "STRING_TWICE", "value": "first"},
    "not an object",
    {"key": "STRING_TWICE", "value": "second"}
  ]
})";

// The text has a "vi" entry under "Titles" alone. Privacy, Service, Forum and FAQ therefore each
// fall back to "en" on their own: the language is chosen per member, not once for the whole file.
TEST(ChannelConfigTest, VietnameseTakesItsTitlesAndTheEnglishLinks) {
  ChannelConfig config;
  // Success here also depends on the reader accepting the trailing comma in the first
  // "OverwriteStrings".
  ASSERT_TRUE(ParseCommonConfig(kChannelFile, "vi", &config));
  const std::map<std::string, std::wstring> titles = {{"title_main", L"Phương Bắc"},
                                                      {"title_sub", L"Mùa một"}};
  EXPECT_EQ(titles, config.titles);
  // A forum key is "Forum_" plus the element's name, so "facebook" becomes "Forum_facebook".
  const std::map<std::string, std::string> links = {
      {"FAQ", "https://www.varnholt.example/en/faq"},
      {"Forum_facebook", "https://fb.example/varnholt"},
      {"Forum_youtube", "https://yt.example/varnholt"},
      {"Privacy", "https://www.varnholt.example/en/privacy"},
      {"Service", "https://www.varnholt.example/en/terms"},
  };
  EXPECT_EQ(links, config.linkUrls);
  // The forum buttons come first, in file order; the youtube element has no
  // tooltip of its own and keeps the facebook one's.
  const std::vector<LinkFields> buttons = {
      {"../menu/fb_normal.png", "../menu/fb_hovered.png", "STRING_A", "Forum_facebook"},
      {"../menu/yt_normal.png", "../menu/yt_hovered.png", "STRING_A", "Forum_youtube"},
      {"../menu/faq_normal.png", "../menu/faq_hovered.png", "STRING_FAQ", "FAQ"},
  };
  // Vector equality checks the order too. The FAQ's own "Tooltips" replaces the inherited
  // STRING_A.
  EXPECT_EQ(buttons, Fields(config.jumpLinks));
  // The last "OverwriteStrings" counts; pairs without two strings are skipped.
  const std::map<std::wstring, std::wstring> overrides = {{L"STRING_GAME_TITLE", L"Varnholt"},
                                                          {L"STRING_TWICE", L"second"}};
  // STRING_BROKEN has a number as its value and must be missing; comparing whole maps would also
  // show an unexpected extra key.
  EXPECT_EQ(overrides, config.overrides);
}

TEST(ChannelConfigTest, ALanguageWithItsOwnEntryUsesIt) {
  ChannelConfig config;
  ASSERT_TRUE(ParseCommonConfig(kChannelFile, "ja", &config));
  // operator[] adds an empty string for a missing key, so a lost link shows up as a failed
  // comparison, not as an exception.
  EXPECT_EQ("https://www.varnholt.example/ja/privacy", config.linkUrls["Privacy"]);
  // No "ja" titles: the English ones.
  EXPECT_EQ(L"Season one\nis live", config.titles["title_sub"]);
}

// Each row pins one rule of the running values. In the row without a second name, the second
// element keeps the key "Forum_a" and stores its own URL there: two buttons result, but one link,
// and "u2" has replaced "u1". A link also depends on its button: where the images are missing or
// are not strings, the URL is not recorded either.
TEST(ChannelConfigTest, ShapesAndRunningValues) {
  const struct {
    const char* name;
    const char* json;
    // Expected buttons in order, the forum's before the FAQ's.
    std::vector<LinkFields> buttons;
    // Can hold fewer entries than there are buttons, because buttons with the same key share one
    // URL.
    std::map<std::string, std::string> links;
  } kCases[] = {
      {"forum entry is an object: no forum buttons, the FAQ still comes",
       R"({"Forum": {"en": {"name": "x", "NormalImage": "n", "HotImage": "h"}},
           "FAQ": {"NormalImage": "fn", "HotImage": "fh", "en": {"url": "u"}}})",
       {{"fn", "fh", "", "FAQ"}},
       {{"FAQ", "u"}}},
      {"an element without NormalImage reuses the previous one's",
       R"({"Forum": {"en": [{"name": "a", "NormalImage": "n", "HotImage": "h", "url": "ua"},
                            {"name": "b", "HotImage": "h2", "url": "ub"}]}})",
       {{"n", "h", "", "Forum_a"}, {"n", "h2", "", "Forum_b"}},
       {{"Forum_a", "ua"}, {"Forum_b", "ub"}}},
      {"an element without a name reuses the previous key",
       R"({"Forum": {"en": [{"name": "a", "NormalImage": "n", "HotImage": "h", "url": "u1"},
                            {"url": "u2"}]}})",
       {{"n", "h", "", "Forum_a"}, {"n", "h", "", "Forum_a"}},
       {{"Forum_a", "u2"}}},
      {"no images anywhere: no FAQ button and no FAQ link",
       R"({"FAQ": {"en": {"url": "u", "Tooltips": "t"}}})", {}, {}},
      {"the FAQ takes the forum's URL and images when it has none",
       R"({"Forum": {"en": [{"name": "a", "NormalImage": "n", "HotImage": "h", "url": "ua"}]},
           "FAQ": {"de": {}}})",
       {{"n", "h", "", "Forum_a"}, {"n", "h", "", "FAQ"}},
       {{"FAQ", "ua"}, {"Forum_a", "ua"}}},
      {"images that are not strings are skipped",
       R"({"Forum": {"en": [{"name": "a", "NormalImage": 1, "HotImage": "h"}, 7]}})", {}, {}},
      {"wrong shapes elsewhere do not stop the rest",
       R"({"Titles": [], "Privacy": {"en": 5}, "Service": {"en": "s"}, "OverwriteStrings": {},
           "Forum": "x", "FAQ": {"NormalImage": "fn", "HotImage": "fh", "en": "not an object"}})",
       {{"fn", "fh", "", "FAQ"}},
       {{"FAQ", ""}, {"Service", "s"}}},
  };
  for (const auto& c : kCases) {
    ChannelConfig config;
    // A failed ASSERT leaves the whole test, so later rows would not run; the EXPECT lines below
    // let the loop go on.
    ASSERT_TRUE(ParseCommonConfig(c.json, "en", &config)) << c.name;
    EXPECT_EQ(c.buttons, Fields(config.jumpLinks)) << c.name;
    EXPECT_EQ(c.links, config.linkUrls) << c.name;
  }
}

// Null counts as no entry, so "en" is used; the number 1 counts as an entry and blocks the
// fallback, although it yields no link.
TEST(ChannelConfigTest, ANullLanguageEntryFallsBackToEnglish) {
  ChannelConfig config;
  ASSERT_TRUE(ParseCommonConfig(R"({"Privacy": {"fr": null, "en": "e"}})", "fr", &config));
  EXPECT_EQ("e", config.linkUrls["Privacy"]);
  // An entry that is present but of the wrong shape does not fall back.
  ASSERT_TRUE(ParseCommonConfig(R"({"Privacy": {"fr": 1, "en": "e"}})", "fr", &config));
  // `config` still held "e" from the first parse, so the empty map also shows that a successful
  // parse drops earlier links.
  EXPECT_TRUE(config.linkUrls.empty());
}

TEST(ChannelConfigTest, TextThatDoesNotParseChangesNothing) {
  ChannelConfig config;
  // A marker value: it would vanish if a failing parse cleared or replaced `config`.
  config.titles["title_main"] = L"kept";
  // Empty text, an unclosed object, a member without a value, and two bytes that start no JSON
  // value.
  for (const char* text : {"", "{", "{\"Titles\": }", "\xff\xfe"}) {
    EXPECT_FALSE(ParseCommonConfig(text, "en", &config)) << text;
    EXPECT_EQ(L"kept", config.titles["title_main"]);
  }
  // A root that is no object parses and gives an empty configuration.
  ASSERT_TRUE(ParseCommonConfig("[1, 2]", "en", &config));
  // The marker title is gone, because success replaces the old contents even when the new
  // configuration is empty.
  EXPECT_TRUE(config.titles.empty());
}

}  // namespace
