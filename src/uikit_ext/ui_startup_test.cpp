/*
 * Runs the UI start-up, reload, language loading and shutdown against a small skin, held in an
 * in-memory archive or in a scratch folder on disk. A test prepares its source first, since
 * StartupUi reads "global.xml", the language file and the channel's overrides straight away, and
 * then checks the kit's registries and the string table. That state is process-wide, so the
 * fixture puts it back after each test.
 */
#include "uikit_ext/ui_startup.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/window.h"
#include "testing/support/ui_test_support.h"
#include "uikit_ext/font_slots.h"
#include "uikit_ext/skin_windows.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"

namespace {

// Defines five fonts, a number three tests check through FontCount, so a font added here changes
// them too.
const char kGlobal[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Global>
  <Font id="system_12" name="system" size="12" default="true"/>
  <Font id="system_16" name="system" size="16"/>
  <Font id="system_bold_16" name="system" size="16" bold="true"/>
  <Font id="system_button_12" name="button" size="12" default="true"/>
  <Font id="title_noto_22" name="Noto Sans S Chinese" size="22"/>
  <TextColor name="blue" value="#ff1e88e5"/>
  <TextColor name="blue" value="#ff006DD9"/>
  <Class name="font_title" font="system_14"/>
</Global>)";

// Not strict JSON: a comma trails in the first array and the key stands twice. The checks for
// "Varnholt" therefore also need the configuration reader to accept both.
const char kChannel[] = R"({"OverwriteStrings": [{"key": "STRING_GAME_TITLE", "value": "Varnholt"},],
                            "OverwriteStrings": [{"key": "STRING_GAME_TITLE", "value": "Varnholt"}]})";

// A skin archive with "global.xml", the VN channel file and the given
// language files (code -> content).
std::vector<uint8_t> SkinZip(const std::map<std::string, std::string>& languages) {
  std::map<std::string, std::string> files = {
      {"resources/themes/default/global.xml", kGlobal},
      {"resources/themes/default/common_config_CHANNEL_VN.json", kChannel},
  };
  // The name must equal what LanguageFilePath builds, root included: "vi" becomes
  // "resources/lang/vi.ini", which matches only while the resource root is "resources/".
  for (const auto& [code, text] : languages) files["resources/lang/" + code + ".ini"] = text;
  return ui_test::MakeZip(files);
}

// Each file has its own title text, neither of them "Varnholt", so a lookup that returns
// "Varnholt" proves the override was applied.
const std::map<std::string, std::string> kLanguages = {
    {"en", "; Common\nSTRING_START_GAME = START\nSTRING_GAME_TITLE = Launcher\n"},
    {"vi", "STRING_START_GAME = BẮT ĐẦU\nSTRING_GAME_TITLE = Trình khởi chạy\n"},
};

class UiStartupTest : public ::testing::Test {
 protected:
  // The UI's start-up is thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0_{0};

  // ShutdownUi closes the archive and drops the skin's resources but leaves the string table, font
  // slots, resolver, text lookup, scale and settings, so these are reset one by one. It checks for
  // thread 0, which still holds here because the fixture's member outlives TearDown.
  void TearDown() override {
    ShutdownUi();
    StringTable::Instance().Clear();
    ResetFontSlots();
    ui::SetFontFaceResolver({});
    ui::SetTextLookup({});
    ui::SetDpiScale(100);
    ui::SetHostPlatform(nullptr);
    SetCurrentLanguage(L"zh_CN");
    SetResourceRoot(L"resources/");
  }

  void OpenZip(const std::vector<uint8_t>& zip) {
    ASSERT_EQ(ui::ResourceError::kOk, ui::OpenResourceZip(zip));
  }
};

TEST_F(UiStartupTest, ReadsTheGlobalResourcesAndTheLanguageWithItsOverrides) {
  OpenZip(SkinZip(kLanguages));
  StartupUi(L"resources/", {}, L"themes/default", L"en");

  EXPECT_EQ(L"resources/themes/default/", ui::GetResourcePath());
  EXPECT_EQ(L"en", CurrentLanguage());
  EXPECT_EQ(5u, ui::FontCount());
  // The later of two default fonts and the later of two colours count.
  EXPECT_EQ(L"system_button_12", ui::GetDefaultFontId());
  EXPECT_EQ(0xff006DD9u, ui::FindTextColor(L"blue").value_or(0));
  ASSERT_NE(nullptr, ui::FindGlobalClass(L"font_title"));

  StringTable& table = StringTable::Instance();
  EXPECT_EQ(L"START", table.GetText(L"STRING_START_GAME"));
  EXPECT_EQ(L"Varnholt", table.GetText(L"STRING_GAME_TITLE"));
  // The kit's controls look their texts up in the same table.
  EXPECT_EQ(L"START", ui::LookupText(L"STRING_START_GAME"));
}

