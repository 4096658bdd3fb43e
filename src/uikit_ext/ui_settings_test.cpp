/*
 * Checks which language codes yield a file path, an empty path meaning refusal, and how folders
 * get their trailing separator; the paths expected here need the resource root to be at its
 * default "resources/".
 */
#include "uikit_ext/ui_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(UiSettingsTest, OnlyPlainCodesNameALanguageFile) {
  const struct {
    const wchar_t* code;
    const wchar_t* path;
  } kCases[] = {
      {L"en", L"resources/lang/en.ini"},
      {L"zh_CN", L"resources/lang/zh_CN.ini"},
      {L"pt_BR", L"resources/lang/pt_BR.ini"},
      {L"", L""},
      {L"../../save/EnvConfig", L""},
      {L"en/../x", L""},
      {L"en\\x", L""},
      {L"a b", L""},
      {L"abcdefghijklmnopq", L""},  // 17 characters
  };
  for (const auto& c : kCases) EXPECT_EQ(c.path, LanguageFilePath(c.code));
}

TEST(UiSettingsTest, SeparatorsAreAddedOnce) {
  EXPECT_EQ(L"resources/themes/default/", WithTrailingSeparator(L"resources/themes/default"));
  EXPECT_EQ(L"a/", WithTrailingSeparator(L"a/"));
  // A backslash already counts as a separator, so no "/" follows it.
  EXPECT_EQ(L"a\\", WithTrailingSeparator(L"a\\"));
  EXPECT_EQ(L"", WithTrailingSeparator(L""));
}

}  // namespace
