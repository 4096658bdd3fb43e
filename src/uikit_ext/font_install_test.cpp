/*
 * Runs the font installation against a temporary home and asks Pango and fontconfig which file
 * each family is really drawn from. The fixture redirects the home and XDG folders before a test
 * body runs, so FontFolder() lands inside the scratch folder. It also resets the process-wide
 * options, slots and anti-aliasing flag before and after each test, because the tests share them.
 * The last two tests need no files and work without the fixture.
 */
#include "uikit_ext/font_install.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/command_line.h"
#include "core/fonts.h"
#include "platform/base/thread_check.h"
#include "platform/os/embedded_resource.h"
#include "platform/os/wide_text.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "uikit_ext/font_slots.h"

namespace {

namespace fs = std::filesystem;

// The file the font system draws `text` in `family` with, and how many of
// its characters have no glyph there.
struct Resolved {
  std::string file;
  // Stays -1 until a layout has been measured, so a result that was never filled in cannot pass
  // for "no glyph missing".
  int unknownGlyphs = -1;
};

// Lays the text out as the UI toolkit would and reads the font back from the result. Asking
// fontconfig for the family alone would not show a substitution made during layout, whereas the
// font of the run does. Only the first run's file is reported, but the unknown glyph count covers
// the whole text.
Resolved ResolveFamily(const std::string& family, const std::string& text) {
  Resolved resolved;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, family.c_str());
  // Pango sizes are in units of 1/PANGO_SCALE, so this is 20 device units, independent of the
  // screen resolution.
  pango_font_description_set_absolute_size(description, 20 * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text.c_str(), -1);
  resolved.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout);
  // The font of the layout's first run.
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  // The run is null at the end of a line, as with an empty text; the file then stays empty.
  if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter)) {
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(run->item->analysis.font));
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch) {
      // The string belongs to the pattern, so it is copied before the layout that keeps the font
      // alive is released.
      resolved.file = reinterpret_cast<const char*>(file);
    }
  }
  pango_layout_iter_free(iter);
  pango_font_description_free(description);
  g_object_unref(layout);
  g_object_unref(context);
  return resolved;
}

// A temporary home; the options as a start without arguments leaves them.
class FontInstallTest : public ::testing::Test {
 protected:
  // The UI's start-up is thread 0's: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0_{0};

  // The thread role is a member declared earlier, so it is already held when the body calls
  // ResetFontSlots, which checks for thread 0.
  FontInstallTest()
      : config_("XDG_CONFIG_HOME", scratch_.Path("config").c_str()),
        data_("XDG_DATA_HOME", scratch_.Path("data").c_str()),
        home_("HOME", scratch_.Path("home").c_str()) {
    fs::create_directories(scratch_.Path("program/update"));
    SetCommandLineOptions(CommandLineOptions());
    ResetFontSlots();
    ui::SetTextAntialias(false);
  }
  // The body runs before the members are destroyed, so the thread role is still held for
  // ResetFontSlots.
  ~FontInstallTest() override {
    SetCommandLineOptions(CommandLineOptions());
    ResetFontSlots();
    ui::SetTextAntialias(false);
  }

  std::string Fonts(const std::string& name) const { return FontFolder() + "/" + name; }

  // Declared before the variables below because their values are paths built from it; destruction
  // in reverse order ends the overrides before the folder object goes.
  ScratchFolder scratch_;
  ScopedEnvironmentVariable config_, data_, home_;
};

TEST_F(FontInstallTest, TheProgramCarriesEachFontUnderItsOwnId) {
  // The size floor catches an id that is missing or bound to a stub, since a missing resource
  // comes back as an empty span.
  for (int id : FontResourceIds) EXPECT_GT(os::FindEmbeddedResource(kFontResourceType, id).size(), 50000u) << id;
  const auto regular = os::FindEmbeddedResource(kFontResourceType, 143);
  const auto bold = os::FindEmbeddedResource(kFontResourceType, 142);
  // The four-iterator form of std::equal compares lengths too, so faces of different size count as
  // different instead of being read past the end.
  EXPECT_FALSE(std::equal(regular.begin(), regular.end(), bold.begin(), bold.end()));
  // Both rows of the regular face share its bytes.
  EXPECT_EQ(os::FindEmbeddedResource(kFontResourceType, 144).data(), regular.data());
  EXPECT_TRUE(os::FindEmbeddedResource(kFontResourceType, 140).empty());
  // The same id under another type must not match: the lookup goes by type and id together.
  EXPECT_TRUE(os::FindEmbeddedResource("ICONS", 143).empty());
}