TEST_F(UiStartupTest, TheScaleFollowsTheScreen) {
  // The scale is dpi * 100 / 96 and the font size 16 * scale / 100: 120 DPI gives 125 and 20
  // pixels, 144 DPI gives 150 and 24.
  const struct {
    int dpi;
    int scale;
    int fontPixels;  // of "system_16"
  } kCases[] = {{96, 100, 16}, {120, 125, 20}, {144, 150, 24}};
  // A face the font system has, so the font is made at the scaled pixel size
  // (a face it lacks falls back to sans-serif at the unscaled point size).
  SetSystemFontSlots(L"DejaVu Sans", L"DejaVu Sans", L"DejaVu Sans");
  const bool haveFace = ui::IsFontFamilyAvailable("DejaVu Sans");
  for (const auto& c : kCases) {
    // The platform must be in place before StartupUi, which asks it for the DPI and sets the scale
    // before "global.xml" is read.
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>(ui::Rect{0, 0, 1920, 1040}, c.dpi));
    OpenZip(SkinZip(kLanguages));
    StartupUi(L"resources/", {}, L"themes/default", L"en");
    EXPECT_EQ(c.scale, ui::GetDpiScale()) << c.dpi;
    std::shared_ptr<const ui::Font> font = ui::GetFont(L"system_16");
    ASSERT_NE(nullptr, font);
    if (haveFace) {
      EXPECT_FALSE(font->sizeInPoints);
      EXPECT_EQ(c.fontPixels, font->size) << c.dpi;
    } else {
      EXPECT_TRUE(font->sizeInPoints);
      EXPECT_EQ(16, font->size);
    }
    ShutdownUi();
  }
}

TEST_F(UiStartupTest, TheAliasesUseTheSlotsTheSystemHas) {
  // A face the font system has stands in for the launcher's own.
  SetSystemFontSlots(L"DejaVu Sans", L"DejaVu Serif", L"No Such Face");
  // Both slot setters come before StartupUi, because the probing there decides which slots count
  // as usable.
  SetButtonFontSlots(L"", L"", L"");
  OpenZip(SkinZip(kLanguages));
  StartupUi(L"resources/", {}, L"themes/default", L"en");
  if (!ui::IsFontFamilyAvailable("DejaVu Sans") || !ui::IsFontFamilyAvailable("DejaVu Serif")) {
    GTEST_SKIP() << "the DejaVu faces are not installed";
  }
  const struct {
    const wchar_t* id;
    const wchar_t* face;
  } kCases[] = {
      {L"system_16", L"DejaVu Sans"},
      {L"system_bold_16", L"DejaVu Serif"},
      {L"system_button_12", kFallbackFace},     // empty slot
      {L"title_noto_22", L"Noto Sans S Chinese"},  // asked for as written
  };
  for (const auto& c : kCases) {
    std::shared_ptr<const ui::Font> font = ui::GetFont(c.id);
    ASSERT_NE(nullptr, font) << os::WideToUtf8(c.id);
    EXPECT_EQ(c.face, font->face) << os::WideToUtf8(c.id);
  }
  EXPECT_TRUE(FontSlotUsable(kSystemRegularSlot));
  // The italic slot names "No Such Face", so probing finds it unusable and the alias resolves to
  // the fallback face, as with the empty button slot.
  EXPECT_FALSE(FontSlotUsable(kSystemItalicSlot));
  EXPECT_EQ(kFallbackFace, ResolveFontAlias(L"system", false, true));
}

