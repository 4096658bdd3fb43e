/*
 * Checks the language lookups at their edges and the way from a locale name to a language index.
 * The table-driven case feeds names with codesets, modifiers, odd letter case and unlisted
 * territories through the lookup. The last test changes the process environment step by step, so
 * its checks depend on the order in which the variables are set.
 */
#include "core/language_table.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testing/support/scoped_environment_for_tests.h"

namespace {

TEST(LanguageTableTest, CodeAtFallsBackToEnglishOutsideTheTable) {
  EXPECT_STREQ(LanguageCodeAt(0), "en");
  EXPECT_STREQ(LanguageCodeAt(5), "vi");
  EXPECT_STREQ(LanguageCodeAt(17), "ms");
  EXPECT_STREQ(LanguageCodeAt(18), "en");
  EXPECT_STREQ(LanguageCodeAt(-1), "en");
}

TEST(LanguageTableTest, FindIsExactAndCaseSensitive) {
  EXPECT_EQ(FindLanguageIndex("zh_TW"), 4);
  EXPECT_EQ(FindLanguageIndex("pt_BR"), 12);
  EXPECT_EQ(FindLanguageIndex("en"), 0);
  EXPECT_EQ(FindLanguageIndex("EN"), -1);
  // A bare "zh" is known as a locale name but is no language code, so only the locale lookup
  // accepts it.
  EXPECT_EQ(FindLanguageIndex("zh"), -1);
  EXPECT_EQ(FindLanguageIndex(""), -1);
}

TEST(LanguageTableTest, LocaleNamesMapToTheLanguageTable) {
  const struct {
    const char* locale;
    int languageType;
  } cases[] = {
      {"ja_JP.UTF-8", 2},   {"zh_CN.GB18030", 1}, {"zh_HK.UTF-8", 4}, {"zh_SG", 4},
      {"de_AT.UTF-8", 15},  {"de_DE@euro", 15},   {"de_BE.UTF-8", 0}, {"es_MX.UTF-8", 9},
      {"es_PR", 9},         {"es_US.UTF-8", 0},   {"fr_FR.UTF-8", 6}, {"fr_CA.UTF-8", 0},
      {"pt_PT.UTF-8", 12},  {"ar_EG.UTF-8", 13},  {"ar_SA.UTF-8", 0}, {"ar_TN", 0},
      {"ms_MY.UTF-8", 17},  {"it_CH", 8},         {"ko-kr", 3},       {"VI_vn.utf8", 5},
      {"de", 15},           {"zh", 1},            {"pt", 12},         {"ar", 0},
      {"en_US.UTF-8", 0},   {"C", 0},             {"POSIX", 0},       {"", 0},
      {"sr_RS@latin", 0},   {"zh_TW_extra", 4},
  };
  for (const auto& c : cases) {
    // The streamed locale names the failing row, as all rows share this one line.
    EXPECT_EQ(LanguageTypeFromLocaleName(c.locale), c.languageType) << c.locale;
  }
}

TEST(UserLocaleTest, LcAllThenLcMessagesThenLang) {
  // All three must be absent at first, or the locale of the machine running the test would decide
  // the checks below.
  ScopedEnvironmentVariable lcAll("LC_ALL", nullptr);
  ScopedEnvironmentVariable lcMessages("LC_MESSAGES", nullptr);
  ScopedEnvironmentVariable lang("LANG", nullptr);
  EXPECT_EQ(UserLocaleName(), "");
  EXPECT_EQ(UserDefaultLanguageType(), 0);
  ::setenv("LANG", "th_TH.UTF-8", 1);
  EXPECT_EQ(UserDefaultLanguageType(), 11);
  ::setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
  EXPECT_EQ(UserDefaultLanguageType(), 14);
  ::setenv("LC_ALL", "", 1);  // empty counts as unset
  // The empty LC_ALL is passed over and LC_MESSAGES still decides, hence 14 again.
  EXPECT_EQ(UserDefaultLanguageType(), 14);
  ::setenv("LC_ALL", "pl_PL.UTF-8", 1);
  EXPECT_EQ(UserLocaleName(), "pl_PL.UTF-8");
  EXPECT_EQ(UserDefaultLanguageType(), 16);
}

}  // namespace