TEST_F(FontInstallTest, InstalledFontsAnswerToTheirFamiliesInTheRunningLauncher) {
  ASSERT_EQ(InstallFonts(scratch_.Path("program"), FontFolder()), 1);
  const auto regular = os::FindEmbeddedResource(kFontResourceType, 143);
  const std::string written = ReadFileForTest(Fonts("SourceHanSansCNRegular.ttf"));
  EXPECT_TRUE(written.size() == regular.size() && std::memcmp(written.data(), regular.data(), regular.size()) == 0);

  struct Case {
    const char* family;
    const char* text;
    const char* file;
  };
  // Each text is in the script its face is meant for, so a substitute font would show up as
  // another file or as unknown glyphs.
  const Case cases[] = {
      {"Noto Sans S Chinese", "简体中文：启动游戏", "NotoSansHans-Regular.ttf"},
      {"思源黑体 CN Regular", "更新完成", "SourceHanSansCNRegular.ttf"},
      {"思源黑体 CN Bold", "开始游戏", "SourceHanSansCNBold.ttf"},
      {"Loma", "ภาษาไทย", "LomaN.ttf"},
      {"Loma Bold", "เริ่มเกม", "LomaB.ttf"},
  };
  for (const Case& c : cases) {
    const Resolved resolved = ResolveFamily(c.family, c.text);
    EXPECT_EQ(resolved.file, Fonts(c.file)) << c.family;
    EXPECT_EQ(resolved.unknownGlyphs, 0) << c.family;
    EXPECT_TRUE(ui::IsFontFamilyAvailable(c.family)) << c.family;
  }

  // The kit's aliases point at the Chinese faces, anti-aliased.
  EXPECT_EQ(FontSlots()[kSystemRegularSlot], L"思源黑体 CN Regular");
  EXPECT_EQ(FontSlots()[kSystemBoldSlot], L"思源黑体 CN Bold");
  EXPECT_EQ(FontSlots()[kSystemItalicSlot], L"思源黑体 CN Regular");
  EXPECT_EQ(FontSlots()[kButtonBoldSlot], L"思源黑体 CN Bold");
  // Installing only stores the names; the usable flags stay false until this probe.
  ProbeFontSlots();
  for (int slot = 0; slot < kFontSlotCount; ++slot) EXPECT_TRUE(FontSlotUsable(static_cast<FontSlot>(slot)));
  // The fixture switched anti-aliasing off, so a true value here comes from InstallFonts.
  EXPECT_TRUE(TextAntialiasEnabled());
}

TEST_F(FontInstallTest, AFailedInstallationLeavesTheSlotsAndAntiAliasingAlone) {
  // The font folder cannot be made: a file stands in its place.
  WriteFileForTest(scratch_.Path("data/fonts"), "not a folder");
  EXPECT_EQ(InstallFonts(scratch_.Path("program"), FontFolder()), 0);
  // Empty faces are the state the fixture's reset left, which shows that a result of 0 returns
  // before the slot setters.
  for (const std::wstring& face : FontSlots()) EXPECT_TRUE(face.empty());
  EXPECT_FALSE(TextAntialiasEnabled());
}

TEST_F(FontInstallTest, TheStagedFontsAreTakenOverAfterTheFiveAreInPlace) {
  // Another font's bytes are staged under the name LomaB.ttf, giving the update real font data to
  // take over.
  const auto loma = os::FindEmbeddedResource(kFontResourceType, 139);
  WriteFileForTest(scratch_.Path("program/update/LomaB.ttf"), std::string(loma.begin(), loma.end()));
  WriteFileForTest(scratch_.Path("program/update/font_update.txt"), R"(["LomaB.ttf"])");
  ASSERT_EQ(InstallFonts(scratch_.Path("program"), FontFolder()), 1);
  // The list is gone and the font has moved to the program folder, so the staged update was
  // consumed.
  EXPECT_FALSE(fs::exists(scratch_.Path("program/update/font_update.txt")));
  EXPECT_TRUE(fs::exists(scratch_.Path("program/LomaB.ttf")));
}

TEST(AntiAliasWordTest, OnWithoutAWordOrForTheTwoWords) {
  EXPECT_TRUE(AntiAliasFromWord(false, L""));
  EXPECT_TRUE(AntiAliasFromWord(true, L"taa"));
  EXPECT_TRUE(AntiAliasFromWord(true, L"text_anti_alias"));
  EXPECT_FALSE(AntiAliasFromWord(true, L"TAA"));
  EXPECT_FALSE(AntiAliasFromWord(true, L"off"));
  // A word given but empty is not the same as no word: it turns anti-aliasing off.
  EXPECT_FALSE(AntiAliasFromWord(true, L""));
}

TEST(SetButtonFontSlotsTest, SetsTheButtonTrioOnly) {
  // These run on thread 0: the test's thread stands in for it.
  nbase::ScopedThreadRoleForTests thread0(0);
  ResetFontSlots();
  SetButtonFontSlots();
  // The system trio is still empty after the reset, so the button setter did not spill into it.
  EXPECT_TRUE(FontSlots()[kSystemRegularSlot].empty());
  EXPECT_EQ(FontSlots()[kButtonRegularSlot], L"思源黑体 CN Regular");
  EXPECT_EQ(FontSlots()[kButtonBoldSlot], L"思源黑体 CN Bold");
  EXPECT_EQ(FontSlots()[kButtonItalicSlot], L"思源黑体 CN Regular");
  ResetFontSlots();
}

}  // namespace