TEST_F(UiStartupTest, ALanguageSwitchReloadsEverythingInPlace) {
  OpenZip(SkinZip(kLanguages));
  StartupUi(L"resources/", {}, L"themes/default", L"en");
  std::unique_ptr<ui::Window> window = ui_test::MakeWindow(R"(<Label name="l" textid="STRING_START_GAME"/>)",
                                                           ui::Size{100, 30});
  ASSERT_NE(nullptr, window);
  TrackSkinWindow(window.get());
  // The skin's "global.xml" lacks this colour, so it vanishes only if the reload empties the
  // registry; reading the document again would not remove it.
  ui::AddTextColor(L"stale", 1);

  SetCurrentLanguage(L"vi");
  bool ran = false;
  ReloadSkinAndLanguage(L"", [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(L"BẮT ĐẦU", StringTable::Instance().GetText(L"STRING_START_GAME"));
  EXPECT_EQ(L"Varnholt", StringTable::Instance().GetText(L"STRING_GAME_TITLE"));
  // The registries were emptied and read again.
  EXPECT_FALSE(ui::FindTextColor(L"stale"));
  EXPECT_EQ(5u, ui::FontCount());
  EXPECT_EQ(L"resources/themes/default/", ui::GetResourcePath());

  // The folder changes the resource path, not the resource root, so the language file is still
  // looked up under "resources/lang/".
  ReloadSkinAndLanguage(L"elsewhere", {});
  EXPECT_EQ(L"elsewhere/", ui::GetResourcePath());
  // Nothing here untracks the window, so destroying it must do that; a pointer left in the list
  // would be followed by ShutdownUi in TearDown.
  window.reset();
  EXPECT_EQ(0u, SkinWindowCount());
}

TEST_F(UiStartupTest, TheTableStaysWhenTheLanguageCannotBeLoaded) {
  OpenZip(SkinZip(kLanguages));
  StartupUi(L"resources/", {}, L"themes/default", L"en");
  // "fr" passes the code check but has no entry in the archive; the two codes with "." and the
  // empty one get an empty path. All four return false before Replace is reached, so the "en"
  // texts stay.
  for (const wchar_t* code : {L"fr", L"../lang/en", L"en.ini\n", L""}) {
    SetCurrentLanguage(code);
    EXPECT_FALSE(LoadLanguageAndOverrides()) << os::WideToUtf8(code);
    EXPECT_EQ(L"START", StringTable::Instance().GetText(L"STRING_START_GAME")) << os::WideToUtf8(code);
  }
}

TEST_F(UiStartupTest, WithoutAnArchiveTheFilesOnDiskAreRead) {
  ui_test::ScratchFolder program;
  const std::string root = program.path() + "/resources/";
  ui_test::WriteFile(root + "themes/default/global.xml", std::string(kGlobal));
  ui_test::WriteFile(root + "themes/default/common_config.json", std::string(kChannel));
  // A line longer than any read buffer stays one line.
  const std::string longText(5000, 'x');
  ui_test::WriteFile(root + "lang/de.ini", "STRING_START_GAME = START\nSTRING_GAME_TITLE = Titel\nSTRING_LONG = " + longText + "\n");
  // With no archive open, LoadLanguageAndOverrides takes its disk branch; the root passed below
  // becomes the resource root, so the language file is found in the scratch folder.
  ui::CloseResourceZip();
  StartupUi(os::Utf8ToWide(root), {}, L"themes/default", L"de");
  EXPECT_EQ(5u, ui::FontCount());
  EXPECT_EQ(L"START", StringTable::Instance().GetText(L"STRING_START_GAME"));
  EXPECT_EQ(os::Utf8ToWide(longText), StringTable::Instance().GetText(L"STRING_LONG"));
  EXPECT_EQ(L"Varnholt", StringTable::Instance().GetText(L"STRING_GAME_TITLE"));
}

// Thread 1 reads texts while thread 0 switches the language back and forth:
// the channel's title never shows without its override.
TEST_F(UiStartupTest, ReadersNeverSeeATextWithoutItsOverride) {
  OpenZip(SkinZip(kLanguages));
  StartupUi(L"resources/", {}, L"themes/default", L"en");
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      if (StringTable::Instance().GetTextUtf8("STRING_GAME_TITLE") != "Varnholt") ++wrong;
      ++reads;
    }
  });
  for (int i = 0; i < 200; ++i) {
    SetCurrentLanguage(i % 2 ? L"vi" : L"en");
    ReloadSkinAndLanguage(L"", {});
  }
  while (reads < 100) std::this_thread::yield();
  // Reached only after 100 lookups, so the test cannot pass with a reader that hardly ran. The
  // join must come before the scope ends, since the thread holds references to these locals.
  stop = true;
  reader.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
