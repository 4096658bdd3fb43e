// Checks over the skin archive's own content in the repository: the 18
// language files and the channel configurations.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/channel_config.h"
#include "core/language_table.h"
#include "platform/os/wide_text.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "uikit_ext/string_table.h"

namespace {

// Points at the source tree, so these tests read the files themselves and not the packed archive.
const std::string kResources = std::string(LAUNCHER_SOURCE_DIR) + "/resources/";

std::string LanguageFilePath(const std::string& code) { return kResources + "lang/" + code + ".ini"; }

// The ids of a file's entries in file order (a later repeat not counted again).
std::vector<std::wstring> IdsInOrder(const std::string& bytes) {
  std::vector<std::wstring> ids;
  // Each line is parsed on its own, because a map filled from the whole file would not tell the
  // order of the lines.
  for (const std::wstring& line : SplitLanguageFileLines(bytes)) {
    TextMap one;
    ParseLanguageLines({line}, &one);
    // One line gives at most one entry, and a comment line gives none.
    for (const auto& [id, text] : one) {
      // A repeated id keeps the place of its first line.
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  return ids;
}

// The placeholders of a text, sorted: printf-style conversions ("%ls",
// "%s", "%d", "%5.2f", "%%" ...) and the named "{p1}" forms.
std::vector<std::wstring> Placeholders(const std::wstring& text) {
  std::vector<std::wstring> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%') {
      // Starts behind the "%" and runs over flags, width, precision and length letters up to the
      // conversion letter. For "%5.2f" at 0 it stops at 4, so five characters are taken; for "%ls"
      // the "l" is skipped and "s" ends it.
      size_t j = i + 1;
      while (j < text.size() && std::wstring_view(L"-+ #0123456789.lh").find(text[j]) != std::wstring_view::npos) ++j;
      // A "%" with no conversion character before the end of the text is not recorded.
      if (j < text.size()) {
        found.push_back(text.substr(i, j - i + 1));
        // Continues after the conversion, so the second "%" of "%%" does not start another one. A
        // space counts as a flag, so "100% sure" yields "% s".
        i = j;
      }
    } else if (text.compare(i, 2, L"{p") == 0) {
      // For "{p1}" at 0 the brace is found at 3 and four characters are taken. A form that is
      // never closed is left out.
      const size_t close = text.find(L'}', i);
      if (close != std::wstring::npos) found.push_back(text.substr(i, close - i + 1));
    }
  }
  // Sorting lets a translation put its placeholders in another order. Repeats are kept, so using
  // one twice where the English text has it once is a difference.
  std::sort(found.begin(), found.end());
  return found;
}

// Compares each language file with the English one in layout, in ids and, text by text, in
// placeholders.
TEST(SkinContentTest, EveryLanguageFileHasTheEnglishIdsAndPlaceholders) {
  const std::string englishBytes = ReadFileForTest(LanguageFilePath("en"));
  const std::vector<std::wstring> englishIds = IdsInOrder(englishBytes);
  // A fixed count: a new text id means changing it here and in the archive check, and adding the
  // id to all language files.
  ASSERT_EQ(114u, englishIds.size());
  // A table local to the test, so the shared instance stays as it was.
  StringTable english;
  ASSERT_TRUE(english.LoadFromFile(os::Utf8ToWide(LanguageFilePath("en"))));

  for (const char* code : LanguageCodes) {
    SCOPED_TRACE(code);
    const std::string bytes = ReadFileForTest(LanguageFilePath(code));
    // Fatal, because the checks below index into the bytes.
    ASSERT_FALSE(bytes.empty());
    // Only "zh_CN.ini" opens with a byte-order mark; every file's first line
    // is a comment, so the mark never joins an id.
    const std::string bom = "\xef\xbb\xbf";
    const bool hasBom = bytes.compare(0, 3, bom) == 0;
    EXPECT_EQ(std::string(code) == "zh_CN", hasBom);
    // The comment sign is looked for behind the three bytes of the mark, or at the very start when
    // there is none.
    EXPECT_EQ(';', bytes[hasBom ? 3 : 0]);
    // Every file must have the same number of line feeds, so a line added to one language has to
    // be added to the others too.
    EXPECT_EQ(144, std::count(bytes.begin(), bytes.end(), '\n'));
    EXPECT_EQ(std::string::npos, bytes.find('\r'));

    // Lists are compared, so the ids must also stand in the same order as in the English file.
    EXPECT_EQ(englishIds, IdsInOrder(bytes));
    StringTable table;
    ASSERT_TRUE(table.LoadFromFile(os::Utf8ToWide(LanguageFilePath(code))));
    for (const std::wstring& id : englishIds) {
      // An empty result covers both an id that is not found and one whose text is blank.
      const std::wstring text = table.GetText(id);
      EXPECT_FALSE(text.empty()) << os::WideToUtf8(id);
      // Both sides come from GetText, so line-break escapes are already expanded when the
      // placeholders are collected.
      EXPECT_EQ(Placeholders(english.GetText(id)), Placeholders(text)) << os::WideToUtf8(id);
    }
  }
}

// The English texts that the windows' and states' descriptions quote.
TEST(SkinContentTest, EnglishTexts) {
  StringTable table;
  ASSERT_TRUE(table.LoadFromFile(os::Utf8ToWide(LanguageFilePath("en"))));
  const struct {
    const char* id;
    const char* text;
  } kCases[] = {
      {"STRING_CONFIRM", "CONFIRM"},
      {"STRING_CANCEL", "CANCEL"},
      {"STRING_NOTICE", "Warning"},
      {"STRING_START_GAME", "START"},
      {"STRING_GET_GAME", "DOWNLOAD"},
      {"STRING_DOWNLOAD_CONTINUE", "CONTINUE"},
      {"STRING_UPDATE_GAME", "UPDATE"},
      {"STRING_DLC_PAUSED", "PAUSED"},
      {"STRING_DOWNLOAD_ASSET", "Downloading game resources: %ls"},
      {"STRING_DOWNLOAD_LAUNCHER", "Update Launcher: %ls"},
      {"STRING_DOWNLOAD_TIME", "Time remaining: %ls"},
      {"STRING_DOWNLOAD_SPEED", "Download speed: %ls/S"},
      {"STRING_VERSION_LABEL", "Current version: %s"},
      {"STRING_ERROR_NOTICE", "NOTICE"},
      {"STRING_ERROR_NEED_DISKSPACE", "Not enough disk space. %ls needed."},
      {"STRING_ERROR_NEED_DISKSPACE_R",
       "You do not have {p2} of available space on disk(s) {p1}. Insufficient space may cause the "
       "game to not work properly. Continue downloading?"},
      {"STRING_ERROR_INVALID_DISKSPACE", "Unable to calculate available disk space. Select another directory."},
      {"STRING_ERROR_CHECK_GAME_FAILED", "File check failed, please try again."},
      {"STRING_ERROR_UPDATE", "Update error. Please try again."},
      {"STRING_ERROR_UPDATE_FILE_OCCUPIED",
       "Update failed because game resources are already in use. Please restart your computer and try again."},
      {"STRING_ERROR_RETRY", "Retry"},
      {"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "You've opened the max number of game windows."},
      {"STRING_UPDATE_NOTICE", "UPDATE NOTICE"},
      {"STRING_UPDATE_LAUNCHER", "A new version of the Launcher has been downloaded. Reset and update?"},
      {"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "Exiting the Launcher will interrupt your download. Proceed?"},
      {"STRING_SHUT_OPTION_NOTICE", "Click the Close button to:"},
      {"STRING_SHUT_OPTION_TRAYICON", "Minimize to system tray"},
      {"STRING_SHUT_OPTION_EXIT", "Exit Launcher"},
      {"STRING_NOTIFYTRAY_OPEN", "Open main window"},
      {"STRING_NOTIFYTRAY_EXIT", "Exit"},
      {"STRING_INSTALL_NEED_SPACE", "Required disk space: %ls"},
      {"STRING_INSTALL_FREE_SPACE", "Available disk space: %ls"},
      {"STRING_INSTALL_INSTALL", "INSTALL"},
      {"STRING_SELECT_PATH", "Select Directory"},
      {"STRING_DOWNLOAD_LIMIT_SPEED_RANGE", "KB/S (100-10240)"},
      {"STRING_RESOURCE_WAITING", "Resources loading, please wait..."},
      {"STRING_ERROR_DLC_OCCUPIED", "Pre-downloading will start once other downloads are complete."},
      {"STRING_ERROR_DLC_LAST", "Your game is up-to-date."},
      {"STRING_ERROR_DLC_OUTDATED", "Pre-download version is too old."},
      {"STRING_ERROR_DLC_FIRST", "Please update the game before commencing pre-download."},
      {"STRING_ERROR_DLC_CLOSE", "Pre-downloads disabled"},
      {"STRING_PREDLC_WND_TITLE", "PRE-DOWNLOAD"},
      {"STRING_LANG_ENGLAND", "English"},
      {"STRING_LANG_CHINA", "简体中文"},
      {"STRING_LANG_ARABIC", "العربية"},
  };
  // The left side is a C string and the right a std::string, so the contents are compared, not the
  // pointers.
  for (const auto& c : kCases) EXPECT_EQ(c.text, table.GetTextUtf8(c.id)) << c.id;
  // Each language's name id, as the settings window looks it up.
  for (const char* id : LanguageNameIds) EXPECT_FALSE(table.GetTextUtf8(id).empty()) << id;
}

TEST(SkinContentTest, TheChannelFileServesEveryLanguage) {
  // The text is read once and parsed anew for each language, into a new configuration each time.
  const std::string text = ReadFileForTest(kResources + "themes/default/common_config_CHANNEL_VN.json");
  for (const char* code : LanguageCodes) {
    SCOPED_TRACE(code);
    ChannelConfig config;
    ASSERT_TRUE(ParseCommonConfig(text, code, &config));
    // Indexing a title that is not there adds an empty string, so an absent title fails this check
    // as well as a blank one.
    EXPECT_FALSE(config.titles["title_main"].empty());
    EXPECT_FALSE(config.titles["title_sub"].empty());
    // The second "OverwriteStrings" is the one that counts.
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"STRING_GAME_TITLE", L"Varnholt"}}), config.overrides);
    // Privacy and terms pages exist in five languages; the others fall back.
    const std::set<std::string> ownLinks = {"en", "ja", "ko", "zh_TW", "zh_CN"};
    // The expected language part of the address: "ko" stays "ko", while "de" becomes "en".
    const std::string language = ownLinks.count(code) ? code : "en";
    EXPECT_EQ("https://www.varnholt.example/" + language + "/privacy", config.linkUrls["Privacy"]);
    EXPECT_EQ("https://www.varnholt.example/" + language + "/terms", config.linkUrls["Service"]);
    std::vector<std::string> keys;
    for (const JumpLink& link : config.jumpLinks) {
      keys.push_back(link.key);
      // Both image paths must start by leaving the window's folder: seen from
      // "themes/default/main/", they lead into "themes/default/menu/".
      EXPECT_EQ(0u, link.normalImage.rfind("../menu/", 0)) << link.normalImage;
      EXPECT_EQ(0u, link.hotImage.rfind("../menu/", 0)) << link.hotImage;
      // A link key without an address gives an empty string here and fails.
      EXPECT_EQ(0u, config.linkUrls[link.key].rfind("https://", 0)) << link.key;
    }
    // Comparing the collected list fixes the number of links and their order, not just their
    // presence.
    EXPECT_EQ((std::vector<std::string>{"Forum_facebook", "Forum_facebookgroup", "Forum_youtube", "FAQ"}), keys);
  }
  // Vietnamese has titles of its own.
  ChannelConfig vi;
  ChannelConfig en;
  ASSERT_TRUE(ParseCommonConfig(text, "vi", &vi));
  ASSERT_TRUE(ParseCommonConfig(text, "en", &en));
  // If Vietnamese fell back to the English titles, the two would be equal.
  EXPECT_NE(en.titles["title_main"], vi.titles["title_main"]);
}

TEST(SkinContentTest, TheCommonFileParses) {
  const std::string text = ReadFileForTest(kResources + "themes/default/common_config.json");
  ChannelConfig config;
  ASSERT_TRUE(ParseCommonConfig(text, "de", &config));
  // Unlike the channel file, this one replaces no texts, and it has three links instead of four.
  EXPECT_TRUE(config.overrides.empty());
  EXPECT_FALSE(config.titles["title_main"].empty());
  EXPECT_EQ(3u, config.jumpLinks.size());
  // "de" has no privacy page of its own in this file either, so the English address is expected.
  EXPECT_EQ("https://www.varnholt.example/en/privacy", config.linkUrls["Privacy"]);
}

}  // namespace
